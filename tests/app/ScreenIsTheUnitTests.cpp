/*
 * Checks what the receiver lets through to the panels, what discovery counts as an answer, which
 * interfaces are broadcast to, and how the top component's address slots keep the selection and
 * the command target together. The first test builds OSC datagrams into a Link, which wraps a
 * Receiver with recording panels, an alert presenter that keeps each alert, and a command sink
 * that counts. StaleFiles fills the cache directory first, so any change to it shows. Each case
 * sends its reports, calls handle() to process what was queued, and checks the panel log, loss
 * alerts, commands sent, cache files and both global events. The Slots fixture resets the shared
 * sendCommand state around every test.
 */
#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "support/UdpCapture.h"
#include "link/DataStream.h"
#include "link/Discovery.h"
#include "link/Globals.h"
#include "link/Receiver.h"
#include "link/UserAlerts.h"
#include "model/CacheFiles.h"
#include "model/PanelOperations.h"
#include "panels/TopComponent.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <sstream>

// What reaches the panels and the unit comes from the selected unit, whole:
// a table of the ways a stale, foreign or half-arrived value could get
// there, each fed through the report port's reading as datagrams.
namespace
{
    using ReceiverTest::Arg;
    using ReceiverTest::Blob;
    using Bytes = std::vector<std::uint8_t>;

    // Logs each panel setter as one string of its name and arguments, so a case can compare the
    // exact sequence. The getters return fixed values (190, -6 and 0), so anything that reads
    // panel state always sees the same numbers.
    struct RecordingPanels : IgnoringPanelOperations
    {
        std::vector<std::string> calls;

        // The fold expression writes the name, then a space and each value in turn. For example,
        // log ("setBandMute", 2, true) gives "setBandMute 2 1", because a bool streams as 1 by
        // default, and -3.5f gives "-3.5".
        template <typename... Values>
        void log (const char* op, Values... values)
        {
            std::ostringstream out;
            out << op;
            ((out << ' ' << values), ...);
            calls.push_back (out.str());
        }

        void setCursor (char colour, int position) override { log ("setCursor", colour, position); }
        void applyPointRecord (std::int32_t n, float, float, const std::vector<float>&, const std::vector<float>&) override
        {
            // Only the point count is logged; the two floats and the two vectors are ignored.
            log ("applyPointRecord", n);
        }
        void setMlValue (float v) override                        { log ("setMlValue", v); }
        void setNlValue (float v) override                        { log ("setNlValue", v); }
        void setMasterSliderValue (float v) override              { log ("setMasterSliderValue", v); }
        void setMuteStatus (bool on) override                     { log ("setMuteStatus", on); }
        void setComboSFValue (int v) override                     { log ("setComboSFValue", v); }
        void setComboSubValue (int v) override                    { log ("setComboSubValue", v); }
        void setComboFilterValue (int v) override                 { log ("setComboFilterValue", v); }
        void setComboCSValue (int v) override                     { log ("setComboCSValue", v); }
        void setLabelSL (const juce::String& s) override          { log ("setLabelSL", s); }
        void setBandMute (int band, bool on) override             { log ("setBandMute", band, on); }
        void setFreq (int which, int v) override                  { log ("setFreq", which, v); }
        void setBandLevel (int band, float v) override            { log ("setBandLevel", band, v); }
        void setLmtValue (int which, float v) override            { log ("setLmtValue", which, v); }
        void showLmtBypass (bool off) override                    { log ("showLmtBypass", off); }
        void setUnitName (const juce::String& s) override         { log ("setUnitName", s); }
        void setDisplayMode (int v) override                      { log ("setDisplayMode", v); }
        void setDisplayModeAll (int v) override                   { log ("setDisplayModeAll", v); }

        // These constants apply to every case; no case changes them.
        float getMlValue() const override            { return 190.0f; }
        float getMasterSliderValue() const override  { return -6.0f; }
        int getLmtNum() const override               { return 0; }
    };

    Blob words (std::initializer_list<std::uint32_t> ws) { return ReceiverTest::words (ws); }

