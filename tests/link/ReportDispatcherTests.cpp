/*
 * Drives ReportDispatcher directly with decoded reports. It checks which panel operations each
 * report causes, the held meter values and counters, what is sent to the unit for a settings
 * request, the wake-up events, and reading the settings, point and limiter cache files only once
 * the stream's ledger says their blocks arrived whole. RecordingPanels logs each panel call as a
 * text line and returns fixed values from its getters, so results compare as strings. Dispatch
 * wires one DataStream, Command, panel recorder and held array into a dispatcher. StreamDispatch
 * adds block-loss alerts and feeds blocks as stream pieces, so the stream, ledger and alerts are
 * exercised together. The global sendCommand, unitValues and wait events are reset where a test
 * depends on them.
 */
#include <gtest/gtest.h>

#include "support/CacheDirectory.h"
#include "support/ReceiverTestSupport.h"
#include "model/CacheFiles.h"
#include "link/Command.h"
#include "link/DataStream.h"
#include "link/Globals.h"
#include "link/Receiver.h"
#include "link/ReportDispatcher.h"
#include "link/UserAlerts.h"
#include "model/PanelOperations.h"
#include "support/OscDecode.h"

#include <cmath>
#include <sstream>

namespace
{
    // Records what the reports do to the panels, as readable lines, and reads
    // back fixed values.
    struct RecordingPanels : IgnoringPanelOperations
    {
        std::vector<std::string> calls;

        // Writes the operation name, then each value after a space, using ostream defaults. Floats
        // show up to six significant digits (-75.402, 67.0dB stays a string) and bools show as 1
        // or 0.
        template <typename... Values>
        void log (const char* op, Values... values)
        {
            std::ostringstream out;
            out << op;
            ((out << ' ' << values), ...);
            calls.push_back (out.str());
        }

        void setCursor (char colour, int position) override     { log ("setCursor", colour, position); }
        void applyPointRecord (std::int32_t n, float x, float y, const std::vector<float>& X, const std::vector<float>& Y) override
        {
            log ("applyPointRecord", n, x, y, X.size(), Y.size());
        }
        void setMlValue (float v) override                        { log ("setMlValue", v); }
        void setNlValue (float v) override                        { log ("setNlValue", v); }
        void setM48v (bool on) override                           { log ("setM48v", on); }
        void setInputMeter (float v) override                     { log ("setInputMeter", v); }
        void setInputLevelLabel (const juce::String& s) override  { log ("setInputLevelLabel", s); }
        void setMuteStatus (bool on) override                     { log ("setMuteStatus", on); }
        void setByPassStatus_1 (bool on) override                 { log ("setByPassStatus_1", on); }
        void setMasterSliderValue (float v) override              { log ("setMasterSliderValue", v); }
        void setAnalogComboValue (int v) override                 { log ("setAnalogComboValue", v); }
        void setMasterMeters (float l, float r, float lp, float rp) override { log ("setMasterMeters", l, r, lp, rp); }
        void setComboCSValue (int v) override                     { log ("setComboCSValue", v); }
        void setLabelSL (const juce::String& s) override          { log ("setLabelSL", s); }
        void setComboSFValue (int v) override                     { log ("setComboSFValue", v); }
        void setComboSubValue (int v) override                    { log ("setComboSubValue", v); }
        void setComboFilterValue (int v) override                 { log ("setComboFilterValue", v); }
        void setVersion (const juce::String& s) override          { log ("setVersion", s); }
        void setBandMute (int band, bool on) override             { log ("setBandMute", band, on); }
        void setFreq (int which, int v) override                  { log ("setFreq", which, v); }
        void setBandLevel (int band, float v) override            { log ("setBandLevel", band, v); }
        void setBandMeters (const std::array<float, 8>& l, const std::array<float, 8>& p) override
        {
            // Only the first and last entries of each array are logged.
            log ("setBandMeters", l[0], l[7], p[0], p[7]);
        }
        void setLmtValue (int which, float v) override            { log ("setLmtValue", which, v); }
        void showLmtBypass (bool off) override                    { log ("showLmtBypass", off); }
        void setUnitName (const juce::String& s) override         { log ("setUnitName", s); }
        void setDisplayMode (int v) override                      { log ("setDisplayMode", v); }
        void setDisplayModeAll (int v) override                   { log ("setDisplayModeAll", v); }
        void repaintResponseView() override                       { log ("repaintResponseView"); }
        // The numbers are joined with commas, so an empty list leaves two spaces before the stamp,
        // as in "setDrawableSpectra  1".
        void setDrawableSpectra (const std::vector<int>& numbers, std::uint64_t stamp) override
        {
            juce::StringArray n;
            for (auto k : numbers)
                n.add (juce::String (k));
            log ("setDrawableSpectra", n.joinIntoString (",").toStdString(), stamp);
        }

