/*
 * Tests how the program reaches a unit: parsing typed IPv4 addresses and command-line options,
 * keeping typed addresses on disk, collecting discovery replies over UDP, working out directed
 * broadcasts, matching incoming reports to the selected unit, and how TopComponent's four slots
 * behave when units are added or Connect runs. The anonymous-namespace helpers pad reply texts,
 * record alerts instead of showing them, flatten parse results for tables and give each test a
 * throwaway folder. sendCommand and waitAbleEvent are shared objects that Receiver and
 * TopComponent read, so the UnitReach fixture clears them around each test. Two discovery tests
 * run only when VELD72_IN_NETNS is set.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "app/CommandLine.h"
#include "link/Discovery.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "link/Receiver.h"
#include "link/TypedAddresses.h"
#include "link/UnitAddress.h"
#include "panels/TopComponent.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"

#include <thread>

using namespace ReceiverTest;

namespace
{
    std::string bytes16 (const std::string& text)
    {
        std::string b (text);
        b.resize (16, '\0');
        return b;
    }

    // Keeps the title and message of each alert handed to its presenter, so a test can check what
    // the user would have been told without a dialog; the icon and callback are dropped.
    struct RecordedAlerts
    {
        juce::StringArray titles, messages;
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                   {
                                                       titles.add (t);
                                                       messages.add (m);
                                                   } };
    };

    juce::String endpointText (const std::variant<UnitAddress::Endpoint, juce::String>& parsed)
    {
        if (const auto* e = std::get_if<UnitAddress::Endpoint> (&parsed))
            return e->host + " " + juce::String (e->commandPort);
        return "error";
    }

    // Runs the JUCE message loop for the given milliseconds, so callbacks queued on it get
    // delivered.
    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Makes a uniquely named folder under the temp directory and deletes it with its contents on
    // destruction, so files a test writes go away even when an assertion ends the test early.
    class TempFolder
    {
    public:
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File file (const char* name) const { return folder.getChildFile (name); }

    private:
        juce::File folder = juce::File::createTempFile ("veld72-reach");
    };
}

//==============================================================================
TEST (TypedAddress, OnlyDottedIPv4WithAnOptionalPortIsTaken)
{
    const struct { const char* text; const char* expected; } cases[] = {
        { "192.0.2.20",            "192.0.2.20 9001" },
        { "  10.0.0.1 \t",         "10.0.0.1 9001" },
        { "127.0.0.1:19001",       "127.0.0.1 19001" },
        { "10.72.0.2:9001",        "10.72.0.2 9001" },
        { "1.2.3.4:65535",         "1.2.3.4 65535" },
        { "",                      "error" },
        { "   ",                   "error" },
        { "192.0.2",               "error" },
        { "192.0.2.20.1",          "error" },
        { "192.0.2.256",           "error" },
        { "192.0.2.-1",            "error" },
        { "192.0.02.20",           "error" },   // a leading zero reads as octal elsewhere
        { "192.0.2.",              "error" },
        { ".0.2.20",               "error" },
        { "192..2.20",             "error" },
        { "192.0.2.20:",           "error" },
        { "192.0.2.20:0",          "error" },
        { "192.0.2.20:65536",      "error" },
        { "192.0.2.20:99999999999", "error" },
        { "192.0.2.20:+80",        "error" },
        { "192.0.2.20:80:81",      "error" },
        { "192.0.2.20 9001",       "error" },
        { "unit.local",            "error" },
        { "::1",                   "error" },
        { "0.0.0.0",               "error" },
        { "255.255.255.255",       "error" },
        { "224.0.0.1",             "error" },
        { "1.2.3.4\xc3\xa9",       "error" },
        { "99999999999999999999.1.1.1", "error" },
    };

    for (const auto& c : cases)
    {
        // Names the input in any failure inside this iteration, since all cases share one loop.
        SCOPED_TRACE (c.text);
        const auto parsed = UnitAddress::parse (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (endpointText (parsed), c.expected);

        // Each rejection must carry the example address, so the user is shown a form that is
        // accepted.
        if (const auto* message = std::get_if<juce::String> (&parsed))
            EXPECT_TRUE (message->contains ("for example 192.0.2.20")) << *message;
    }

    // toText writes the port only when it differs from 9001, so 19001 appears and 9001 does not.
    EXPECT_EQ ((UnitAddress::Endpoint { "127.0.0.1", 19001 }.toText()), "127.0.0.1:19001");
    EXPECT_EQ ((UnitAddress::Endpoint { "192.0.2.20", 9001 }.toText()), "192.0.2.20");
}

TEST (TypedAddress, TakesTheFirstFreeSlotOrTheLast)
{
    const struct { juce::StringArray buttons; int slot; } cases[] = {
        { { "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0" }, 1 },
        { { "10.0.0.1", "0.0.0.0", "0.0.0.0", "0.0.0.0" }, 2 },
        { { "10.0.0.1", "10.0.0.2", "10.0.0.3", "0.0.0.0" }, 4 },
        { { "10.0.0.1", "0.0.0.0", "10.0.0.3", "0.0.0.0" }, 2 },
        { { "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4" }, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UnitAddress::slotForNewUnit (c.buttons), c.slot) << c.buttons.joinIntoString (" ");
}

TEST (CommandLineOptions, UnitAndHelp)
{
    // Arguments are passed without the program name; "--unit VALUE" and "--unit=VALUE" both work,
    // and no arguments means neither a unit nor an error.
    const auto unit = CommandLine::parse ({ "--unit", "127.0.0.1:19001" });
    ASSERT_TRUE (unit.unit.has_value());
    EXPECT_EQ (unit.unit->toText(), "127.0.0.1:19001");
    EXPECT_TRUE (unit.error.isEmpty());

    EXPECT_EQ (CommandLine::parse ({ "--unit=192.0.2.20" }).unit->toText(), "192.0.2.20");
    EXPECT_TRUE (CommandLine::parse ({ "--help" }).help);
    EXPECT_TRUE (CommandLine::parse ({}).error.isEmpty());
    EXPECT_FALSE (CommandLine::parse ({}).unit.has_value());
    EXPECT_TRUE (CommandLine::helpText().contains ("--unit HOST[:PORT]"));

    // A missing value, an unparsable value, an unknown option and port 0 each give an error and
    // leave no unit set.
    for (const auto& bad : { juce::StringArray { "--unit" }, juce::StringArray { "--unit", "nonsense" },
                             juce::StringArray { "--frobnicate" }, juce::StringArray { "--unit=1.2.3.4:0" } })
    {
        const auto options = CommandLine::parse (bad);
        EXPECT_TRUE (options.error.isNotEmpty()) << bad.joinIntoString (" ");
        EXPECT_FALSE (options.unit.has_value());
    }
}

//==============================================================================
TEST (TypedAddressStore, KeepsTheNewestFirstOnceEachAndIgnoresFilesItCannotRead)
{
    TempFolder temp;
    // The file's parent folder does not exist yet; the remember calls below still succeed, so the
    // store must create it.
    const TypedAddresses store (temp.file ("VELD72").getChildFile ("addresses.settings"));

    EXPECT_TRUE (store.load().addresses.isEmpty());
    EXPECT_TRUE (store.load().problem.isEmpty()) << "a missing file is no problem";

    EXPECT_TRUE (store.remember ("192.0.2.20").isEmpty());
    EXPECT_TRUE (store.remember ("127.0.0.1:19001").isEmpty());
    EXPECT_TRUE (store.remember ("192.0.2.20").isEmpty());
    EXPECT_EQ (store.load().addresses.joinIntoString ("|"), "192.0.2.20|127.0.0.1:19001");

    // After maxCount + 5 writes only maxCount remain, newest first, so the front entry is the last
    // one written, 10.0.0.(maxCount + 5).
    for (int k = 0; k < TypedAddresses::maxCount + 5; ++k)
        store.remember ("10.0.0." + juce::String (k + 1));
    EXPECT_EQ (store.load().addresses.size(), TypedAddresses::maxCount);
    EXPECT_EQ (store.load().addresses[0], "10.0.0." + juce::String (TypedAddresses::maxCount + 5));

    // Contents load cannot read: plain text, XML with a DOCTYPE, zero bytes and a two-byte stub;
    // each must give no addresses and a problem naming the file's full path.
    const struct { const char* name; std::string bytes; } unreadable[] = {
        { "text", "192.0.2.20\n" },
        { "xml with a doctype", "<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"/etc/passwd\"><PROPERTIES/>" },
        { "zeros", std::string (8, '\0') },
        { "a few bytes", "PR" },
    };

    for (const auto& c : unreadable)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file ("bad.settings");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        const TypedAddresses bad (file);
        const auto loaded = bad.load();
        EXPECT_TRUE (loaded.addresses.isEmpty());
        EXPECT_TRUE (loaded.problem.contains (file.getFullPathName())) << loaded.problem;

        // remember reports a problem instead of writing, and the file's bytes are compared
        // afterwards to show they stayed the same.
        EXPECT_TRUE (bad.remember ("192.0.2.20").isNotEmpty()) << "an unreadable file is not overwritten";
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
    }

    // A directory sitting at the file's path is reported as a problem, unlike a missing file.
    const auto folder = temp.file ("folder.settings");
    folder.createDirectory();
    EXPECT_TRUE (TypedAddresses (folder).load().problem.isNotEmpty());
}

//==============================================================================
TEST (DiscoveryWindow, RepliesAreCollectedUntilTheDeadlineWithTheirSenders)
{
    // Binding to port 0 lets the system pick a free loopback port; the thread then sends to it as
    // a unit would.
    juce::DatagramSocket socket (true);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    const int port = socket.getBoundPort();

    // One reply at once, one 150 ms later, one after the window.
    std::thread unit ([port]
                      {
                          const auto first = bytes16 ("192.0.2.20");
                          const auto late = bytes16 ("192.0.2.21");
                          sendUdp ("127.0.0.1", port, first.data(), first.size());
                          std::this_thread::sleep_for (std::chrono::milliseconds (150));
                          sendUdp ("127.0.0.1", port, late.data(), late.size());
                      });

    Discovery::Found found;
    const auto start = juce::Time::getMillisecondCounter();
    // Reads until the deadline 1000 ms after start, storing each reply's text without padding and
    // its sender's address in matching order.
    Discovery::collectReplies (socket, 10, start + 1000, found);
    unit.join();

    EXPECT_EQ (found.texts.joinIntoString ("|"), "192.0.2.20|192.0.2.21");
    EXPECT_EQ (found.senders.joinIntoString ("|"), "127.0.0.1|127.0.0.1");
    // The elapsed time shows the call keeps waiting after the second reply rather than returning
    // once replies stop.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1000u) << "the window lasts until the deadline";

    // This reply arrives after the window closed, so found keeps its two entries and the datagram
    // waits in the socket for the next read.
    const auto after = bytes16 ("192.0.2.22");
    ASSERT_TRUE (sendUdp ("127.0.0.1", port, after.data(), after.size()));
    EXPECT_EQ (found.texts.size(), 2);

    // A deadline already passed still reads the polls' worth.
    Discovery::Found polled;
    // A deadline of 0 is already past, yet the waiting datagram is still read, so the given number
    // of polls happens whatever the deadline.
    Discovery::collectReplies (socket, Discovery::pollCount, 0, polled);
    EXPECT_EQ (polled.texts.joinIntoString ("|"), "192.0.2.22");
}

TEST (DiscoveryWindow, AnInterfaceWithoutAConfiguredBroadcastUsesItsSubnets)
{
    // An address added without a broadcast address ("ip addr add
    // 10.73.0.1/24 dev br1") reads as broadcast 0.0.0.0 or as the address
    // itself, yet its subnet's last address reaches every unit on it.
    struct Case { const char* address; const char* netmask; const char* configured; const char* expected; };
    const Case cases[] = {
        { "10.73.0.1",   "255.255.255.0",   "10.73.0.255",   "10.73.0.255" },
        { "10.73.0.1",   "255.255.255.0",   "0.0.0.0",       "10.73.0.255" },
        { "10.73.0.1",   "255.255.255.0",   "10.73.0.1",     "10.73.0.255" },
        { "192.168.5.9", "255.255.252.0",   "0.0.0.0",       "192.168.7.255" },
        { "172.16.0.1",  "255.255.0.0",     "172.16.200.255", "172.16.200.255" },   // as configured, even when odd
        { "10.0.0.1",    "255.255.255.254", "0.0.0.0",       "" },                 // a /31 has no broadcast address
        { "10.0.0.1",    "255.255.255.255", "0.0.0.0",       "" },
    };

    const auto word = [] (const char* text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", {});
        juce::uint32 w = 0;
        for (const auto& p : parts)
            w = (w << 8) | (juce::uint32) p.getIntValue();
        return w;
    };

    // Unpacks a word back to dotted text; an empty optional becomes an empty string, matching the
    // rows that expect "".
    const auto text = [] (std::optional<juce::uint32> w)
    {
        if (! w)
            return juce::String();
        return juce::String ((*w >> 24) & 0xff) + "." + juce::String ((*w >> 16) & 0xff) + "."
             + juce::String ((*w >> 8) & 0xff) + "." + juce::String (*w & 0xff);
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (Discovery::directedBroadcast (word (c.address), word (c.netmask), word (c.configured))),
                   juce::String (c.expected)) << c.address << " " << c.netmask << " " << c.configured;
}

TEST (DiscoveryWindow, OnlyLoopbackMeansNoBroadcastAddresses)
{
    // Needs a namespace where loopback is the only interface, signalled by this variable;
    // elsewhere real interfaces would make the result vary.
    if (std::getenv ("VELD72_IN_NETNS") == nullptr)
        GTEST_SKIP() << "needs a network namespace of its own";

    EXPECT_TRUE (Discovery::interfaceBroadcastAddresses().isEmpty());
}

TEST (DiscoveryWindow, AskingOneUnitGetsItsReplyAndSender)
{
    if (std::getenv ("VELD72_IN_NETNS") == nullptr)
        GTEST_SKIP() << "needs a network namespace of its own";

    // A stand-in unit on loopback's discovery port, answering after 100 ms.
    juce::DatagramSocket unit (false);
    // With reuse off the bind fails instead of sharing the discovery port with another listener.
    unit.setEnablePortReuse (false);
    ASSERT_TRUE (unit.bindToPort (Discovery::requestPort, "127.0.0.1"));

    // Waits up to 3 s for the request, checks its size and bytes against Discovery::request, waits
    // 100 ms, then answers the sender's address and port; any mismatch returns silently and the
    // expectations below fail.
    std::thread answer ([&unit]
                        {
                            char request[32] {};
                            juce::String from;
                            int fromPort = 0;
                            if (unit.waitUntilReady (true, 3000) <= 0)
                                return;
                            const auto n = unit.read (request, sizeof (request), false, from, fromPort);
                            if (n != Discovery::requestSize || std::string (request, (size_t) n) != Discovery::request)
                                return;
                            std::this_thread::sleep_for (std::chrono::milliseconds (100));
                            const auto reply = bytes16 ("10.72.0.2");
                            unit.write (from, fromPort, reply.data(), (int) reply.size());
                        });

    Discovery::Found found;
    // askUnit sends the request to one host and fills found with the text and sender of the reply.
    EXPECT_EQ (Discovery::askUnit ("127.0.0.1", found), Discovery::Outcome::finished);
    answer.join();

    EXPECT_EQ (found.texts.joinIntoString ("|"), "10.72.0.2");
    EXPECT_EQ (found.senders.joinIntoString ("|"), "127.0.0.1");
}

//==============================================================================
namespace
{
    class UnitReach : public ::testing::Test
    {
    protected:
        // Clears the list, the selection and the event so nothing from a previous test decides
        // what this one hears.
        void SetUp() override
        {
            sendCommand.setIpAddrList ({});
            sendCommand.setCurrentIpAddr ({});
            waitAbleEvent.reset();
        }

        void TearDown() override
        {
            sendCommand.setIpAddrList ({});
            sendCommand.setCurrentIpAddr ({});
        }
    };
}

TEST_F (UnitReach, ASelectedUnitIsHeardFromItsTextAndFromWhereItsReplyCameFrom)
{
    sendCommand.setIpAddrList ({ "10.73.0.2", "10.72.0.3" }, { "10.72.0.2", "10.72.0.3" });

    const struct { const char* selected; const char* sender; bool heard; } cases[] = {
        { "10.73.0.2", "10.73.0.2", true },
        { "10.73.0.2", "10.72.0.2", true },    // its discovery reply came from there
        { "10.73.0.2", "10.72.0.3", false },   // another unit's
        { "10.72.0.3", "10.72.0.3", true },
        { "10.72.0.3", "10.72.0.2", false },
        { "192.0.2.9", "10.72.0.2", false },   // never discovered: its text only
    };

    // A heard OK reply sets waitAbleEvent during handlePendingReports; wait (0) checks it without
    // blocking.
    const auto ok = datagram ({ (int) 'O', (int) 'K' });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " from " + c.sender);
        // A new Receiver per case keeps one case's queued reports out of the next.
        Receiver receiver;
        sendCommand.setCurrentIpAddr (c.selected);
        waitAbleEvent.reset();
        receiver.receiveDatagram (ok.data(), ok.size(), c.sender);
        receiver.handlePendingReports();
        EXPECT_EQ (waitAbleEvent.wait (0), c.heard);
    }

    // A new discovery replaces what is known of the old one.
    sendCommand.setIpAddrList ({ "10.73.0.2" }, { "10.72.0.9" });
    sendCommand.setCurrentIpAddr ("10.73.0.2");
    EXPECT_EQ (sendCommand.getCurrentReplySender(), "10.72.0.9");
}

TEST_F (UnitReach, AUnitAskedAtATypedAddressIsHeardByItsOwnTextToo)
{
    sendCommand.setAskedUnitReply ("10.74.0.2", "192.168.1.5", "10.74.0.2");
    sendCommand.setCurrentUnit ("10.74.0.2", 19001);
    EXPECT_EQ (sendCommand.getCurrentCommandPort(), 19001);
    EXPECT_EQ (sendCommand.getCurrentReplyText(), "192.168.1.5");

    // Level reports for other units are dropped before they are queued.
    const struct { const char* text; bool heard; } cases[] = {
        { "10.74.0.2", true }, { "192.168.1.5", true }, { "192.168.1.6", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Receiver receiver;
        // A level report is 'V', 'A', twenty levels, then the unit's text; one naming either the
        // typed address or its reply text is queued at receive, any other is dropped.
        std::vector<Arg> args { (int) 'V', (int) 'A' };
        for (int k = 0; k < 20; ++k)
            args.push_back (-20.0f);
        args.push_back (std::string (c.text));
        const auto level = datagram (args);
        receiver.receiveDatagram (level.data(), level.size(), "10.74.0.2");
        EXPECT_EQ (receiver.getPendingReports().size(), c.heard ? 1u : 0u);
    }

    // A typed unit that never answered is heard by its typed address alone.
    sendCommand.setCurrentUnit ("10.74.0.3", 9001);
    // setCurrentUnit for an address with no recorded reply leaves both reply fields empty.
    EXPECT_EQ (sendCommand.getCurrentReplySender(), "");
    EXPECT_EQ (sendCommand.getCurrentReplyText(), "");
}

TEST_F (UnitReach, ReportsNamingTheSelectedUnitFromAForeignHostAreNotedOnce)
{
    Receiver receiver;
    sendCommand.setCurrentIpAddr ("10.73.0.2");

    // A GN report naming some other unit, even from an unknown host, does not mark a foreign
    // sender.
    const auto otherUnit = datagram ({ (int) 'G', (int) 'N', 1.0f, std::string ("10.99.0.1") });
    receiver.receiveDatagram (otherUnit.data(), otherUnit.size(), "10.72.0.2");
    EXPECT_FALSE (sendCommand.hasForeignSender()) << "a report about another unit says nothing";

    const auto ours = datagram ({ (int) 'G', (int) 'N', 1.0f, std::string ("10.73.0.2") });
    receiver.receiveDatagram (ours.data(), ours.size(), "10.72.0.2");
    receiver.receiveDatagram (ours.data(), ours.size(), "10.72.0.7");
    receiver.handlePendingReports();
    EXPECT_EQ (receiver.getPendingReports().size(), 0u) << "nothing of it is used";

    EXPECT_TRUE (sendCommand.hasForeignSender());
    EXPECT_EQ (sendCommand.takeForeignSender(), "10.72.0.2");
    // takeForeignSender hands the note out once and then returns empty text until a new selection.
    EXPECT_EQ (sendCommand.takeForeignSender(), "") << "once per selection";

    // Selecting the same address again counts as a new selection and clears the note.
    sendCommand.setCurrentIpAddr ("10.73.0.2");
    EXPECT_FALSE (sendCommand.hasForeignSender()) << "a new selection starts afresh";
}

//==============================================================================
TEST_F (UnitReach, AddingAUnitByAddressFillsASlotAndRemembersIt)
{
    TempFolder temp;
    RecordedAlerts alerts;
    TopComponent top;
    top.setTypedAddresses (TypedAddresses (temp.file ("addresses.settings")));

    // Text that does not parse returns slot 0, shows one titled alert, and leaves all four slots
    // and the store unchanged.
    EXPECT_EQ (top.addUnitByAddress ("not an address"), 0);
    // Called after each add so any search it started has ended before slots, alerts or the store
    // are checked.
    top.waitForSearch();
    EXPECT_EQ (alerts.titles.joinIntoString ("|"), "Add Unit by Address");
    EXPECT_TRUE (alerts.messages[0].contains ("\"not an address\" is not an IPv4 address"));
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ (top.getAddressButton (k).getButtonText(), "0.0.0.0");
    EXPECT_TRUE (top.getTypedAddresses().load().addresses.isEmpty());

    // With slot 1 taken the typed unit lands in slot 2, and its button and stored text keep the
    // non-default port.
    top.setSlot (1, { "10.72.0.2", UnitAddress::defaultCommandPort });
    EXPECT_EQ (top.addUnitByAddress ("127.0.0.1:19001"), 2);
    top.waitForSearch();
    EXPECT_EQ (top.getAddressButton (2).getButtonText(), "127.0.0.1:19001");
    EXPECT_EQ (top.getTypedAddresses().load().addresses.joinIntoString ("|"), "127.0.0.1:19001");
    EXPECT_EQ (alerts.titles.size(), 1);

    // Selected like a discovered one; its commands go to its own port.
    UdpCapture unit (19001);
    // Listens on the typed unit's own port to catch the commands selecting it sends.
    ASSERT_TRUE (unit.isOpen());
    top.buttonClicked (&top.getAddressButton (2));
    EXPECT_EQ (sendCommand.getCurrentIpAddr(), "127.0.0.1");
    EXPECT_EQ (sendCommand.getCurrentCommandPort(), 19001);

    std::vector<std::string> codes;
    for (const auto& d : unit.drain (300))
        if (const auto m = decodeWithLiblo (d)) codes.push_back (m->code());
    // Selecting sends SR then SL, in that order, to port 19001; messages are decoded with liblo.
    EXPECT_THAT (codes, ::testing::ElementsAre ("SR", "SL"));

    // A discovered slot goes back to the usual port.
    top.buttonClicked (&top.getAddressButton (1));
    // A slot filled by setSlot uses Command::commandPort again.
    EXPECT_EQ (sendCommand.getCurrentCommandPort(), Command::commandPort);

    // All four taken: the last slot.
    top.setSlot (3, { "10.72.0.4", UnitAddress::defaultCommandPort });
    top.setSlot (4, { "10.72.0.5", UnitAddress::defaultCommandPort });
    // With every slot taken the typed unit replaces slot 4, and the store puts it first.
    EXPECT_EQ (top.addUnitByAddress ("192.0.2.30"), 4);
    top.waitForSearch();
    EXPECT_EQ (top.getTypedAddresses().load().addresses.joinIntoString ("|"), "192.0.2.30|127.0.0.1:19001");
    // Clears the selection so no later code sends to these addresses.
    sendCommand.setCurrentIpAddr ({});
}

// "Connect" shows the units it finds in the slots the user did not fill: a
// unit typed in, or given at start, may be one broadcasts never reach.
TEST_F (UnitReach, ConnectKeepsTheUnitsTheUserAdded)
{
    using Endpoint = UnitAddress::Endpoint;
    // before sets up the slots, found is what the replaced discovery reports, and buttons is the
    // expected text of slots 1 to 4 after Connect.
    struct Case
    {
        const char* name;
        std::function<void (TopComponent&)> before;
        juce::StringArray found;
        std::vector<juce::String> buttons;
    };

    const Case cases[] = {
        { "typed into the first free slot, two found",
          [] (TopComponent& top) { top.addUnitByAddress ("127.0.0.5:19001"); },
          { "192.0.2.20", "192.0.2.21" }, { "127.0.0.5:19001", "192.0.2.20", "192.0.2.21", "0.0.0.0" } },
        { "given at start in slot 1, and found too",
          [] (TopComponent& top) { top.addUnit (Endpoint { "127.0.0.1", UnitAddress::defaultCommandPort }, 1); },
          { "127.0.0.1", "192.0.2.21" }, { "127.0.0.1", "192.0.2.21", "0.0.0.0", "0.0.0.0" } },
        { "given in slot 3 and selected, four found",
          [] (TopComponent& top) { top.addUnit (Endpoint { "127.0.0.7", UnitAddress::defaultCommandPort }, 3);
                                   top.buttonClicked (&top.getAddressButton (3)); },
          { "192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4" }, { "192.0.2.1", "192.0.2.2", "127.0.0.7", "192.0.2.3" } },
        { "typed, none found",
          [] (TopComponent& top) { top.addUnitByAddress ("127.0.0.5"); },
          {}, { "127.0.0.5", "0.0.0.0", "0.0.0.0", "0.0.0.0" } },
        { "units found before give way to the units found now",
          [] (TopComponent& top) { top.setSlot (1, { "192.0.2.9", UnitAddress::defaultCommandPort });
                                   top.setSlot (2, { "192.0.2.8", UnitAddress::defaultCommandPort }); },
          { "192.0.2.20" }, { "192.0.2.20", "0.0.0.0", "0.0.0.0", "0.0.0.0" } },
        { "a typed unit replaced by a found one in its slot is found as any other",
          [] (TopComponent& top) { top.addUnit (Endpoint { "127.0.0.5", UnitAddress::defaultCommandPort }, 1);
                                   top.setSlot (1, { "192.0.2.9", UnitAddress::defaultCommandPort }); },
          { "192.0.2.20" }, { "192.0.2.20", "0.0.0.0", "0.0.0.0", "0.0.0.0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        TopComponent top;
        top.setTypedAddresses (TypedAddresses (temp.file ("addresses.settings")));
        c.before (top);
        top.waitForSearch();

        // The unit the user added stays selected across the search.
        const auto selected = top.getSelectedUnit();
        // Replaces the network search with one that only fills sendCommand's list, so the result
        // depends on c.found alone.
        top.setDiscovery ([found = c.found] { sendCommand.setIpAddrList (found); });
        top.buttonClicked (&top.getConnectButton());
        // Runs the message loop in 5 ms steps, up to 1000 of them, until the search ends.
        for (int k = 0; k < 1000 && top.isSearching(); ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_FALSE (top.isSearching());

        std::vector<juce::String> buttons;
        for (int k = 1; k <= 4; ++k)
            buttons.push_back (top.getAddressButton (k).getButtonText());
        EXPECT_EQ (buttons, c.buttons);
        // The selected slot number must not change, and when one is selected the current address
        // must be that slot's host.
        EXPECT_EQ (top.getSelectedUnit(), selected);
        if (selected != 0)
            EXPECT_EQ (sendCommand.getCurrentIpAddr(), top.getSlot (selected).host);
    }
}

// A slot that shows no address holds no unit: clicking it selects nothing,
// sends nothing, and the unit selected before stays selected.
TEST_F (UnitReach, ASlotShowingNoAddressIsNotSelectable)
{
    // Captures anything sent to the command port, to show clicking an empty slot sends nothing.
    UdpCapture unit (Command::commandPort);
    ASSERT_TRUE (unit.isOpen());

    TopComponent top;
    int switches = 0;
    // Counts selection changes; only selecting slot 3 should count, so it ends at 1.
    top.onNewSelection = [&switches] { ++switches; };

    top.buttonClicked (&top.getAddressButton (2));
    EXPECT_EQ (top.getSelectedUnit(), 0);
    EXPECT_TRUE (sendCommand.getCurrentIpAddr().isEmpty());

    top.setSlot (3, { "127.0.0.1", UnitAddress::defaultCommandPort });
    top.buttonClicked (&top.getAddressButton (3));
    ASSERT_EQ (top.getSelectedUnit(), 3);
    // Discards the commands sent by selecting slot 3, so the later check sees only what clicking
    // slot 1 sends.
    unit.drain (100);

    top.buttonClicked (&top.getAddressButton (1));
    EXPECT_EQ (top.getSelectedUnit(), 3);
    EXPECT_EQ (sendCommand.getCurrentIpAddr(), "127.0.0.1");
    EXPECT_EQ (switches, 1);
    // Nothing arriving within 200 ms shows the empty slot's click sent no command.
    EXPECT_FALSE (unit.receive (200).has_value()) << "no SR, SL or anything else";
}