    // Byte i is seed + 7i + i/251, cut to 8 bits. With seed 11 the first bytes are 11, 18, 25 and
    // 32, and byte 16 is 123. Because of the i/251 term, bytes 256 apart differ, so a long buffer
    // is not a plain repeat every 256 bytes.
    Bytes pattern (std::size_t size, std::uint8_t seed)
    {
        Bytes out (size);
        for (std::size_t i = 0; i < size; ++i)
            out[i] = (std::uint8_t) (seed + 7 * i + i / 251);
        return out;
    }

    // A spectrum cache file is two header words, point k and CacheFiles::spectrumValues, each
    // split by wordToBytes, followed by four patterned bytes per value.
    Bytes spectrumFile (std::uint32_t k, std::uint8_t seed)
    {
        Bytes out;
        for (auto w : { k, (std::uint32_t) CacheFiles::spectrumValues })
        {
            std::uint8_t b[4];
            CacheFiles::wordToBytes (w, b);
            out.insert (out.end(), b, b + 4);
        }
        const auto values = pattern (4 * (std::size_t) CacheFiles::spectrumValues, seed);
        out.insert (out.end(), values.begin(), values.end());
        return out;
    }

    // Two loopback addresses stand for two units, so the sender of a datagram can match the
    // selection or not.
    constexpr const char* unitA = "127.0.0.1";
    constexpr const char* unitB = "127.0.0.2";

    // The unit as the report port hears it, and what it all did.
    struct Link
    {
        // Empties and recreates the cache directory, clears the selection, counts every outgoing
        // command, and attaches the panels and the block-loss handler. The two global events are
        // reset so that the later checks see only this case's signals.
        Link()
        {
            CacheFiles::getCacheDirectory().deleteRecursively();
            CacheFiles::ensureCacheDirectory();
            sendCommand.setCurrentIpAddr ({});
            sendCommand.setMessageSink ([this] (const std::uint8_t*, std::size_t) { ++commandsSent; });
            receiver.setPanels (&panels);
            receiver.setOnBlockLost (BlockLossAlerts::makeHandler());
            waitAbleEvent.reset();
            waitFftEvent.reset();
        }

        // The panels and the counting sink are detached while the Link is still alive. Members are
        // destroyed in reverse order, so panels goes before receiver, and the globals must not
        // keep pointers into this object.
        ~Link()
        {
            receiver.setPanels (nullptr);
            sendCommand.setMessageSink (nullptr);
            sendCommand.setCurrentIpAddr ({});
            waitAbleEvent.reset();
            waitFftEvent.reset();
        }

        // Sets sendCommand's current address, which the cases treat as the selected unit.
        void select (const juce::String& ip) { sendCommand.setCurrentIpAddr (ip); }

        // Only hands the datagram to the receiver with a sender address. The cases call handle()
        // afterwards, and the first case changes the selection between the two calls.
        void report (const char* from, std::vector<Arg> args)
        {
            const auto d = ReceiverTest::datagram (args);
            receiver.receiveDatagram (d.data(), d.size(), from);
        }

        // The two-letter code goes in as two int arguments ahead of the rest. For example, "LV"
        // becomes 76 and 86, the same shape the second test writes by hand with addInt32 ('L') and
        // addInt32 ('V').
        void coded (const char* from, const char* code, std::vector<Arg> args = {})
        {
            args.insert (args.begin(), { (int) code[0], (int) code[1] });
            report (from, std::move (args));
        }

        void blob (const char* from, const Blob& b) { report (from, { b }); }
        void blob (const char* from, const Bytes& b) { report (from, { Blob (b.begin(), b.end()) }); }

        // A block in pieces of 1024 bytes; skipPiece leaves one out, as the
        // network may; closing false leaves the closing word out.
        void block (const char* from, std::uint32_t startWord, const Bytes& data, int skipPiece = -1, bool closing = true,
                    std::size_t pieceSize = 1024)
        {
            // The opening word names the kind of block. In the cases, 17 is settings, 153 the
            // compressor, 34 crossover, 51 amplitude and 102 the target curve; 85 closes every one
            // of them.
            blob (from, words ({ startWord }));
            piecesOf (from, data, skipPiece, pieceSize);
            if (closing)
                blob (from, words ({ 85 }));
        }

