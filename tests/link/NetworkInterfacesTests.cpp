/*
 * Checks NetworkInterfaces: the helpers that turn a prefix length into a netmask and an address
 * into dotted text, the per-platform rule for whether an interface or adapter takes broadcasts,
 * and the listing of broadcast-capable IPv4 interfaces. The rules are checked on raw flags,
 * statuses and types, since interfaces that show every case cannot be made in a test. The listing
 * tests run only with VELD72_IN_NETNS set. The Linux one creates a veth pair and a tun device with
 * ip(8) and deletes them again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/NetworkInterfaces.h"

#include <algorithm>
#include <cstdlib>

#if defined (_WIN32)
 #include <winsock2.h>
 #include <iphlpapi.h>
#else
 #include <net/if.h>
#endif

namespace
{
    bool inPrivateNetwork()
    {
        return std::getenv ("VELD72_IN_NETNS") != nullptr;
    }

    // True if any listed entry has exactly this address, compared as the same 32-bit value the
    // helpers use.
    bool lists (const std::vector<NetworkInterfaces::Ipv4Address>& found, juce::uint32 address)
    {
        return std::any_of (found.begin(), found.end(), [&] (const auto& a) { return a.address == address; });
    }
}

TEST (NetworkInterfaces, PrefixLengthsGiveTheirNetmasks)
{
    // Prefixes out of range are clamped: 0 or less gives 0, and 32 or more gives all ones. For
    // example, /1 sets only the top bit and /24 gives 0xffffff00.
    const struct { int prefix; juce::uint32 netmask; } cases[] = {
        { -1, 0 }, { 0, 0 }, { 1, 0x80000000u }, { 8, 0xff000000u }, { 24, 0xffffff00u },
        { 31, 0xfffffffeu }, { 32, 0xffffffffu }, { 33, 0xffffffffu },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NetworkInterfaces::netmaskOfPrefix (c.prefix), c.netmask) << "/" << c.prefix;
}

TEST (NetworkInterfaces, AddressesAreWrittenInDottedDecimal)
{
    // The most significant byte is written first: 0xC0 is 192 and 0x14 is 20.
    EXPECT_EQ (NetworkInterfaces::toText (0xC0000214u), "192.0.2.20");
    EXPECT_EQ (NetworkInterfaces::toText (0), "0.0.0.0");
    EXPECT_EQ (NetworkInterfaces::toText (0xffffffffu), "255.255.255.255");
    EXPECT_EQ (NetworkInterfaces::toText (0x0a480001u), "10.72.0.1");
}

TEST (NetworkInterfaces, LoopbackIsNeverListed)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "looks at the interfaces of a private network namespace only";

    // Any address whose first byte is 127 is loopback and must not appear.
    for (const auto& a : NetworkInterfaces::broadcastCapable())
        EXPECT_NE (a.address >> 24, 127u) << NetworkInterfaces::toText (a.address).toStdString();
}

#if defined (_WIN32)
// Under Wine only loopback exists, so the adapters the system lists cannot
// show the rule: it is checked on the status and types themselves.
TEST (NetworkInterfaces, AnAdapterTakesBroadcastsOnlyWhenUpAndNeitherLoopbackNorDialUpNorATunnel)
{
    const struct { const char* what; int status; unsigned long type; bool takes; } cases[] = {
        { "Ethernet",             IfOperStatusUp,             IF_TYPE_ETHERNET_CSMACD,    true },
        { "Wi-Fi",                IfOperStatusUp,             IF_TYPE_IEEE80211,          true },
        { "Ethernet, cable out",  IfOperStatusDown,           IF_TYPE_ETHERNET_CSMACD,    false },
        { "Wi-Fi, dormant",       IfOperStatusDormant,        IF_TYPE_IEEE80211,          false },
        { "Ethernet, not present", IfOperStatusNotPresent,    IF_TYPE_ETHERNET_CSMACD,    false },
        { "loopback",             IfOperStatusUp,             IF_TYPE_SOFTWARE_LOOPBACK,  false },
        { "dial-up",              IfOperStatusUp,             IF_TYPE_PPP,                false },
        { "tunnel (Teredo, 6to4)", IfOperStatusUp,             IF_TYPE_TUNNEL,             false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NetworkInterfaces::adapterTakesBroadcasts (c.status, c.type), c.takes) << c.what;
}
#endif

#if ! defined (_WIN32)
// Every flag of the rule counts on its own: Linux offers no interface that
// is neither broadcast-capable nor loopback nor point-to-point to make in a
// test, so the rule is checked on the flags themselves.
TEST (NetworkInterfaces, AnInterfaceTakesBroadcastsOnlyWhenUpBroadcastCapableAndNeitherLoopbackNorPointToPoint)
{
    // The flags of an ordinary working Ethernet interface.
    const unsigned ethernet = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
    const struct { const char* what; unsigned flags; bool takes; } cases[] = {
        { "Ethernet",                 ethernet,                      true },
        { "down",                     ethernet & ~(unsigned) IFF_UP, false },
        { "no broadcast",             IFF_UP | IFF_RUNNING | IFF_NOARP, false },
        { "loopback",                 ethernet | IFF_LOOPBACK,       false },
        { "point-to-point",           ethernet | IFF_POINTOPOINT,    false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NetworkInterfaces::takesBroadcasts (c.flags), c.takes) << c.what;
}

// Made here with ip(8), in the test's own network namespace: a virtual
// Ethernet pair (broadcast-capable) and a tun device with a peer address
// (point-to-point, where the system's "broadcast" address is the peer's).
TEST (NetworkInterfaces, ListsEthernetWithItsBroadcastButNeverAPointToPointLink)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "makes interfaces in a private network namespace only";

    ASSERT_EQ (std::system ("ip link add vnif0 type veth peer name vnif1 && ip link set vnif0 up && ip link set vnif1 up"
                            " && ip addr add 10.61.0.1/24 brd + dev vnif0"
                            " && ip tuntap add dev vnif2 mode tun && ip addr add 10.62.0.1 peer 10.62.0.2 dev vnif2"
                            " && ip link set vnif2 up"), 0);

    const auto found = NetworkInterfaces::broadcastCapable();
    // The interfaces are deleted before any assertion, so a failing check leaves none behind in
    // the namespace.
    std::system ("ip link del vnif0; ip link del vnif2");

    const auto ethernet = std::find_if (found.begin(), found.end(), [] (const auto& a) { return a.address == 0x0a3d0001u; });
    ASSERT_NE (ethernet, found.end());
    EXPECT_EQ (ethernet->netmask, 0xffffff00u);
    EXPECT_EQ (ethernet->broadcast, 0x0a3d00ffu);

    EXPECT_FALSE (lists (found, 0x0a3e0001u)) << "the point-to-point link is listed";
}
#endif
