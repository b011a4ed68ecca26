/*
 * Feeds the unit-report path with broken, foreign and flooding input and checks that none of it
 * gets through. UnitReports::decodeDatagram must reject malformed OSC-formatted datagrams.
 * PendingReports must coalesce level reports and bound the rest. A live Receiver on its report
 * port must ignore unselected senders, stay responsive under a level flood, recover from a
 * half-sent data block and be destroyed quickly. Datagrams are built here byte by byte (strings
 * zero-padded to four bytes, integers big-endian) and with ReceiverTest's datagram helper. The
 * fixture clears the cache directory and the shared selection and wait event, because sendCommand
 * and waitAbleEvent are globals shared by all tests.
 */
#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "link/Receiver.h"
#include "support/CacheDirectory.h"
#include "support/UdpCapture.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

using namespace ReceiverTest;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Appends the characters, then at least one zero, then more zeros up to a multiple of four.
    // For example, "/juce/rotaryknob" (16 bytes) gets four zeros and ",b" gets two. This assumes b
    // was already aligned.
    void addString (Bytes& b, const std::string& s)
    {
        b.insert (b.end(), s.begin(), s.end());
        do b.push_back (0); while (b.size() % 4 != 0);
    }

    void addInt (Bytes& b, std::int32_t v)
    {
        // Writes the most significant byte first. The cast to unsigned makes the shifts well
        // defined for negative values, so -1 gives four 0xff bytes.
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back ((std::uint8_t) ((std::uint32_t) v >> shift));
    }

    Bytes header (const std::string& tags)
    {
        Bytes b;
        addString (b, "/juce/rotaryknob");
        addString (b, tags);
        return b;
    }

    // The declared blob size is written independently of the bytes actually carried, so a case can
    // make the size disagree with the data. The filler byte is 0x55.
    Bytes blobDeclaring (std::int32_t declared, std::size_t carried)
    {
        auto b = header (",b");
        addInt (b, declared);
        b.insert (b.end(), carried, 0x55);
        return b;
    }

    // A bundle here is "#bundle" padded to 8 bytes, two time-tag words, then the element's size
    // and the element itself. The size is passed separately so a case can make it wrong, and
    // callers may append further sized elements.
    Bytes bundleOf (std::int32_t elementSize, const Bytes& element)
    {
        Bytes b;
        addString (b, "#bundle");
        addInt (b, 0);
        addInt (b, 1);
        addInt (b, elementSize);
        b.insert (b.end(), element.begin(), element.end());
        return b;
    }

    // Wraps the OK message depth times, each layer with its correct size, so that only the nesting
    // depth can make the result invalid.
    Bytes nestedBundles (int depth)
    {
        auto inner = datagram ({ (int) 'O', (int) 'K' });
        for (int d = 0; d < depth; ++d)
            inner = bundleOf ((std::int32_t) inner.size(), inner);
        return inner;
    }

    // Runs the message loop for ms milliseconds, so that reports the Receiver posts to the message
    // thread are delivered.
    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // A "VA" level report: two groups of levelsPerGroup floats, all set to v, followed by the
    // sender address string.
    Bytes levelDatagram (float v, const std::string& address)
    {
        std::vector<Arg> args { (int) 'V', (int) 'A' };
        for (int k = 0; k < 2 * Reports::levelsPerGroup; ++k)
            args.push_back (v);
        args.push_back (address);
        return datagram (args);
    }

    class NetworkFaults : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            clearCacheDirectory();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            // An empty selection means no unit is heard unless a test selects one.
            sendCommand.setCurrentIpAddr ({});
            // The event is reset so that a later wait(0) sees only what this test signals.
            waitAbleEvent.reset();
        }

        void TearDown() override { sendCommand.setCurrentIpAddr ({}); }
    };
}