        // These fixed values are what the settings answer in AnswersAndWakeUps carries: for
        // example ML 190, NL -12, GA -6, and a band level of -n for getBandLevel(n).
        float getMlValue() const override            { return 190.0f; }
        float getNlValue() const override            { return -12.0f; }
        bool getMuteStatus() const override          { return true; }
        float getMasterSliderValue() const override  { return -6.0f; }
        int getAnalogComboValue() const override     { return 2; }
        int getMyMode() const override               { return 2; }
        float getBandLevel (int band) const override { return -(float) band; }
        int getLmtNum() const override               { return 1; }
        bool getLmtBypass() const override           { return false; }
    };

    // Fills every entry of the first and second level groups with one value each.
    UnitReports::Levels levelsOf (float first, float second)
    {
        UnitReports::Levels l;
        l.first.fill (first);
        l.second.fill (second);
        return l;
    }

    struct Dispatch
    {
        Dispatch()
        {
            // All held values start at -100, so any change a report makes is visible.
            std::fill (std::begin (held), std::end (held), -100.0f);
            command.setCurrentIpAddr ("127.0.0.1");
            // Every message the command would send is captured as bytes instead of going out.
            command.setMessageSink ([this] (const std::uint8_t* d, std::size_t n) { sent.emplace_back (d, d + n); });
            dispatcher.setPanels (&panels);
        }

        // Marks the spectrum kind for the stream's current display mode as arrived whole, which an
        // "MN" report needs before it lets anything be drawn.
        void spectrumArrivedWhole() { stream.getLedger().arrivedWhole (BlockLedger::spectrumKind (stream.getDisplayMode())); }

        // Blocks as the stream ends them whole.
        void blocksArrivedWhole (std::initializer_list<std::uint32_t> startWords)
        {
            for (auto w : startWords)
                stream.getLedger().arrivedWhole (w);
        }

        // The dispatcher keeps its held meter values here; the tests read entries 0 and 10.
        float held[20];
        DataStream stream;
        Command command;
        RecordingPanels panels;
        // Declared after stream, command and held, so those are constructed before the dispatcher
        // that refers to them.
        ReportDispatcher dispatcher { stream, command, held };
        std::vector<std::vector<std::uint8_t>> sent;
    };
}

