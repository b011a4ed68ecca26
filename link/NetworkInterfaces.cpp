/*
 * Lists the IPv4 addresses of interfaces that can take broadcasts, each with its netmask and any
 * configured broadcast address in host byte order, and formats addresses as dotted text. Linux and
 * macOS walk getifaddrs and filter by interface flags. Windows walks GetAdaptersAddresses, filters
 * by status and type, derives the netmask from the prefix length and leaves the broadcast at 0 for
 * directedBroadcast to compute.
 */
#include "link/NetworkInterfaces.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <iphlpapi.h>
#else
 #include <arpa/inet.h>
 #include <ifaddrs.h>
 #include <net/if.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

juce::String NetworkInterfaces::toText (juce::uint32 address)
{
    // The top byte needs no mask because the shift leaves only 8 bits; e.g. 0xC0A80114 gives
    // 192.168.1.20.
    return juce::String (address >> 24) + "." + juce::String ((address >> 16) & 0xff) + "."
         + juce::String ((address >> 8) & 0xff) + "." + juce::String (address & 0xff);
}

juce::uint32 NetworkInterfaces::netmaskOfPrefix (int prefixLength) noexcept
{
    // Lengths of 0 and 32 are handled apart because shifting a 32-bit value by 32 is undefined.
    if (prefixLength <= 0)
        return 0;
    if (prefixLength >= 32)
        return 0xffffffffu;
    // E.g. 24: 1 << 8 is 256, minus 1 gives 0xff, and its complement is 0xffffff00, that is
    // 255.255.255.0.
    return ~((1u << (32 - prefixLength)) - 1u);
}

namespace
{
    juce::uint32 hostOrder (const sockaddr* a)
    {
        // Anything but an IPv4 address reads as 0, which directedBroadcast treats as no configured
        // broadcast.
        if (a == nullptr || a->sa_family != AF_INET)
            return 0;
        return ntohl (reinterpret_cast<const sockaddr_in*> (a)->sin_addr.s_addr);
    }
}

#if JUCE_WINDOWS

bool NetworkInterfaces::adapterTakesBroadcasts (int operStatus, unsigned long interfaceType) noexcept
{
    return operStatus == IfOperStatusUp && interfaceType != IF_TYPE_SOFTWARE_LOOPBACK
        && interfaceType != IF_TYPE_PPP && interfaceType != IF_TYPE_TUNNEL;
}

std::vector<NetworkInterfaces::Ipv4Address> NetworkInterfaces::broadcastCapable()
{
    std::vector<Ipv4Address> found;

    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER
                          | GAA_FLAG_SKIP_FRIENDLY_NAME;
    ULONG size = 16 * 1024;
    juce::HeapBlock<char> buffer;

    // The list may grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        buffer.allocate (size, false);
        const auto result = ::GetAdaptersAddresses (AF_INET, flags, nullptr,
                                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.getData()), &size);
        // On ERROR_BUFFER_OVERFLOW the call has written the size it needs into size, which the
        // next attempt allocates.
        if (result == ERROR_BUFFER_OVERFLOW)
            continue;
        if (result != NO_ERROR)
            return found;

        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*> (buffer.getData()); adapter != nullptr; adapter = adapter->Next)
        {
            if (! adapterTakesBroadcasts ((int) adapter->OperStatus, (unsigned long) adapter->IfType))
                continue;

            for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
            {
                const auto* a = unicast->Address.lpSockaddr;
                if (a == nullptr || a->sa_family != AF_INET)
                    continue;

                // Windows gives no broadcast address here, so 0 lets directedBroadcast derive it
                // from the address and netmask.
                found.push_back ({ hostOrder (a), netmaskOfPrefix ((int) unicast->OnLinkPrefixLength), 0 });
            }
        }

        return found;
    }

    // Reached only when all four attempts overflowed, in which case no addresses are reported.
    return found;
}

#else

bool NetworkInterfaces::takesBroadcasts (unsigned int f) noexcept
{
    return (f & IFF_UP) != 0 && (f & IFF_BROADCAST) != 0 && (f & IFF_LOOPBACK) == 0 && (f & IFF_POINTOPOINT) == 0;
}

std::vector<NetworkInterfaces::Ipv4Address> NetworkInterfaces::broadcastCapable()
{
    std::vector<Ipv4Address> found;

    ifaddrs* list = nullptr;
    if (::getifaddrs (&list) != 0)
        return found;

    for (auto* ifa = list; ifa != nullptr; ifa = ifa->ifa_next)
    {
        // An address without a netmask is skipped, since no directed broadcast can be derived from
        // it.
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET || ifa->ifa_netmask == nullptr
            || ! takesBroadcasts (ifa->ifa_flags))
            continue;

        // An interface with no broadcast address has a null ifa_broadaddr, which hostOrder turns
        // into 0.
        found.push_back ({ hostOrder (ifa->ifa_addr), hostOrder (ifa->ifa_netmask), hostOrder (ifa->ifa_broadaddr) });
    }

    ::freeifaddrs (list);
    return found;
}

#endif
