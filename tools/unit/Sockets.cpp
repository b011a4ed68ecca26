/*
 * Wraps IPv4 UDP sockets on POSIX and Winsock behind one set of functions, with every address kept
 * as a 32-bit host-order integer that addressOf and addressText turn to and from dotted text.
 * openUdp binds a socket that may broadcast, and waitReadable polls several sockets at once for
 * the caller's loop. receive and send move one datagram each. On POSIX they carry IP_PKTINFO
 * control data, so receive learns which local address a datagram reached and send can choose the
 * source address of a reply. On Windows start must run before any socket call; on POSIX it does
 * nothing.
 */
#include "Sockets.h"

#include <cerrno>
#include <cstring>

#if defined (_WIN32)
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <iphlpapi.h>
#else
 #include <arpa/inet.h>
 #include <ifaddrs.h>
 #include <net/if.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

namespace unit::net
{

std::uint32_t addressOf (const std::string& text)
{
    in_addr a {};
    return ::inet_pton (AF_INET, text.c_str(), &a) == 1 ? ntohl (a.s_addr) : 0;
}

std::string addressText (std::uint32_t host)
{
    in_addr a {};
    a.s_addr = htonl (host);
    char buffer[INET_ADDRSTRLEN] = {};
    return ::inet_ntop (AF_INET, &a, buffer, sizeof (buffer)) != nullptr ? buffer : "0.0.0.0";
}

namespace
{
    // Reads errno or WSAGetLastError, so it must be called right after the failing call, before
    // another call can overwrite the code.
    std::string lastError()
    {
       #if defined (_WIN32)
        return "Winsock error " + std::to_string (::WSAGetLastError());
       #else
        return std::strerror (errno);
       #endif
    }

    // The option goes in by address and size, so an int option is passed as sizeof (int) bytes.
    template <typename Value>
    void setOption (Socket s, int level, int name, const Value& value)
    {
        ::setsockopt (s, level, name, reinterpret_cast<const char*> (&value), sizeof (value));
    }
}

// On every failure after the socket exists, the socket is closed, `error` is set and invalidSocket
// is returned. `error` is left untouched on success.
Socket openUdp (const std::string& address, int port, bool reuse, std::string& error)
{
    const Socket s = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s == invalidSocket)
    {
        error = lastError();
        return invalidSocket;
    }

    // The options are set before bind, because SO_REUSEADDR only affects the bind that follows it.
    const int on = 1;
    if (reuse)
        setOption (s, SOL_SOCKET, SO_REUSEADDR, on);
    setOption (s, SOL_SOCKET, SO_BROADCAST, on);

   #if defined (_WIN32)
    // Winsock lets a second program bind a port in use unless told not to.
    if (! reuse)
        setOption (s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, on);
   #else
    // Which of its addresses a datagram reached, to answer from that address.
    setOption (s, IPPROTO_IP, IP_PKTINFO, on);
   #endif

    sockaddr_in a {};
    a.sin_family = AF_INET;
    // The port is cut to 16 bits, so 65536 wraps to 0. Port 0 lets bind choose a free port.
    a.sin_port = htons ((std::uint16_t) port);

    if (::inet_pton (AF_INET, address.c_str(), &a.sin_addr) != 1)
        error = "not an IPv4 address: " + address;
    else if (::bind (s, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0)
        error = lastError();
    else
        return s;

    // This is reached only when the address text or the bind failed.
    close (s);
    return invalidSocket;
}

void setReceiveBuffer (Socket s, int bytes)
{
    setOption (s, SOL_SOCKET, SO_RCVBUF, bytes);
}

std::string localAddressToward (Endpoint to)
{
    std::string text = "0.0.0.0";
    const Socket s = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s == invalidSocket)
        return text;

    sockaddr_in a {};
    a.sin_family = AF_INET;
    // A port of 0 is replaced by 9, so the connect always names a non-zero port.
    a.sin_port = htons (to.port == 0 ? 9 : to.port);
    a.sin_addr.s_addr = htonl (to.host);

    sockaddr_in local {};
    socklen_t len = sizeof (local);

    if (::connect (s, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0
        && ::getsockname (s, reinterpret_cast<sockaddr*> (&local), &len) == 0)
        text = addressText (ntohl (local.sin_addr.s_addr));

    close (s);
    return text;
}

#if defined (_WIN32)

bool start()
{
    WSADATA data {};
    return ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
}

void close (Socket s)
{
    ::closesocket (s);
}

// Asks for IPv4 adapters only and compares each unicast address with `address`. The first adapter
// holding it gives its IfIndex.
unsigned interfaceHolding (std::uint32_t address)
{
    ULONG size = 16 * 1024;
    std::vector<char> buffer;

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        buffer.resize (size);
        auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.data());
        const auto result = ::GetAdaptersAddresses (AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST
                                                      | GAA_FLAG_SKIP_DNS_SERVER, nullptr, list, &size);
        // On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses has written the length it needs into
        // `size`, so the next try resizes to it. After four tries the result is 0.
        if (result == ERROR_BUFFER_OVERFLOW)
            continue;
        if (result != NO_ERROR)
            return 0;

        for (auto* adapter = list; adapter != nullptr; adapter = adapter->Next)
            for (auto* u = adapter->FirstUnicastAddress; u != nullptr; u = u->Next)
                if (u->Address.lpSockaddr != nullptr && u->Address.lpSockaddr->sa_family == AF_INET
                    && ntohl (reinterpret_cast<const sockaddr_in*> (u->Address.lpSockaddr)->sin_addr.s_addr) == address)
                    return (unsigned) adapter->IfIndex;
        return 0;
    }

    return 0;
}