TEST (ReportDispatch, EachReportBecomesItsPanelOperations)
{
    struct Case
    {
        const char* name;
        UnitReport report;
        std::vector<std::string> calls;
        bool spectrumArrivedWhole = false;   // the spectrum "MN" hands over arrived whole just before
    };

    const Case cases[] = {
        { "SC", UnitReports::SampleClock { 2, 5 }, { "setLabelSL 96k Hz" } },
        { "SC of an unknown source", UnitReports::SampleClock { 4, 5 }, {} },
        { "OT", UnitReports::OutputSettings { 50.9f, -500.9f, 5000.0f, -20.0f, 2, 2, 5, 34, 400, 600 },
          { "setFreq 1 50", "setFreq 2 -500", "setFreq 3 5000", "setNlValue -20", "setLabelSL 96k", "setComboCSValue 5",
            "setComboFilterValue 5", "setCursor r 600", "setCursor g 400", "setCursor b 34", "repaintResponseView" } },
        { "OT with values out of range",
          UnitReports::OutputSettings { std::nanf (""), 3e9f, 100.0f, std::nanf (""), 7, 9, 1, 0, 0, 0 },
          { "setFreq 3 100", "setComboFilterValue 1", "setCursor r 0", "setCursor g 0", "setCursor b 0", "repaintResponseView" } },
        { "IL", UnitReports::InputLevel { -30.0f }, { "setInputMeter -32", "setInputLevelLabel 67.0dB" } },
        { "IL not a number", UnitReports::InputLevel { std::nanf ("") }, {} },
        { "CL", UnitReports::InputLevelCleared {}, { "setInputMeter 0" } },
        { "VA", levelsOf (16777216.0f, 0.0f),
          { "setBandMeters -75.402 -75.402 -0.5 -0.5", "setMasterMeters -75.402 -75.402 -0.5 -0.5" } },
        { "GN", UnitReports::MasterGain { -3.5f }, { "setMasterSliderValue -3.5" } },
        { "GN not a number", UnitReports::MasterGain { std::nanf ("") }, {} },
        { "AA", UnitReports::InputSource { 2 }, { "setAnalogComboValue 2" } },
        { "BP", UnitReports::Bypass { true }, { "setByPassStatus_1 1" } },
        { "MT", UnitReports::Mute { false }, { "setMuteStatus 0" } },
        { "CS", UnitReports::ClockSource { 4 }, { "setComboCSValue 4" } },
        { "48", UnitReports::PhantomPower { true }, { "setM48v 1" } },
        { "VR", UnitReports::Version { "2406100" }, { "setVersion 2406100" } },
        { "UN", UnitReports::UnitName { "Hall" }, { "setUnitName Hall" } },
        { "LV band 1", UnitReports::BandLevel { 1, -6.5f }, { "setBandLevel 1 -6.5" } },
        { "LV band 4 sets band 5", UnitReports::BandLevel { 4, -6.5f }, { "setBandLevel 5 -6.5" } },
        { "LV band 7", UnitReports::BandLevel { 7, -1.0f }, { "setBandLevel 7 -1" } },
        // No spectrum the view reads arrived whole (the stream's number is
        // still 0): none may be drawn, for the dispatcher's selection 1.
        { "MN", UnitReports::SpectrumReady { 13 }, { "setDrawableSpectra  1", "setDisplayModeAll 13", "setDisplayMode 0" }, true },
        { "MN of twelve", UnitReports::SpectrumReady { 12 }, { "setDrawableSpectra  1", "setDisplayMode 0" }, true },
        { "MN without a whole spectrum", UnitReports::SpectrumReady { 13 }, {} },
        { "RF reads, and changes nothing", UnitReports::SettingsRequest {}, {} },
        { "a stream piece changes no panel", UnitReports::StreamPiece { { 17, 0, 0, 0 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh Dispatch per case keeps held values and ledger entries from leaking between
        // cases. An empty call list means the report must touch no panel.
        Dispatch d;
        if (c.spectrumArrivedWhole)
            d.spectrumArrivedWhole();
        d.dispatcher.apply (c.report);
        EXPECT_EQ (d.panels.calls, c.calls);
    }
}

TEST (ReportDispatch, LevelReportsKeepTheHeldValuesAndCounters)
{
    Dispatch d;
    d.dispatcher.apply (levelsOf (0.0f, 16777216.0f));
    d.dispatcher.apply (levelsOf (0.0f, 0.0f));

    // Each level report at 0 lowers the held value by 1.7 from -100, giving about -103.4 after
    // two. The expected value rounds to float after each step, so the comparison can be exact.
    EXPECT_EQ (d.held[0], (float) ((double) (float) ((double) -100.0f - 1.7) - 1.7));
    EXPECT_EQ (d.held[10], 0.0f);
    EXPECT_EQ (d.dispatcher.getHoldCounters()[0], 2);
    // The groups are swapped relative to the "VA" case, and so are the pairs of master meter
    // values.
    EXPECT_EQ (d.panels.calls.back(), "setMasterMeters -0.5 -0.5 -75.402 -75.402");
}

TEST (ReportDispatch, AnswersAndWakeUps)
{
    Dispatch d;

    // "RF" is answered with every setting known for the selection (here the
    // user set them all under it) ...
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    // The user sets every control and bands 1 to 4 under the current selection, so the settings
    // request knows them all.
    for (const auto control : { UserControl::stereoFormat, UserControl::sub, UserControl::mute, UserControl::masterLevel,
                                UserControl::micGain, UserControl::signalLevel, UserControl::inputSource })
        unitValues.noteFromUser ({ control });
    for (int band = 1; band <= 4; ++band)
        unitValues.noteFromUser ({ UserControl::bandLevel, band });

    d.dispatcher.apply (UnitReports::SettingsRequest {});
    // Bands 1 to 4 go out as channels 1, 3, 5 and 7, each with getBandLevel of that channel (LV 3
    // -3). The other values come from RecordingPanels' getters.
    EXPECT_EQ (describeAll (d.sent),
               (std::vector<std::string> { "FO 12", "MU 1", "GA -6", "LV 1 -1", "LV 3 -3", "LV 5 -5", "LV 7 -7",
                                           "ML 190", "NL -12", "SE 2", "MT 1 0", "MT 2 0", "MT 3 0", "MT 4 0" }));

    // ... and after another selection only with what is known for it: the
    // sub and the level of band 2 (channel 3) are unknown, so FO, which names
    // the sub, and that level are left out.
    d.sent.clear();
    // Setting the same address again still starts another selection, and this time the values are
    // noted as coming from the unit.
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    for (const auto control : { UserControl::stereoFormat, UserControl::mute, UserControl::masterLevel,
                                UserControl::micGain, UserControl::signalLevel, UserControl::inputSource })
        unitValues.noteFromUnit ({ control });
    for (int band : { 1, 3, 4 })
        unitValues.noteFromUnit ({ UserControl::bandLevel, band });
    d.dispatcher.apply (UnitReports::SettingsRequest {});
    EXPECT_EQ (describeAll (d.sent),
               (std::vector<std::string> { "MU 1", "GA -6", "LV 1 -1", "LV 5 -5", "LV 7 -7",
                                           "ML 190", "NL -12", "SE 2", "MT 1 0", "MT 2 0", "MT 3 0", "MT 4 0" }));
    // Clears the global selection, so that later tests start without one.
    sendCommand.setCurrentIpAddr ({});

    waitAbleEvent.reset();
    d.dispatcher.apply (UnitReports::StatusAnswer {});
    EXPECT_TRUE (waitAbleEvent.wait (0));

    int spectra = 0;
    d.dispatcher.onSpectrumArrived = [&] { ++spectra; };
    waitFftEvent.reset();
    d.spectrumArrivedWhole();
    // A spectrum whose kind arrived whole signals waitFftEvent and calls onSpectrumArrived once.
    d.dispatcher.apply (UnitReports::SpectrumReady { 3 });
    EXPECT_TRUE (waitFftEvent.wait (0));
    EXPECT_EQ (spectra, 1);

    // The same spectrum again is no new one.
    d.dispatcher.apply (UnitReports::SpectrumReady { 3 });
    EXPECT_FALSE (waitFftEvent.wait (0));
    EXPECT_EQ (spectra, 1);
}

TEST (ReportDispatch, WithoutPanelsOnlyTheStreamAndTheWaitsAreServed)
{
    Dispatch d;
    // No panels are attached, so the dispatcher can read nothing from them to answer with.
    d.dispatcher.setPanels (nullptr);

    d.dispatcher.apply (UnitReports::SettingsRequest {});
    EXPECT_TRUE (d.sent.empty()) << "nothing made up is sent to the unit";

    waitFftEvent.reset();
    d.spectrumArrivedWhole();
    d.dispatcher.apply (UnitReports::SpectrumReady { 13 });
    EXPECT_TRUE (waitFftEvent.wait (0));

    d.dispatcher.apply (levelsOf (16777216.0f, 0.0f));
    EXPECT_EQ (d.held[0], 0.0f) << "the held values follow the reports all the same";
}

TEST (ReportDispatch, BlockReportsReadTheirCacheFiles)
{
    // Starts from an empty cache directory, so that only the files written below exist.
    clearCacheDirectory();
    ASSERT_TRUE (CacheFiles::ensureCacheDirectory());

    Dispatch d;
    d.dispatcher.apply (UnitReports::SettingsBlockReady {});
    d.dispatcher.apply (UnitReports::LimiterBlockReady {});
    EXPECT_TRUE (d.panels.calls.empty()) << "no cache files yet";

    // Word 3 holds gain 1.0, shown as 0 on the master slider. Word 12's bits mark muted bands,
    // with bit 0 for band 1, so 0b0101 mutes bands 1 and 3.
    std::vector<std::uint32_t> reg (14, 0);
    reg[3] = CacheFiles::floatAsWord (1.0f);
    reg[9] = 53;
    reg[10] = 190;
    reg[12] = 0b0101;
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::reg), reg.data(), reg.size()));

    // A point record with count 2 and the floats 10 and 20, then four zero words. applyPointRecord
    // receives n 2 and two arrays of two values each.
    const std::uint32_t despoint[] = { 2, CacheFiles::floatAsWord (10.0f), CacheFiles::floatAsWord (20.0f),
                                       0, 0, 0, 0 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::despoint), despoint, 7));

    // Band 1 shown: words 1 and 5.
    const std::uint32_t lmt[] = { 0, 0x04030201, 0, 0, 0, 0x00010605, 0, 0 };
    // Word 1 gives limiter values 1 to 4, lowest byte first. Word 5 gives values 5 and 6, and its
    // third byte (1) shows the bypass.
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), lmt, 8));

    d.dispatcher.apply (UnitReports::SettingsBlockReady {});
    d.dispatcher.apply (UnitReports::LimiterBlockReady {});
    EXPECT_TRUE (d.panels.calls.empty()) << "files no block of the unit's wrote are not read";

    // The ledger now says all three blocks arrived whole, so the same files are read and shown.
    d.blocksArrivedWhole ({ DataStream::regWord, DataStream::despointWord, DataStream::lmtWord });
    d.dispatcher.apply (UnitReports::SettingsBlockReady {});
    d.dispatcher.apply (UnitReports::LimiterBlockReady {});

    EXPECT_EQ (d.panels.calls, (std::vector<std::string> {
                                   "setMasterSliderValue 0", "setComboSFValue 2", "setComboSubValue 3", "setMlValue 190",
                                   "setBandMute 1 1", "setBandMute 2 0", "setBandMute 3 1", "setBandMute 4 0",
                                   "applyPointRecord 2 10 20 2 2",
                                   "setLmtValue 1 1", "setLmtValue 2 2", "setLmtValue 3 3", "setLmtValue 4 4",
                                   "setLmtValue 5 5", "setLmtValue 6 6", "showLmtBypass 1" }));
}