        void spectrum (const char* from, std::uint32_t k, const Bytes& values, int skipPiece = -1)
        {
            // Opening words are 170, the point number and the value count. For example, 4 *
            // spectrumValues bytes are announced as spectrumValues values. 187 closes the
            // spectrum.
            blob (from, words ({ 170, k, (std::uint32_t) (values.size() / 4) }));
            piecesOf (from, values, skipPiece);
            blob (from, words ({ 187 }));
        }

        // Pieces are counted from 0, and the last one may be short. For example, 1036 bytes in
        // 1024-byte pieces give piece 0 of 1024 bytes and piece 1 of 12 bytes, so skipPiece 0
        // drops the first. The value -1 matches no index, so every piece is sent.
        void piecesOf (const char* from, const Bytes& data, int skipPiece, std::size_t pieceSize = 1024)
        {
            int index = 0;
            for (std::size_t at = 0; at < data.size(); at += pieceSize, ++index)
                if (index != skipPiece)
                    blob (from, Bytes (data.begin() + (std::ptrdiff_t) at,
                                       data.begin() + (std::ptrdiff_t) std::min (data.size(), at + pieceSize)));
        }

        void handle() { receiver.handlePendingReports(); }

        // Keeps only the alerts titled as block losses, in the order they were shown.
        juce::StringArray lossMessages() const
        {
            juce::StringArray out;
            for (const auto& a : alerts)
                if (a.title == BlockLossAlerts::title)
                    out.add (a.message);
            return out;
        }

        struct Shown { juce::String title, message; };
        std::vector<Shown> alerts;
        // Replaces on-screen alerts with a record of each title and message; the icon and the
        // callback are ignored. alerts is declared first, so it exists before the presenter can
        // push to it.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                { alerts.push_back ({ t, m }); } };

        Receiver receiver;
        RecordingPanels panels;
        // Every case expects this to stay 0: no report may make anything go to the unit.
        int commandsSent = 0;
    };

    // Cache files as an earlier unit left them: whatever a report reads
    // from them now is stale.
    struct StaleFiles
    {
        // Fills every cache file with bytes seeded 90 to 95, apart from the test data's seeds 10
        // to 14. A stale read therefore yields values no case expects, and any write shows in the
        // snapshot. Only point 2 has a spectrum file.
        StaleFiles()
        {
            write (CacheFiles::reg, pattern (4 * CacheFiles::regWords, 90));
            write (CacheFiles::despoint, despoint);
            write (CacheFiles::lmt, pattern (CacheFiles::lmtBytes, 92));
            write (CacheFiles::cross, pattern (4 * CacheFiles::crossWords, 93));
            write (CacheFiles::amplitude, pattern (4 * CacheFiles::amplitudeWords, 94));
            const auto spectrum = spectrumFile (2, 95);
            CacheFiles::writeBytes (CacheFiles::spectrumPath (2), spectrum.data(), spectrum.size());
        }

        static void write (const char* name, const Bytes& b) { CacheFiles::writeBytes (CacheFiles::path (name), b.data(), b.size()); }

        // Every cache file as it is now.
        static std::map<juce::String, Bytes> all()
        {
            std::map<juce::String, Bytes> out;
            for (const auto& f : CacheFiles::getCacheDirectory().findChildFiles (juce::File::findFiles, false))
                out[f.getFileName()] = ReceiverTest::fileBytes (f.getFullPathName());
            return out;
        }

        // Two points: n, x, y, X[0], X[1], Y[0], Y[1].
        const Bytes despoint = [] {
            Bytes b;
            for (std::uint32_t w : { 2u, CacheFiles::floatAsWord (5.0f), CacheFiles::floatAsWord (6.0f), 0u, 0u, 0u, 0u })
            {
                std::uint8_t x[4];
                CacheFiles::wordToBytes (w, x);
                b.insert (b.end(), x, x + 4);
            }
            return b;
        }();
    };