// Winsock tells where a datagram was sent to only through WSARecvMsg, which
// the loopback try-out does not need: the unit bound to one address answers
// every discovery request that reaches that socket.
Datagram receive (Socket s, std::vector<std::uint8_t>& buffer)
{
    // destinationKnown stays false here, so reachedAt always gives 0 on Windows.
    sockaddr_in from {};
    int fromLength = sizeof (from);

    Datagram d;
    const auto n = ::recvfrom (s, reinterpret_cast<char*> (buffer.data()), (int) buffer.size(), 0,
                               reinterpret_cast<sockaddr*> (&from), &fromLength);
    // SOCKET_ERROR becomes -1, and `from` is filled only when a datagram was read.
    d.size = n == SOCKET_ERROR ? -1 : (long) n;
    if (d.size >= 0)
        d.from = { ntohl (from.sin_addr.s_addr), ntohs (from.sin_port) };
    return d;
}

// A datagram leaves from the address the system chooses.
long send (Socket s, const Outgoing& d)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (d.to.port);
    to.sin_addr.s_addr = htonl (d.to.host);

    const auto n = ::sendto (s, reinterpret_cast<const char*> (d.bytes.data()), (int) d.bytes.size(), 0,
                             reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    return n == SOCKET_ERROR ? -1 : (long) n;
}

// POLLERR and POLLHUP count as readable too, so the caller's next receive call reports the error
// rather than the socket being skipped.
bool waitReadable (const Socket* sockets, bool* readable, int count, int timeoutMs)
{
    std::vector<WSAPOLLFD> fds ((std::size_t) count);
    for (int k = 0; k < count; ++k)
        fds[(std::size_t) k] = { sockets[k], POLLRDNORM, 0 };

    if (::WSAPoll (fds.data(), (ULONG) count, timeoutMs) == SOCKET_ERROR)
        return false;

    for (int k = 0; k < count; ++k)
        readable[k] = (fds[(std::size_t) k].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0;
    return true;
}

#else

bool start()
{
    return true;
}

void close (Socket s)
{
    ::close (s);
}

// The loop stops at the first match. If if_nametoindex gives 0 for that name, the search goes on.
// The list is freed on every path after getifaddrs succeeds.
unsigned interfaceHolding (std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs (&list) != 0)
        return 0;

    unsigned index = 0;
    for (auto* i = list; i != nullptr && index == 0; i = i->ifa_next)
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET
            && ntohl (reinterpret_cast<const sockaddr_in*> (i->ifa_addr)->sin_addr.s_addr) == address)
            index = ::if_nametoindex (i->ifa_name);

    ::freeifaddrs (list);
    return index;
}

// The control buffer holds exactly one in_pktinfo and is aligned for cmsghdr. A datagram longer
// than `buffer` is cut to its size.
Datagram receive (Socket s, std::vector<std::uint8_t>& buffer)
{
    sockaddr_in from {};
    iovec io { buffer.data(), buffer.size() };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (in_pktinfo))] = {};

    msghdr m {};
    m.msg_name = &from;
    m.msg_namelen = sizeof (from);
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof (control);

    Datagram d;
    d.size = (long) ::recvmsg (s, &m, 0);
    if (d.size < 0)
        return d;

    d.from = { ntohl (from.sin_addr.s_addr), ntohs (from.sin_port) };

    // Only an IPPROTO_IP/IP_PKTINFO entry is read. ipi_addr is the header's destination, which is
    // a broadcast address for a broadcast, and ipi_spec_dst is the local address it arrived at.
    // reachedAt treats the datagram as addressed to the unit only when the two are equal.
    for (auto* c = CMSG_FIRSTHDR (&m); c != nullptr; c = CMSG_NXTHDR (&m, c))
    {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO)
            continue;

        in_pktinfo info {};
        std::memcpy (&info, CMSG_DATA (c), sizeof (info));
        d.destinationKnown = true;
        d.destination = ntohl (info.ipi_addr.s_addr);
        d.local = ntohl (info.ipi_spec_dst.s_addr);
        d.interface = (unsigned) info.ipi_ifindex;
    }

    return d;
}

// Without a source, msg_control stays null and the system picks the source address.
long send (Socket s, const Outgoing& d)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (d.to.port);
    to.sin_addr.s_addr = htonl (d.to.host);

    iovec io { const_cast<std::uint8_t*> (d.bytes.data()), d.bytes.size() };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (in_pktinfo))] = {};

    msghdr m {};
    m.msg_name = &to;
    m.msg_namelen = sizeof (to);
    m.msg_iov = &io;
    m.msg_iovlen = 1;

    // ipi_spec_dst sets the source address. ipi_ifindex stays 0, so routing still chooses the
    // interface.
    if (d.source != 0)
    {
        m.msg_control = control;
        m.msg_controllen = sizeof (control);

        auto* c = CMSG_FIRSTHDR (&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN (sizeof (in_pktinfo));

        in_pktinfo info {};
        info.ipi_spec_dst.s_addr = htonl (d.source);
        std::memcpy (CMSG_DATA (c), &info, sizeof (info));
    }

    return (long) ::sendmsg (s, &m, 0);
}

bool waitReadable (const Socket* sockets, bool* readable, int count, int timeoutMs)
{
    // Only POLLIN marks a socket readable here. When the timeout passes with no data, every
    // readable[k] is false and the result is still true.
    std::vector<pollfd> fds ((std::size_t) count);
    for (int k = 0; k < count; ++k)
        fds[(std::size_t) k] = { sockets[k], POLLIN, 0 };

    if (::poll (fds.data(), (nfds_t) count, timeoutMs) < 0)
        return false;   // interrupted by a signal

    for (int k = 0; k < count; ++k)
        readable[k] = (fds[(std::size_t) k].revents & POLLIN) != 0;
    return true;
}

#endif

} // namespace unit::net