TEST (ReportDispatch, EveryReportOfTheOldUnitIsDroppedOnceAnotherUnitIsSelected)
{
    using ReceiverTest::datagram;
    sendCommand.setCurrentIpAddr ("127.0.0.1");

    Receiver receiver;
    RecordingPanels panels;
    receiver.setPanels (&panels);

    const auto gain = datagram ({ (int) 'G', (int) 'N', -3.5f, std::string ("127.0.0.1") });
    const auto name = datagram ({ (int) 'U', (int) 'N', std::string ("Hall") });
    // These reports are queued but not yet handled.
    receiver.receiveDatagram (gain.data(), gain.size(), "127.0.0.1");
    receiver.receiveDatagram (name.data(), name.size(), "127.0.0.1");

    // The old unit's name would rename the new unit's slot.
    sendCommand.setCurrentIpAddr ("127.0.0.2");
    // The queued reports belong to the old selection, so handling them after the switch shows
    // nothing.
    receiver.handlePendingReports();
    EXPECT_TRUE (panels.calls.empty());

    // Back to the first unit: what it sent before the switch stays dropped.
    receiver.receiveDatagram (name.data(), name.size(), "127.0.0.1");
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    receiver.receiveDatagram (gain.data(), gain.size(), "127.0.0.1");
    receiver.handlePendingReports();
    EXPECT_EQ (panels.calls, std::vector<std::string> { "setMasterSliderValue -3.5" });

    // The panels are destroyed before the receiver, so the receiver's pointer to them is cleared
    // first.
    receiver.setPanels (nullptr);
    sendCommand.setCurrentIpAddr ({});
}