    struct Case
    {
        const char* name;
        std::function<void (Link&)> steps;
        std::vector<std::string> panelCalls;   // what reached the panels, in order
        juce::StringArray lossMessages;        // the block-loss alerts shown
        // The defaults describe a case where nothing happens: files untouched and neither event
        // signalled.
        bool cacheFilesUnchanged = true;
        bool statusAnswered = false;           // "OK" woke the status poll
        bool spectrumDrawn = false;            // "MN" woke the response view
    };

    // The alert expected whenever the settings block (start word 17) is incomplete when RK asks
    // for it.
    const juce::String settingsLost = "The unit's settings did not arrive whole (the network lost part of it): select the unit again.";
}

TEST (ScreenIsTheUnit, NothingStaleForeignOrHalfArrivedReachesThePanelsOrTheUnit)
{
    // The data the cases send is seeded 10 to 14, so every value the panels log can be traced to
    // one buffer.
    const auto reg = pattern (4 * CacheFiles::regWords, 10);
    const auto lmt = pattern (CacheFiles::lmtBytes, 11);
    const auto cross = pattern (4 * CacheFiles::crossWords, 12);
    const auto amplitude = pattern (4 * CacheFiles::amplitudeWords, 13);
    const auto values = pattern (4 * CacheFiles::spectrumValues, 14);

    const Case cases[] = {
        { "reports of the old unit queued at a switch",
          [&] (Link& l) {
              // Every report comes from unit A, but the selection moves to B before handle().
              // Nothing may be applied and no loss is reported, because the reports belong to a
              // unit no longer selected.
              l.select (unitA);
              l.coded (unitA, "UN", { std::string ("Old hall") });
              l.coded (unitA, "LV", { 3, -4.0f });
              l.coded (unitA, "OT", { 50.0f, 500.0f, 5000.0f, -20.0f, 1, 1, 5, 34, 400, 600 });
              l.coded (unitA, "GN", { -3.0f, std::string (unitA) });
              l.block (unitA, 17, reg);
              l.coded (unitA, "RK");
              l.coded (unitA, "RF");
              l.coded (unitA, "OK");
              l.select (unitB);
              l.handle(); },
          {}, {}, true },

        { "an unfinished block of the old unit, then the new unit's",
          [&] (Link& l) {
              // Unit A's settings block is left open with 32 bytes and no closing word. Unit B's
              // whole compressor block must still be read. The expected values are bytes 0 to 3
              // and bytes 16 and 17 of pattern (lmtBytes, 11), for example 11 + 7·16 = 123. The
              // cache check is skipped here.
              l.select (unitA);
              l.blob (unitA, words ({ 17 }));
              l.piecesOf (unitA, pattern (32, 3), -1);
              l.handle();
              l.select (unitB);
              l.block (unitB, 153, lmt);
              l.coded (unitB, "LK");
              l.handle(); },
          { "setLmtValue 1 11", "setLmtValue 2 18", "setLmtValue 3 25", "setLmtValue 4 32",
            "setLmtValue 5 123", "setLmtValue 6 130", "showLmtBypass 1" },
          {}, false },

        { "settings of 1036 bytes missing the piece with the bytes used, then read",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 17, pattern (1036, 1), 0); l.coded (unitA, "RK"); l.handle(); },
          {}, { settingsLost }, true },

        { "settings cut off (their closing word lost), then read",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 17, reg, -1, false); l.coded (unitA, "RK"); l.handle(); },
          {}, { settingsLost }, true },

        { "settings one word short, then read",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 17, Bytes (reg.begin(), reg.end() - 4)); l.coded (unitA, "RK"); l.handle(); },
          {}, { settingsLost }, true },

        { "settings lost as a whole (its start word too), then read",
          [&] (Link& l) { l.select (unitA); l.piecesOf (unitA, reg, -1); l.blob (unitA, words ({ 85 })); l.coded (unitA, "RK"); l.handle(); },
          {}, { "Data from the unit did not arrive whole (the network lost part of it): select the unit again." }, true },

        { "every datagram of the settings and the compressor blocks lost, then both read",
          [&] (Link& l) { l.select (unitA); l.coded (unitA, "RK"); l.coded (unitA, "LK"); l.handle(); },
          {}, { settingsLost }, true },

        { "compressor settings lost as a whole after a switch, then read",
          [&] (Link& l) {
              // Unit A's compressor block is read and its log cleared. Unit B's LK then arrives
              // with no block of B's own, and must raise a loss alert rather than reuse A's data.
              l.select (unitA);
              l.block (unitA, 153, lmt);
              l.coded (unitA, "LK");
              l.handle();
              l.panels.calls.clear();
              l.select (unitB);
              l.coded (unitB, "LK");
              l.handle(); },
          {}, { "The unit's compressor settings did not arrive whole (the network lost part of it): select the unit again." }, false },

        { "target curve points lost, then read",
          [&] (Link& l) {
              // Start word 102 opens the target curve and 85 closes it, but the two points'
              // coordinates are missing, so RK must report the curve as lost.
              l.select (unitA);
              l.blob (unitA, words ({ 102 }));
              l.blob (unitA, words ({ 2, 0, 0 }));   // n, x, y: the four values never come
              l.blob (unitA, words ({ 85 }));
              l.coded (unitA, "RK");
              l.handle(); },
          {}, { "The unit's target curve did not arrive whole (the network lost part of it): select the unit again." }, true },

        { "compressor settings cut short, then read",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 153, Bytes (lmt.begin(), lmt.begin() + 16)); l.coded (unitA, "LK"); l.handle(); },
          {}, { "The unit's compressor settings did not arrive whole (the network lost part of it): select the unit again." }, true },

        { "crossover data missing a middle piece",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 34, cross, 1, true, 200); l.handle(); },
          {}, { "The unit's crossover data did not arrive whole (the network lost part of it): select the unit again." }, true },

        { "amplitude data missing a middle piece",
          [&] (Link& l) { l.select (unitA); l.block (unitA, 51, amplitude, 3); l.handle(); },
          {}, { "The unit's amplitude data did not arrive whole (the network lost part of it): select the unit again." }, true },

        { "a measured point lost in the middle, then read",
          [&] (Link& l) { l.select (unitA); l.spectrum (unitA, 2, values, 2); l.coded (unitA, "MN", { 2 }); l.handle(); },
          {}, { "The measurement of point 2 did not arrive whole (the network lost part of it): measure point 2 again." }, true },

        { "spectrum number 99",
          [&] (Link& l) { l.select (unitA); l.spectrum (unitA, 99, values); l.coded (unitA, "MN", { 99 }); l.handle(); },
          {}, {}, true },

        { "a foreign host before any selection",
          [&] (Link& l) {
              // With nothing selected, every report from an unknown host is dropped, including a
              // complete settings block and spectrum. GN names an empty address, and no loss alert
              // is raised.
              l.coded ("127.0.0.9", "GN", { -3.0f, std::string ("") });
              l.coded ("127.0.0.9", "UN", { std::string ("Intruder") });
              l.block ("127.0.0.9", 17, reg);
              l.coded ("127.0.0.9", "RK");
              l.spectrum ("127.0.0.9", 7, values);
              l.coded ("127.0.0.9", "OK");
              l.handle(); },
          {}, {}, true },

        { "any host while a slot without an address is selected",
          [&] (Link& l) {
              l.select ("0.0.0.0");
              l.coded ("127.0.0.9", "GN", { -3.0f, std::string ("0.0.0.0") });
              l.block ("127.0.0.9", 153, lmt);
              l.coded ("127.0.0.9", "LK");
              l.coded ("127.0.0.9", "LV", { 1, -1.0f });
              l.handle(); },
          {}, {}, true },

        { "whole blocks of the selected unit are read",
          [&] (Link& l) {
              // The only case that expects both events: whole compressor and spectrum blocks from
              // the selected unit are applied, and MN 2 leads to setDisplayMode 2.
              l.select (unitA);
              l.block (unitA, 153, lmt);
              l.coded (unitA, "LK");
              l.spectrum (unitA, 2, values);
              l.coded (unitA, "MN", { 2 });
              l.coded (unitA, "OK");
              l.handle(); },
          { "setLmtValue 1 11", "setLmtValue 2 18", "setLmtValue 3 25", "setLmtValue 4 32",
            "setLmtValue 5 123", "setLmtValue 6 130", "showLmtBypass 1", "setDisplayMode 2" },
          {}, false, true, true },
    };

    // Each case gets a new Link and new StaleFiles. Link comes first because its constructor
    // empties the cache directory, and the snapshot is taken only after the stale files are
    // written.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Link link;
        const StaleFiles stale;
        const auto before = StaleFiles::all();

        c.steps (link);

        EXPECT_EQ (link.panels.calls, c.panelCalls);
        EXPECT_EQ (link.lossMessages(), c.lossMessages);
        EXPECT_EQ (link.commandsSent, 0) << "nothing is sent to the unit";
        if (c.cacheFilesUnchanged)
            EXPECT_TRUE (StaleFiles::all() == before) << "the cache files keep what they held";
        // Compares whether each global event was signalled, as wait (0) reports it, with what the
        // case expects.
        EXPECT_EQ (waitAbleEvent.wait (0), c.statusAnswered);
        EXPECT_EQ (waitFftEvent.wait (0), c.spectrumDrawn);
    }
}

