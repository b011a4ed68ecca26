/*
 * Reads UDP datagrams without blocking by calling the system directly on a JUCE socket's raw
 * handle, and returns the sender's IPv4 address and port. prepareForBursts enlarges the receive
 * buffer and, on Linux, turns on the drop count that receive reads from each datagram's control
 * data. wakeReader shuts the socket down so a thread waiting on it can return. read gives the byte
 * count, 0 when nothing is waiting or the error is passing, and -1 for a closed socket or any
 * other failure.
 */
#include "link/DatagramRead.h"

#include <cstring>

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <cerrno>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

namespace
{
   #if JUCE_LINUX
    // recvfrom, with the drop count the system attaches once it is not zero.
    ssize_t receive (int handle, void* buffer, int maxBytes, sockaddr_in& from, std::uint32_t* droppedSoFar)
    {
        iovec data { buffer, (size_t) maxBytes };
        // Room for one control message carrying a 32-bit count, aligned so CMSG_FIRSTHDR can read
        // a cmsghdr from it.
        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (std::uint32_t))] {};

        msghdr message {};
        message.msg_name = &from;
        message.msg_namelen = sizeof (from);
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);

        // MSG_DONTWAIT returns at once with EAGAIN when nothing is queued, whatever blocking mode
        // the socket has.
        const auto n = ::recvmsg (handle, &message, MSG_DONTWAIT);

        // droppedSoFar is written only when the system attached the count, which totals the
        // datagrams dropped since the option was set; otherwise it keeps its previous value.
        if (n >= 0 && droppedSoFar != nullptr)
            for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                    std::memcpy (droppedSoFar, CMSG_DATA (c), sizeof (std::uint32_t));

        return n;
    }
   #elif ! JUCE_WINDOWS
    ssize_t receive (int handle, void* buffer, int maxBytes, sockaddr_in& from, std::uint32_t*)
    {
        socklen_t fromLength = sizeof (from);
        return ::recvfrom (handle, buffer, (size_t) maxBytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&from), &fromLength);
    }
   #endif
}

void DatagramRead::prepareForBursts (juce::DatagramSocket& socket, int receiveBufferBytes)
{
    const auto handle = socket.getRawSocketHandle();
    // A socket that is not open has a negative handle, and nothing is set on it.
    if (handle < 0)
        return;

   #if JUCE_WINDOWS
    ::setsockopt ((SOCKET) handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&receiveBufferBytes), sizeof (receiveBufferBytes));
   #else
    ::setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof (receiveBufferBytes));
   #endif

   #if JUCE_LINUX
    // Makes Linux attach the socket's drop count to each datagram read with recvmsg.
    const int on = 1;
    ::setsockopt (handle, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof (on));
   #endif
}

void DatagramRead::wakeReader (juce::DatagramSocket& socket)
{
    const auto handle = socket.getRawSocketHandle();
    if (handle < 0)
        return;

    // On a socket that is not connected the call reports an error, and still
    // wakes a thread waiting on it where the system can (Linux); elsewhere the
    // waiting thread sees its own exit flag at the end of its wait.
   #if JUCE_WINDOWS
    ::shutdown ((SOCKET) handle, SD_BOTH);
   #else
    ::shutdown (handle, SHUT_RDWR);
   #endif
}

int DatagramRead::read (juce::DatagramSocket& socket, void* buffer, int maxBytes, juce::String& senderAddress, int& senderPort,
                        [[maybe_unused]] std::uint32_t* droppedSoFar)
{
    const auto handle = socket.getRawSocketHandle();
    if (handle < 0 || maxBytes < 0)
        return -1;

    sockaddr_in from {};

   #if JUCE_WINDOWS
    // Windows recvfrom has no per-call non-blocking flag, so the socket is switched to
    // non-blocking mode before each read.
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
    const auto n = receive (handle, buffer, maxBytes, from, droppedSoFar);
    // Nothing waiting, an interrupted call, or the refusal left by an earlier send all give 0, so
    // the caller just polls again.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED ? 0 : -1;
   #endif

    char text[INET_ADDRSTRLEN] {};
    // A sender that is not IPv4, or whose address cannot be converted, gives an empty address.
    senderAddress = from.sin_family == AF_INET && ::inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text)) != nullptr
                        ? juce::String (text) : juce::String();
    // ntohs puts the port into host order: the bytes 0x23 0x29 give 9001.
    senderPort = ntohs (from.sin_port);
    return (int) n;
}