//==============================================================================
// Blocks fed through the dispatcher as the unit sends them, with the alerts
// the user would see.
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Turns each word into four bytes with CacheFiles::wordToBytes, the byte order the stream and
    // cache files use.
    Bytes wordBytes (std::initializer_list<std::uint32_t> ws)
    {
        Bytes out;
        for (auto w : ws)
        {
            std::uint8_t b[4];
            CacheFiles::wordToBytes (w, b);
            out.insert (out.end(), b, b + 4);
        }
        return out;
    }

    struct StreamDispatch : Dispatch
    {
        StreamDispatch()
        {
            clearCacheDirectory();
            CacheFiles::ensureCacheDirectory();
            // Lost blocks raise user alerts, which the presenter below records.
            stream.onBlockLost = BlockLossAlerts::makeHandler();
        }

        void blob (const Bytes& b) { dispatcher.apply (UnitReports::StreamPiece { b }); }

        // Sends the start word, then the data in pieces of pieceSize (the last one may be
        // shorter), then the closing word 85.
        void block (std::uint32_t startWord, const Bytes& data, std::size_t pieceSize = 1024)
        {
            blob (wordBytes ({ startWord }));
            for (std::size_t at = 0; at < data.size(); at += pieceSize)
                blob ({ data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) std::min (data.size(), at + pieceSize) });
            blob (wordBytes ({ 85 }));
        }

        std::vector<juce::String> alerts;
        // Only the alert message is kept; titles and callbacks are ignored.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String&, const juce::String& m, std::function<void()>)
                                                { alerts.push_back (m); } };
    };

    // The settings words the application reads: gain 0.5 (-6 dB), "Stereo"
    // with "Sub 1L+1R" (61), mic gain 120, bands 2 and 4 muted.
    Bytes usedSettings()
    {
        // Fourteen words, the same layout as the files written in BlockReportsReadTheirCacheFiles.
        std::vector<std::uint32_t> w (14, 0);
        w[3] = CacheFiles::floatAsWord (0.5f);
        w[9] = 61;
        w[10] = 120;
        w[12] = 0b1010;

        Bytes out;
        for (auto x : w)
        {
            const auto b = wordBytes ({ x });
            out.insert (out.end(), b.begin(), b.end());
        }
        return out;
    }

    // What the panels show for usedSettings: gain 0.5 as -6.0206 dB, word 9 (61) as combo values 2
    // and 2, and 0b1010 as bands 2 and 4 muted.
    const std::vector<std::string> settingsShown { "setMasterSliderValue -6.0206", "setComboSFValue 2", "setComboSubValue 2",
                                                   "setMlValue 120", "setBandMute 1 0", "setBandMute 2 1", "setBandMute 3 0",
                                                   "setBandMute 4 1" };

    // A point record with two points at 10 and 20, then four zero words.
    const Bytes twoPoints = wordBytes ({ 2, CacheFiles::floatAsWord (10.0f), CacheFiles::floatAsWord (20.0f), 0, 0, 0, 0 });
}