TEST (ScreenIsTheUnit, AReportNamesTheSelectedUnitByItsWholeAddress)
{
    struct AddressCase { const char* named; bool applied; };
    const AddressCase cases[] = {
        { "127.0.0.1", true },
        { "127.0.0.", false },     // a prefix
        { "127.0.0.12", false },   // longer
        { "127.0.0.1 ", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.named);
        Link link;
        link.select (unitA);
        // GN carries the address it is meant for. Only the exact text of the selected address
        // applies the master value; a prefix, a longer address, a trailing space or an empty
        // string is ignored.
        link.coded (unitA, "GN", { -3.5f, std::string (c.named) });
        link.handle();
        EXPECT_EQ (link.panels.calls, c.applied ? std::vector<std::string> { "setMasterSliderValue -3.5" }
                                                : std::vector<std::string> {});
    }

    // The reports' own OSC address, likewise.
    for (const char* address : { "/juce/rotaryknob", "/juce/rotary", "/juce/rotaryknobs", "/juce/rotaryknob/x" })
    {
        SCOPED_TRACE (address);
        Link link;
        link.select (unitA);
        // Written by hand so the OSC address itself can vary. Only "/juce/rotaryknob" is accepted;
        // a shorter one, a longer one and one with a further path segment produce no panel call.
        veld72::osc::MessageWriter w;
        w.begin (address);
        w.addInt32 ('L');
        w.addInt32 ('V');
        w.addInt32 (1);
        w.addFloat32 (-2.0f);
        std::size_t size = 0;
        const auto* data = w.finish (size);
        link.receiver.receiveDatagram (data, size, unitA);
        link.handle();
        EXPECT_EQ (link.panels.calls.size(), juce::String (address) == "/juce/rotaryknob" ? 1u : 0u);
    }
}

