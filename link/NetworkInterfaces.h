#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The machine's IPv4 interfaces as discovery needs them: getifaddrs on Linux
// and macOS, GetAdaptersAddresses on Windows.
namespace NetworkInterfaces
{
    // One IPv4 address of an interface, all in host byte order.
    struct Ipv4Address
    {
        juce::uint32 address = 0;
        juce::uint32 netmask = 0;
        juce::uint32 broadcast = 0;   // the one configured; 0 where the system gives none
    };

    // The addresses of every interface that is up and can broadcast, in the
    // system's order. Loopback and point-to-point links are left out: the
    // address at the far end of such a link is a peer, never a broadcast
    // address.
    std::vector<Ipv4Address> broadcastCapable();

   #if JUCE_WINDOWS
    // The rule for one adapter, from its operational status (IfOperStatus*)
    // and interface type (IF_TYPE_*) as GetAdaptersAddresses gives them:
    // Windows has no broadcast flag, so an adapter that is up takes
    // broadcasts unless it is loopback, a dial-up (point-to-point) link or a
    // tunnel.
    bool adapterTakesBroadcasts (int operStatus, unsigned long interfaceType) noexcept;
   #else
    // The rule for one interface, from its flags as getifaddrs gives them
    // (IFF_*): up, able to broadcast, neither loopback nor point-to-point.
    bool takesBroadcasts (unsigned int interfaceFlags) noexcept;
   #endif

    // Dotted-decimal text of an address in host byte order.
    juce::String toText (juce::uint32 address);

    // The netmask of a prefix length (0..32).
    juce::uint32 netmaskOfPrefix (int prefixLength) noexcept;
}