TEST (ReportDispatch, TheUnitsSettingsBlockOf1036BytesIsKeptWholeAndReadFromItsFirst56)
{
    // The unit's own example: the start word, a piece of 1024 bytes, one of
    // 12 (not starting with 170), the closing word.
    StreamDispatch d;
    auto settings = usedSettings();
    // Pads to 1036 bytes with a pattern. Only the first 56 bytes (14 words) affect the panels, but
    // the file must keep all of them.
    for (std::size_t i = settings.size(); i < 1036; ++i)
        settings.push_back ((std::uint8_t) (i * 13 + 5));
    ASSERT_NE (CacheFiles::wordFromBytes (settings.data() + 1024), 170u);

    d.block (DataStream::regWord, settings);
    d.block (DataStream::despointWord, twoPoints);
    // "RK" reads the settings and point record files together.
    d.dispatcher.apply (UnitReports::SettingsBlockReady {});

    EXPECT_EQ (ReceiverTest::fileBytes (CacheFiles::path (CacheFiles::reg)), settings) << "all 1036 bytes in order";
    auto expected = settingsShown;
    expected.push_back ("applyPointRecord 2 10 20 2 2");
    EXPECT_EQ (d.panels.calls, expected);
    EXPECT_TRUE (d.alerts.empty());
}