//==============================================================================
namespace
{
    // Discovery's own port and the unit's address text in 16 bytes.
    Bytes replyText (const std::string& text)
    {
        // resize pads short text with zeros to 16 bytes and would cut longer text.
        Bytes b (text.begin(), text.end());
        b.resize (16, 0);
        return b;
    }

    // A host that answers the request sent to 127.0.0.1's discovery port,
    // from replyFrom, with the text given.
    struct Answerer
    {
        Answerer (juce::String from, std::string text) : replyFrom (std::move (from)), reply (replyText (text))
        {
            listening.bindToPort (Discovery::requestPort, "127.0.0.1");
            answering.bindToPort (0, replyFrom);
            thread = std::thread ([this]
                                  {
                                      char buffer[64];
                                      juce::String sender;
                                      int senderPort = 0;
                                      if (listening.waitUntilReady (true, 2000) == 1
                                          && listening.read (buffer, sizeof (buffer), false, sender, senderPort) > 0)
                                          answering.write (sender, senderPort, reply.data(), (int) reply.size());
                                  });
        }

        // The thread ends after one reply or its timeout, so leaving the Answerer's scope waits
        // for the exchange to finish.
        ~Answerer() { thread.join(); }

        juce::String replyFrom;
        Bytes reply;
        juce::DatagramSocket listening { false }, answering { false };
        std::thread thread;
    };

