/*
 * Checks the discovery side of the link: how a reply datagram becomes text, how distinct replies
 * are gathered in order of first arrival, how a fixed number of polls reads queued datagrams from
 * a socket, and how FindIpAddr reports bind and write failures. The parsing and polling tests run
 * anywhere. The two FindIpAddr tests need VELD72_IN_NETNS set, because they bind the fixed
 * discovery port and broadcast. Alerts are captured only while a RecordedAlerts object lives, so
 * each test that expects alerts keeps one in scope around the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/Discovery.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "support/UdpCapture.h"

#include <cstdlib>

using ::testing::ElementsAre;

namespace
{
    std::string bytes16 (const std::string& text)
    {
        std::string b (text);
        b.resize (16, '\0');
        return b;
    }

    // Joins with '|' so that an expected list and an actual list compare as one string, and a
    // failure prints both in full.
    juce::String listOf (const juce::StringArray& a) { return a.joinIntoString ("|"); }

    // Alerts recorded instead of shown.
    struct RecordedAlerts
    {
        juce::StringArray titles, messages;
        // Records the title and message of every alert raised while this object lives. The icon
        // and the callback argument are ignored, so nothing is shown and no answer is given.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                   {
                                                       titles.add (t);
                                                       messages.add (m);
                                                   } };
    };

    // Discovery broadcasts; only where this process has a network namespace
    // of its own does that stay inside the machine.
    bool inPrivateNetwork()
    {
        // Only the presence of the variable matters, not its value.
        return std::getenv ("VELD72_IN_NETNS") != nullptr;
    }
}

TEST (DiscoveryReply, TextIsTakenUpToTheFirstZeroOfExactlySixteenBytes)
{
    struct Case
    {
        const char* name;
        std::string datagram;
        std::optional<juce::String> expected;
    };

    // Expected text for two non-ASCII bytes followed by 14 'x'. Each byte becomes one character of
    // its own value, so the text has 16 characters, the same as the byte count.
    const juce::String sixteenNonAscii = juce::String::charToString ((juce::juce_wchar) 0xC3)
                                       + juce::String::charToString ((juce::juce_wchar) 0xA9)
                                       + juce::String::repeatedString ("x", 14);

    const Case cases[] = {
        { "address with seven zero bytes", bytes16 ("192.0.2.7"), juce::String ("192.0.2.7") },
        { "fifteen characters and a zero", bytes16 ("192.168.100.200"), juce::String ("192.168.100.200") },
        { "sixteen bytes without a zero", "ABCDEFGHIJKLMNOP", juce::String ("ABCDEFGHIJKLMNOP") },
        { "bytes after the first zero are not read", std::string ("10.0.0.1\0junk\0\0\0", 16), juce::String ("10.0.0.1") },
        { "all zeros give an empty text", std::string (16, '\0'), juce::String() },
        { "any text is taken as it comes", bytes16 ("not an address"), juce::String ("not an address") },
        { "non-ASCII bytes, one character each", std::string ("\xC3\xA9xxxxxxxxxxxxxx", 16), sixteenNonAscii },
        { "short", "192.0.2.7", std::nullopt },
        { "fifteen bytes", std::string (15, 'a'), std::nullopt },
        { "seventeen bytes", std::string (17, 'a'), std::nullopt },
        { "empty", "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = Discovery::parseReply (c.datagram.data(), (int) c.datagram.size());
        // A length other than 16 must give no value at all rather than an empty text. Only the
        // all-zero datagram of 16 bytes gives an empty text.
        ASSERT_EQ (text.has_value(), c.expected.has_value());
        if (text)
        {
            EXPECT_EQ (*text, *c.expected);
            EXPECT_LE (text->length(), 16);
        }
    }

    // A null buffer gives no value even when the length is right.
    EXPECT_FALSE (Discovery::parseReply (nullptr, 16));
}

TEST (DiscoveryReply, DistinctTextsInOrderOfFirstArrivalWithoutLimit)
{
    juce::StringArray found;
    // Duplicates of .20 and .21 and one short datagram are mixed in. The expected result is five
    // entries, each at the place of its first arrival: the duplicates add nothing and the short
    // one is skipped.
    const std::string replies[] = { bytes16 ("192.0.2.20"), bytes16 ("192.0.2.21"), bytes16 ("192.0.2.20"),
                                    "short", bytes16 ("192.0.2.22"), bytes16 ("192.0.2.23"), bytes16 ("192.0.2.24"),
                                    bytes16 ("192.0.2.21") };
    for (const auto& r : replies)
        Discovery::addReply (found, r.data(), (int) r.size());

    EXPECT_EQ (found.joinIntoString ("|"), listOf ({ "192.0.2.20", "192.0.2.21", "192.0.2.22", "192.0.2.23", "192.0.2.24" }));

    // Byte-for-byte: a different non-ASCII byte is a different text.
    juce::StringArray two;
    // addReply returns true when it adds a new text and false for one already in the list. The
    // comparison is byte by byte, not by a folded form.
    EXPECT_TRUE (Discovery::addReply (two, "\xC3\xA9xxxxxxxxxxxxxx", 16));
    EXPECT_TRUE (Discovery::addReply (two, "\xC3\xAAxxxxxxxxxxxxxx", 16));
    EXPECT_FALSE (Discovery::addReply (two, "\xC3\xA9xxxxxxxxxxxxxx", 16));
    EXPECT_EQ (two.size(), 2);
}

TEST (DiscoveryPolls, ReadOneDatagramPerPoll)
{
    juce::DatagramSocket socket (true);
    // Port 0 lets the system choose a free port, which is read back with getBoundPort.
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    const int port = socket.getBoundPort();

    const std::string datagrams[] = {
        bytes16 ("192.0.2.20"),
        "192.0.2.99",                               // shorter than 16: skipped
        bytes16 ("192.0.2.21"),
        bytes16 ("192.0.2.20"),                     // repeated: one entry
        "192.0.2.22-and-a-longer-tail",             // longer: its first 16 bytes
    };
    for (const auto& d : datagrams)
        ASSERT_TRUE (sendUdp ("127.0.0.1", port, d.data(), d.size()));

    // A deadline already past: the polls alone.
    Discovery::Found found;
    // With a deadline of 0, exactly three polls run and each reads one datagram: .20 is added, the
    // short one is skipped, and .21 is added.
    Discovery::collectReplies (socket, 3, 0, found);
    EXPECT_EQ (found.texts.joinIntoString ("|"), listOf ({ "192.0.2.20", "192.0.2.21" })) << "three polls read three datagrams";

    Discovery::collectReplies (socket, Discovery::pollCount, 0, found);
    EXPECT_EQ (found.texts.joinIntoString ("|"), listOf ({ "192.0.2.20", "192.0.2.21", "192.0.2.22-and-a" }));
    // senders has one entry per text kept, not one per datagram read.
    EXPECT_EQ (found.senders.joinIntoString ("|"), listOf ({ "127.0.0.1", "127.0.0.1", "127.0.0.1" }));
}

TEST (DiscoveryBroadcast, FailsOnAClosedSocket)
{
    juce::DatagramSocket socket (true);
    socket.shutdown();
    // A shut-down socket makes broadcastWrite return -1 instead of sending.
    EXPECT_EQ (Discovery::broadcastWrite (socket, Discovery::requestPort, Discovery::request, Discovery::requestSize), -1);
}

TEST (FindIpAddr, PortTakenShowsBindErrorAndLeavesNoAddresses)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own";

    // Holds the discovery port on all addresses, so that FindIpAddr cannot bind it.
    UdpCapture holder (Discovery::localPort, "0.0.0.0");
    ASSERT_TRUE (holder.isOpen());

    RecordedAlerts alerts;
    // A list set beforehand shows that FindIpAddr empties it even when its bind fails.
    sendCommand.setIpAddrList ({ "192.0.2.1", "192.0.2.2" });
    sendCommand.FindIpAddr();

    EXPECT_EQ (sendCommand.getIpAddrLen(), 0);
    EXPECT_EQ (alerts.titles.joinIntoString ("|"), listOf ({ "bind error" }));
    EXPECT_EQ (alerts.messages.joinIntoString ("|"), listOf ({ "aa" }));
}

TEST (FindIpAddr, BroadcastThatCannotBeSentShowsWriteError)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own";

    // This process's namespace has only loopback, so 255.255.255.255 has no route.
    RecordedAlerts alerts;
    sendCommand.setIpAddrList ({ "192.0.2.1" });
    sendCommand.FindIpAddr();

    EXPECT_EQ (sendCommand.getIpAddrLen(), 0);
    EXPECT_EQ (alerts.titles.joinIntoString ("|"), listOf ({ "write error" }));
    EXPECT_EQ (alerts.messages.joinIntoString ("|"), listOf ({ "aa" }));

    // The port is released afterwards: a second run gets as far again.
    sendCommand.FindIpAddr();
    // Alerts accumulate in the same recorder. The second run adds a second write error and no bind
    // error, which shows the first run released the port.
    EXPECT_EQ (alerts.titles.joinIntoString ("|"), listOf ({ "write error", "write error" }));
}