//==============================================================================
TEST (UnitReportReading, MalformedDatagramsGiveNothing)
{
    const auto ok = datagram ({ (int) 'O', (int) 'K' });
    auto noTagTerminator = header (",iiii");
    // Drops the last four bytes of the padded ",iiii" (which leaves ",iii"), then appends four
    // more non-zero bytes, so the type tag string runs to the end of the datagram without a zero.
    noTagTerminator.resize (noTagTerminator.size() - 4);
    noTagTerminator.insert (noTagTerminator.end(), { ',', 'i', 'i', 'i' });
    auto openString = header (",iis");
    addInt (openString, 'U');
    addInt (openString, 'N');
    // Eight characters with no zero after them, so the string never ends inside the datagram.
    openString.insert (openString.end(), { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h' });
    auto cutInt = header (",ii");
    // The tags promise two integers but only one follows.
    addInt (cutInt, 'O');

    const struct { const char* name; Bytes bytes; } cases[] = {
        { "blob size larger than its data",     blobDeclaring (64, 8) },
        { "blob size near INT_MAX",             blobDeclaring (INT_MAX - 2, 8) },
        { "blob size INT_MAX",                  blobDeclaring (INT_MAX, 8) },
        { "negative blob size",                 blobDeclaring (-1, 8) },
        { "bundle element size -1",             bundleOf (-1, ok) },
        { "bundle element size larger",         bundleOf ((std::int32_t) ok.size() + 4, ok) },
        { "bundle element size zero",           bundleOf (0, ok) },
        { "bundles nested too deep",            nestedBundles (UnitReports::maxBundleDepth + 1) },
        { "type tags without terminator",       noTagTerminator },
        { "string without terminator",          openString },
        { "integer cut short",                  cutInt },
        { "unknown type tag",                   header (",ix") },
        { "no address",                         Bytes { 0, 0, 0, 0 } },
        { "size not a multiple of four",        Bytes (ok.begin(), ok.end() - 1) },
        { "broken UTF-8 in the address",        [] { Bytes b; addString (b, "/juce/rot\xafryknob"); addString (b, ",ii"); addInt (b, 'O'); addInt (b, 'K'); return b; }() },
        { "broken UTF-8 in a string",           [] { auto b = header (",iis"); addInt (b, 'U'); addInt (b, 'N'); addString (b, "\xe2\x82"); return b; }() },
        { "bad character in the address",       [] { Bytes b; addString (b, "/juce/ro tary"); addString (b, ","); return b; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<UnitReport> reports;
        // For every case decodeDatagram must return false and must leave the output empty, so no
        // partly decoded report slips through.
        EXPECT_FALSE (UnitReports::decodeDatagram (c.bytes.data(), c.bytes.size(), { "127.0.0.1", {} }, reports));
        EXPECT_TRUE (reports.empty());
    }
}

TEST (UnitReportReading, ReadsWhatTheUnitSendsAloneAndInBundles)
{
    const Blob piece { 1, 2, 3, 4, 5 };
    const auto one = datagram ({ (int) 'G', (int) 'N', -6.5f, std::string ("192.0.2.20") });
    const auto two = datagram ({ piece });
    // The selected unit's address matches the one carried inside the GN report.
    const UnitReports::Selection unit { "192.0.2.20", {}, 1 };

    std::vector<UnitReport> out;
    ASSERT_TRUE (UnitReports::decodeDatagram (one.data(), one.size(), unit, out));
    auto bundle = bundleOf ((std::int32_t) one.size(), one);
    addInt (bundle, (std::int32_t) two.size());
    bundle.insert (bundle.end(), two.begin(), two.end());
    // The bundle repeats one and adds two as a second element after its own size. out keeps the
    // report from the first decode, so there are three in all: two gains, then the stream piece.
    ASSERT_TRUE (UnitReports::decodeDatagram (bundle.data(), bundle.size(), unit, out));

    ASSERT_EQ (out.size(), 3u);
    for (const auto* r : { &out[0], &out[1] })
    {
        ASSERT_TRUE (std::holds_alternative<UnitReports::MasterGain> (*r));
        EXPECT_EQ (std::get<UnitReports::MasterGain> (*r).gain, -6.5f);
    }
    ASSERT_TRUE (std::holds_alternative<UnitReports::StreamPiece> (out[2]));
    EXPECT_EQ (std::get<UnitReports::StreamPiece> (out[2]).bytes, std::vector<std::uint8_t> (piece.begin(), piece.end()));
}

//==============================================================================
TEST (PendingReportsQueue, LevelReportsCoalesceTheRestKeepsOrderUpToTheBound)
{
    PendingReports q;
    // A thousand level reports collapse into one queue entry, while each of the three stream
    // pieces keeps its own entry, so the queue holds four.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (q.add (levels ((float) i)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (q.add (streamPiece (Blob { (char) i })));
    EXPECT_EQ (q.size(), 4u);

    const auto taken = q.take (100);
    ASSERT_EQ (taken.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((char) std::get<UnitReports::StreamPiece> (*taken[(size_t) i].report).bytes[0], (char) i);
    // The coalesced level entry comes after the pieces even though levels were added first, and it
    // holds 999, the value added last.
    EXPECT_EQ (std::get<UnitReports::Levels> (*taken[3].report).first[0], 999.0f) << "the newest level report is kept";

    // take has emptied the queue. Input levels do not coalesce, so maxMessages fill the queue, the
    // next 50 are dropped, and one entry marks the drop.
    for (std::size_t i = 0; i < PendingReports::maxMessages + 50; ++i)
        q.add (UnitReports::InputLevel { 1.0f });
    EXPECT_EQ (q.size(), PendingReports::maxMessages + 1) << "and one mark where the 50 were dropped";
    EXPECT_EQ (q.getNumDropped(), 50u);

    PendingReports big;
    const Blob large (60000);
    std::size_t accepted = 0;
    // Pieces of 60000 bytes stop being accepted once maxBytes would be exceeded. More than 100
    // still fit, so the byte bound is what limits them, not the message count.
    for (int i = 0; i < 1000; ++i)
        accepted += big.add (streamPiece (large)) ? 1 : 0;
    EXPECT_LE (accepted * large.size(), PendingReports::maxBytes);
    EXPECT_GT (accepted, 100u);
}

//==============================================================================
TEST_F (NetworkFaults, MalformedDatagramsChangeNothing)
{
    // The bad datagrams reach the Receiver twice: directly through receiveDatagram and over UDP to
    // its bound report port.
    Receiver receiver;
    const auto ok = datagram ({ (int) 'O', (int) 'K' });
    const auto open17 = datagram ({ words ({ 17 }) });
    const Bytes bad[] = { blobDeclaring (64, 8), blobDeclaring (INT_MAX - 2, 8), bundleOf (-1, ok),
                          bundleOf (-1, open17), header (",iiis") };

    for (const auto& b : bad)
    {
        receiver.receiveDatagram (b.data(), b.size(), "127.0.0.1");
        ASSERT_TRUE (sendUdp ("127.0.0.1", Receiver::reportPort, b.data(), b.size()));
    }
    pump (100);
    // After the loop has delivered the UDP copies, the pending reports are handled. None may
    // remain queued.
    receiver.handlePendingReports();
    EXPECT_EQ (receiver.getPendingReports().size(), 0u);

    // Only the address itself is handled, no pattern that would match it.
    for (const auto* pattern : { "/juce/*", "/juce/rot*******************************************[yn]ob", "/*/rotaryknob" })
    {
        Bytes b;
        addString (b, pattern);
        addString (b, ",ii");
        addInt (b, 'O');
        addInt (b, 'K');
        receiver.receiveDatagram (b.data(), b.size(), "127.0.0.1");
    }
    EXPECT_EQ (receiver.getPendingReports().size(), 0u);
    // None of these may wake a waiting status check or open a data stream file.
    EXPECT_FALSE (waitAbleEvent.wait (0));
    EXPECT_FALSE (receiver.getDataStream().isFileOpen());
}

TEST_F (NetworkFaults, OnlyTheSelectedUnitIsHeard)
{
    const struct { const char* selected; const char* sender; bool heard; } cases[] = {
        { "",          "192.0.2.5", false },
        { "0.0.0.0",   "192.0.2.5", false },
        { "0.0.0.0",   "0.0.0.0",   false },
        { "192.0.2.7", "192.0.2.7", true },
        { "192.0.2.7", "192.0.2.5", false },
        { "192.0.2.7", "127.0.0.1", false },
    };

    const auto ok = datagram ({ (int) 'O', (int) 'K' });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " / " + c.sender);
        // Each case uses a fresh Receiver, so that nothing queued in an earlier case carries over.
        Receiver receiver;
        sendCommand.setCurrentIpAddr (c.selected);
        waitAbleEvent.reset();
        receiver.receiveDatagram (ok.data(), ok.size(), c.sender);
        receiver.handlePendingReports();
        // The event is signalled only when the "OK" came from the selected unit.
        EXPECT_EQ (waitAbleEvent.wait (0), c.heard);
    }
}

TEST_F (NetworkFaults, LevelFloodKeepsTheMessageThreadResponsiveAndTheQueueBounded)
{
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    Receiver receiver;
    ASSERT_TRUE (receiver.isBound());

    std::atomic<bool> flooding { true };
    std::atomic<int> sent { 0 };
    // The sending thread floods for up to 1.5 s, or until the main thread clears flooding.
    std::thread unit ([&]
    {
        const auto level = levelDatagram (1000.0f, "127.0.0.1");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        while (flooding && std::chrono::steady_clock::now() < deadline)
            if (sendUdp ("127.0.0.1", Receiver::reportPort, level.data(), level.size()))
                ++sent;
    });

    std::size_t mostPending = 0;
    double slowest = 0;
    // Ten probes each post a call and pump in 5 ms steps, for at most 5 s, until it runs. Each
    // probe records the peak queue size and the longest delay.
    for (int probe = 0; probe < 10; ++probe)
    {
        std::atomic<bool> ran { false };
        const auto posted = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        while (! ran && juce::Time::getMillisecondCounterHiRes() - posted < 5000)
        {
            pump (5);
            mostPending = std::max (mostPending, receiver.getPendingReports().size());
        }
        ASSERT_TRUE (ran);
        slowest = std::max (slowest, juce::Time::getMillisecondCounterHiRes() - posted);
        // A pause between probes, so that they sample the flood at different moments.
        pump (50);
    }

    flooding = false;
    unit.join();
    pump (50);

    RecordProperty ("levelReportsSent", sent.load());
    RecordProperty ("slowestCallAsyncMs", (int) slowest);
    EXPECT_GT (sent.load(), 450) << "ten times the normal rate at least";
    EXPECT_LT (slowest, 1000.0) << "a posted call waits behind the flood";
    EXPECT_LE (mostPending, 1u) << "level reports coalesce";
}

TEST_F (NetworkFaults, UnitVanishesInTheMiddleOfADataBlockAndComesBack)
{
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    Receiver receiver;
    ASSERT_TRUE (receiver.isBound());

    const auto send = [] (const Bytes& d) { ASSERT_TRUE (sendUdp ("127.0.0.1", Receiver::reportPort, d.data(), d.size())); };

    // Sends a block's start word and one 512-byte piece, then stops, leaving the block open.
    Blob half (512, 0x11);
    send (datagram ({ words ({ 34 }) }));
    send (datagram ({ half }));
    // The unit is gone: nothing more of this block comes.
    pump (300);

    std::atomic<bool> ran { false };
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    pump (100);
    EXPECT_TRUE (ran) << "the message thread is not held by the broken block";

    // The whole block is 4 * crossWords bytes, filled with i * 3 so that a missing or reordered
    // piece changes the result.
    Blob whole (4 * CacheFiles::crossWords);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = (char) (i * 3);
    send (datagram ({ words ({ 34 }) }));
    // Pieces of 512 bytes, the last one shorter if the size is not a multiple of 512.
    for (size_t at = 0; at < whole.size(); at += 512)
        send (datagram ({ Blob (whole.begin() + (long) at, whole.begin() + (long) std::min (whole.size(), at + 512)) }));
    send (datagram ({ words ({ 85 }) }));
    pump (300);

    // The stream is closed, and the cross cache file holds exactly the second block's bytes, with
    // none of the abandoned half block.
    EXPECT_FALSE (receiver.getDataStream().isFileOpen());
    const auto written = fileBytes (CacheFiles::path (CacheFiles::cross));
    EXPECT_EQ (written, std::vector<std::uint8_t> (whole.begin(), whole.end()));
}

TEST_F (NetworkFaults, QuitIsInstant)
{
    // The Receiver is bound when destroyed, and destruction must return within a second.
    auto receiver = std::make_unique<Receiver>();
    ASSERT_TRUE (receiver->isBound());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    receiver.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}