    // Only checks that the variable exists; its value is not read.
    bool inPrivateNetwork() { return std::getenv ("VELD72_IN_NETNS") != nullptr; }
}

TEST (ScreenIsTheUnit, OnlyTheAskedHostAnswersForATypedAddress)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own";

    struct ReplyCase { const char* from; const char* text; bool counts; };
    // A reply counts when it comes from the host asked, or when its text names that host. A
    // different host naming a different address is ignored.
    const ReplyCase cases[] = {
        { "127.0.0.1", "127.0.0.1", true },      // the host asked, as itself
        { "127.0.0.1", "192.168.1.5", true },    // the host asked, knowing itself by another address
        { "127.0.0.2", "127.0.0.1", true },      // another interface of it, naming the host asked
        { "127.0.0.2", "127.0.0.3", false },     // another host naming another address
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " says " + c.text);
        Discovery::Found found;
        {
            Answerer answerer (c.from, c.text);
            ASSERT_EQ (Discovery::askUnit ("127.0.0.1", found, 300), Discovery::Outcome::finished);
        }

        if (c.counts)
        {
            EXPECT_EQ (found.texts, juce::StringArray (c.text));
            EXPECT_EQ (found.senders, juce::StringArray (c.from));
        }
        else
        {
            EXPECT_TRUE (found.texts.isEmpty());
        }
    }
}

TEST (ScreenIsTheUnit, AnInterfaceThatCannotBroadcastIsNotSentTo)
{
    // Creating a tun device fails without the needed privileges, so the test skips instead of
    // failing.
    if (! inPrivateNetwork() || std::system ("ip tuntap add dev veldtun0 mode tun 2>/dev/null") != 0)
        GTEST_SKIP() << "needs a network namespace of its own with tun devices";

    // A point-to-point link (no broadcast) beside an interface that broadcasts.
    ASSERT_EQ (std::system ("ip addr add 10.91.0.1/24 dev veldtun0 && ip link set veldtun0 up"
                            " && ip link add veldbc0 type veth peer name veldbc1 && ip addr add 10.92.0.1/24 dev veldbc0"
                            " && ip link set veldbc1 up && ip link set veldbc0 up"), 0);

    const auto addresses = Discovery::interfaceBroadcastAddresses();
    // The devices are deleted before the checks, so a failing expectation does not leave them
    // behind. Deleting one end of a veth pair removes its peer as well.
    [[maybe_unused]] const auto removed = std::system ("ip link del veldtun0; ip link del veldbc0");

    EXPECT_TRUE (addresses.contains ("10.92.0.255")) << addresses.joinIntoString (" ");
    for (const auto& a : addresses)
        EXPECT_FALSE (a.startsWith ("10.91.")) << a;
}

//==============================================================================
namespace
{
    struct Slots : ::testing::Test
    {
        // sendCommand is shared global state, so its address, list and sink are reset. The top
        // component gets a TypedAddresses file in a fresh temporary folder, and the sink discards
        // commands.
        void SetUp() override
        {
            sendCommand.setCurrentIpAddr ({});
            sendCommand.setIpAddrList ({});
            top.setTypedAddresses (TypedAddresses (folder.getChildFile ("addresses.settings")));
            sendCommand.setMessageSink ([] (const std::uint8_t*, std::size_t) {});
        }

        void TearDown() override
        {
            // Waits for any search still running before resetting the shared state, so the search
            // cannot write to it afterwards.
            top.waitForSearch();
            sendCommand.setMessageSink (nullptr);
            sendCommand.setCurrentIpAddr ({});
            sendCommand.setIpAddrList ({});
            folder.deleteRecursively();
        }

        // Slots are numbered from 1, and each host gets the default command port; the tests expect
        // that to be 9001.
        void fill (std::initializer_list<const char*> hosts)
        {
            int k = 1;
            for (const auto* h : hosts)
                top.setSlot (k++, { h, UnitAddress::defaultCommandPort });
        }