TEST (ReportDispatch, RKShowsTheSettingsAndThePointRecordTogetherOrNeither)
{
    const juce::String settingsLost = "The unit's settings did not arrive whole (the network lost part of it): select the unit again.";
    const juce::String curveLost = "The unit's target curve did not arrive whole (the network lost part of it): select the unit again.";

    // How each block came: whole, broken on the way (its start word came,
    // the loss is told when it ends), or not at all (start word lost too).
    enum class Came { whole, broken, never };
    struct Case { const char* name; Came settings, points; bool shown; std::vector<juce::String> told; };
    const Case cases[] = {
        { "both whole",                           Came::whole,  Came::whole,  true,  {} },
        { "settings whole, points never came",    Came::whole,  Came::never,  false, { curveLost } },
        { "settings whole, points broken",        Came::whole,  Came::broken, false, { curveLost } },
        { "settings never came, points whole",    Came::never,  Came::whole,  false, { settingsLost } },
        { "settings broken, points whole",        Came::broken, Came::whole,  false, { settingsLost } },
        { "neither came",                         Came::never,  Came::never,  false, { settingsLost } },
        { "both broken",                          Came::broken, Came::broken, false, { settingsLost } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamDispatch d;
        // A broken block loses its last four bytes after a proper start word. A block that never
        // came sends nothing at all.
        const auto send = [&d] (Came how, std::uint32_t word, const Bytes& data)
        {
            if (how == Came::whole)
                d.block (word, data);
            if (how == Came::broken)
                d.block (word, { data.begin(), data.end() - 4 });
        };

        send (c.settings, DataStream::regWord, usedSettings());
        send (c.points, DataStream::despointWord, twoPoints);
        d.dispatcher.apply (UnitReports::SettingsBlockReady {});

        auto expected = settingsShown;
        expected.push_back ("applyPointRecord 2 10 20 2 2");
        // The panels show anything only when both blocks came whole. Otherwise there is one alert,
        // and a settings loss is reported in preference to a curve loss.
        EXPECT_EQ (d.panels.calls, c.shown ? expected : std::vector<std::string> {});

        // One alert at a time says to select the unit again.
        EXPECT_EQ (d.alerts, c.told);

        // Nothing of it is read by a later "RK" either.
        d.panels.calls.clear();
        // A failed block stays unread, so a later "RK" shows nothing either.
        d.dispatcher.apply (UnitReports::SettingsBlockReady {});
        EXPECT_TRUE (d.panels.calls.empty());
    }
}

// "MN" lets the view draw, and the point check read, only the spectra that
// arrived whole under this selection, whatever numbers the view reads.
TEST (ReportDispatch, MNDrawsOnlySpectraThatArrivedWholeUnderThisSelection)
{
    const auto values = [] (std::uint8_t seed)
    {
        // The values of one spectrum, with bytes counting up from the seed, so that each point's
        // data differs.
        Bytes b (4 * (std::size_t) CacheFiles::spectrumValues);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = (std::uint8_t) (seed + i);
        return b;
    };

    struct Step { enum { whole, broken, selectAgain, mn } what; int k = 0; };
    struct Case { const char* name; std::vector<Step> steps; const char* drawable; };
    const Case cases[] = {
        { "points 1..3 of this selection",
          { { Step::whole, 1 }, { Step::whole, 2 }, { Step::whole, 3 }, { Step::mn, 3 } }, "1,2,3" },
        { "points 1 and 2 came before the selection",
          { { Step::whole, 1 }, { Step::whole, 2 }, { Step::selectAgain }, { Step::whole, 3 }, { Step::mn, 3 } }, "3" },
        { "point 2 measured again and lost",
          { { Step::whole, 1 }, { Step::whole, 2 }, { Step::whole, 3 }, { Step::mn, 3 }, { Step::broken, 2 }, { Step::mn, 2 },
            { Step::whole, 4 }, { Step::mn, 4 } }, "1,3,4" },
        { "the results, the points from before the selection",
          { { Step::whole, 1 }, { Step::whole, 5 }, { Step::selectAgain }, { Step::whole, 11 }, { Step::whole, 12 }, { Step::mn, 13 } },
          "11,12" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamDispatch d;
        for (const auto& step : c.steps)
        {
            switch (step.what)
            {
                case Step::whole:
                case Step::broken:
                {
                    const auto v = values ((std::uint8_t) step.k);
                    // A spectrum block: start word 170, the point number k and the value count,
                    // then the values, then the closing word 187. A broken one is 1024 bytes
                    // short.
                    d.blob (wordBytes ({ 170, (std::uint32_t) step.k, (std::uint32_t) CacheFiles::spectrumValues }));
                    d.blob ({ v.begin(), step.what == Step::whole ? v.end() : v.end() - 1024 });
                    d.blob (wordBytes ({ 187 }));
                    break;
                }
                case Step::selectAgain:
                    // Setting the same address starts a new selection, and selectionChanged tells
                    // the stream, so spectra from before it are no longer drawable.
                    d.command.setCurrentIpAddr ("127.0.0.1");
                    d.stream.selectionChanged();
                    break;
                case Step::mn:
                    d.panels.calls.clear();
                    d.dispatcher.apply (UnitReports::SpectrumReady { step.k });
                    break;
            }
        }

        // The stamp of the current selection is appended to the setDrawableSpectra call. A lost
        // repeat of point 2 removes it from the drawable list, and points from before the
        // selection never appear.
        const auto stamp = d.command.getSelectedUnit().stamp;
        ASSERT_FALSE (d.panels.calls.empty()) << "the last \"MN\" drew";
        EXPECT_EQ (d.panels.calls.front(), "setDrawableSpectra " + std::string (c.drawable) + " " + std::to_string (stamp));
        // waitFftEvent is global, so it is reset before the next case.
        waitFftEvent.reset();
    }
}
