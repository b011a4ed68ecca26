/*
 * Opens UDP sockets for tests with one body of code for Winsock and POSIX. On Windows, a
 * file-scope object starts Winsock during static initialisation and cleans it up at exit, and
 * local close, poll and ssize_t stand in for the POSIX names used below. The UdpCapture
 * constructor binds a receiving socket; receive waits with poll and reads one datagram, and drain
 * repeats receive until a quiet gap. sendUdp and canBindSharing each open a short-lived socket and
 * close it before returning.
 */
#include "support/UdpCapture.h"

#if defined (_WIN32)
 #include <winsock2.h>
 #include <ws2tcpip.h>

namespace
{
    // Winsock is started once for the whole test program.
    struct WinsockStart
    {
        // MAKEWORD (2, 2) asks for Winsock 2.2; the start result is not checked.
        WinsockStart() { WSADATA data {}; ::WSAStartup (MAKEWORD (2, 2), &data); }
        ~WinsockStart() { ::WSACleanup(); }
    } winsockStart;

    int close (int s) { return ::closesocket ((SOCKET) s); }
    int poll (pollfd* fds, unsigned long count, int timeoutMs) { return ::WSAPoll (fds, count, timeoutMs); }
    using ssize_t = long long;
}
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

// On any failure fd ends as -1, which isOpen reports and receive answers with nullopt.
UdpCapture::UdpCapture (int port, const char* address)
{
    fd = (int) ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons ((std::uint16_t) port);
    inet_pton (AF_INET, address, &addr.sin_addr);

    // A 4 MiB receive buffer lets a burst of datagrams queue up before the test starts reading; a
    // failing setsockopt is ignored.
    int bufferSize = 4 * 1024 * 1024;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&bufferSize), sizeof (bufferSize));

    // No SO_REUSEADDR is set here, so the bind fails while another socket holds the port.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
    {
        close (fd);
        fd = -1;
    }
}

UdpCapture::~UdpCapture()
{
    if (fd >= 0)
        close (fd);
}

std::optional<std::vector<std::uint8_t>> UdpCapture::receive (int timeoutMs)
{
    if (fd < 0)
        return std::nullopt;

    pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    // A result of 0 is a timeout and a negative one an error; both give nullopt.
    if (poll (&p, 1, timeoutMs) <= 0)
        return std::nullopt;

    // 65536 bytes is more than any UDP payload, so one recv never cuts a datagram short.
    std::vector<std::uint8_t> buffer (65536);
    const auto n = ::recv (fd, reinterpret_cast<char*> (buffer.data()), (int) buffer.size(), 0);
    if (n < 0)
        return std::nullopt;

    buffer.resize ((std::size_t) n);
    return buffer;
}

std::vector<std::vector<std::uint8_t>> UdpCapture::drain (int quietMs)
{
    std::vector<std::vector<std::uint8_t>> all;
    // The cap bounds the loop if a sender never pauses for quietMs.
    for (int i = 0; i < 100000; ++i)
    {
        // Each arrival starts a new wait, so drain ends only after quietMs pass with no datagram.
        auto d = receive (quietMs);
        if (! d)
            break;
        all.push_back (std::move (*d));
    }
    return all;
}

bool sendUdp (const std::string& host, int port, const void* data, std::size_t size)
{
    const int s = (int) ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons ((std::uint16_t) port);
    inet_pton (AF_INET, host.c_str(), &addr.sin_addr);
    // The socket is never bound, so the OS picks the source port.
    const auto n = ::sendto (s, static_cast<const char*> (data), (int) size, 0, reinterpret_cast<sockaddr*> (&addr), sizeof (addr));
    close (s);
    // True only when the whole datagram was accepted for sending.
    return n == (ssize_t) size;
}

bool canBindSharing (int port, const char* address)
{
    const int s = (int) ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;

    const int on = 1;
    ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&on), sizeof (on));

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons ((std::uint16_t) port);
    inet_pton (AF_INET, address, &addr.sin_addr);
    // The socket is closed right after, so a successful probe does not keep the port.
    const bool bound = ::bind (s, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) == 0;
    close (s);
    return bound;
}