        void click (int k) { top.buttonClicked (&top.getAddressButton (k)); }

        // Runs the message loop in 5 ms slices, at most 1000 times, while a search is running, and
        // fails if the search has not ended by then.
        void pumpUntilFound()
        {
            for (int k = 0; k < 1000 && top.isSearching(); ++k)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            ASSERT_FALSE (top.isSearching());
        }

        // The slot shown green and where commands go agree.
        void expectSelected (int k, const juce::String& host, int port)
        {
            EXPECT_EQ (top.getSelectedUnit(), k);
            EXPECT_EQ (sendCommand.getCurrentIpAddr(), host);
            EXPECT_EQ (sendCommand.getCurrentCommandPort(), port);
            for (int j = 1; j <= 4; ++j)
                EXPECT_EQ (top.getAddressButton (j).findColour (juce::TextButton::textColourOffId),
                           j == k ? juce::Colours::lightgreen : juce::Colours::white) << j;
            if (k > 0)
                EXPECT_EQ (top.getAddressButton (k).getButtonText(), (UnitAddress::Endpoint { host, port }.toText()));
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slots", "");
        TopComponent top { TopComponent::StatusTiming { 5, 30 } };
    };
}

TEST_F (Slots, AUnitAddedIntoTheSelectedSlotTakesTheSelectionAway)
{
    fill ({ "10.72.0.2", "10.72.0.3", "10.72.0.4", "10.72.0.5" });
    click (4);
    expectSelected (4, "10.72.0.5", 9001);

    // All four slots are full, so the typed unit takes slot 4, the selected slot. The selection is
    // cleared: the address is empty and the port stays 9001.
    EXPECT_EQ (top.addUnitByAddress ("127.0.0.1:19001"), 4);
    expectSelected (0, "", 9001);

    // Selected again, the slot sends where it shows.
    click (4);
    // Selected again, the slot uses the port from the typed text, 19001.
    expectSelected (4, "127.0.0.1", 19001);
}

TEST_F (Slots, SearchingAgainTakesTheSelectionAwayUntilAUnitIsChosen)
{
    fill ({ "10.72.0.2" });
    click (1);
    top.setDiscovery ([] { sendCommand.setIpAddrList ({ "10.72.0.7" }); });

    // The selection is cleared as soon as the search starts. Even after the search fills slot 1,
    // nothing is selected until the slot is clicked.
    top.buttonClicked (&top.getConnectButton());
    expectSelected (0, "", 9001);
    pumpUntilFound();

    EXPECT_EQ (top.getAddressButton (1).getButtonText(), "10.72.0.7");
    expectSelected (0, "", 9001);
    click (1);
    expectSelected (1, "10.72.0.7", 9001);
}

TEST_F (Slots, ASearchEndingAfterAnAddSelectsWhatItShows)
{
    // The search is held for up to 5000 ms until release is signalled. searched is atomic because
    // the search thread writes it.
    juce::WaitableEvent release;
    std::atomic<bool> searched { false };
    top.setDiscovery ([&] { release.wait (5000); sendCommand.setIpAddrList ({ "10.72.0.7" }); searched = true; });
    top.buttonClicked (&top.getConnectButton());

    // The typed unit takes the first free slot while the search runs; this
    // thread does not wait for the search.
    EXPECT_EQ (top.addUnitByAddress ("127.0.0.1:19001"), 1);
    // The add returned without waiting for the search, which is still held.
    EXPECT_FALSE (searched.load());

    // The typed unit keeps its slot; the unit found takes the next.
    release.signal();
    // Once released, the search must put its unit in slot 2, leaving the typed unit in slot 1.
    pumpUntilFound();

    EXPECT_EQ (top.getAddressButton (1).getButtonText(), "127.0.0.1:19001");
    EXPECT_EQ (top.getAddressButton (2).getButtonText(), "10.72.0.7");
    click (2);
    expectSelected (2, "10.72.0.7", 9001);
    click (1);
    expectSelected (1, "127.0.0.1", 19001);
}
