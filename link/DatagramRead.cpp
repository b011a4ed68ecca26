#include "link/DatagramRead.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <cerrno>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

int DatagramRead::read (juce::DatagramSocket& socket, void* buffer, int maxBytes, juce::String& senderAddress, int& senderPort)
{
    const auto handle = socket.getRawSocketHandle();
    if (handle < 0 || maxBytes < 0)
        return -1;

    sockaddr_in from {};

   #if JUCE_WINDOWS
    u_long nonBlocking = 1;
    ::ioctlsocket ((SOCKET) handle, FIONBIO, &nonBlocking);

    int fromLength = sizeof (from);
    auto n = ::recvfrom ((SOCKET) handle, static_cast<char*> (buffer), maxBytes, 0,
                         reinterpret_cast<sockaddr*> (&from), &fromLength);
    if (n == SOCKET_ERROR)
    {
        switch (::WSAGetLastError())
        {
            // A longer datagram: its first maxBytes are in the buffer.
            case WSAEMSGSIZE:    n = maxBytes; break;
            // Nothing waiting, or the port-unreachable note of an earlier send.
            case WSAEWOULDBLOCK:
            case WSAECONNRESET:  return 0;
            default:             return -1;
        }
    }
   #else
    socklen_t fromLength = sizeof (from);
    const auto n = ::recvfrom (handle, buffer, (size_t) maxBytes, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*> (&from), &fromLength);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED ? 0 : -1;
   #endif

    char text[INET_ADDRSTRLEN] {};
    senderAddress = from.sin_family == AF_INET && ::inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text)) != nullptr
                        ? juce::String (text) : juce::String();
    senderPort = ntohs (from.sin_port);
    return (int) n;
}
