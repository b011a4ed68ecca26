#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "link/Receiver.h"
#include "support/PanelTestSupport.h"

#include <array>
#include <cmath>

using namespace PanelTest;
using namespace ReceiverTest;

namespace
{
    constexpr const char* selected = "127.0.0.1";

    using Levels = std::array<float, Reports::levelsPerGroup>;

    // The argument order is the report's layout: all of the first group, then all of the second,
    // then the address string last. The malformed cases show that one level too few, a missing
    // address or an integer in its place makes the receiver drop the whole report.
    std::vector<std::uint8_t> levelReport (const Levels& first, const Levels& second, const std::string& address)
    {
        std::vector<Arg> args;
        for (auto v : first)  args.push_back (v);
        for (auto v : second) args.push_back (v);
        args.push_back (address);
        return report ("VA", args);
    }

    // Gives a group with every level at v. LevelReportSequences starts from filled (0) and then
    // overrides only entry 0 of each group.
    Levels filled (float v) { Levels l; l.fill (v); return l; }

    // Even channels map to "oddMeter" and odd ones to "evenMeter", both numbered channel / 2 + 1.
    // Channel 0 is oddMeter1, channel 1 is evenMeter1 and channel 7 is evenMeter4.
    juce::Slider& channelMeter (BottomPanelComponent& bands, int channel)   // channel 0..7
    {
        return child<juce::Slider> (bands, (channel % 2 == 0 ? "oddMeter" : "evenMeter") + juce::String (channel / 2 + 1));
    }

    class ReceiverReports : public ::testing::Test
    {
    protected:
        // Each test starts from an empty cache directory, so no file written by an earlier test
        // can be read back. The display modes and the FFT event are static and are checked by the
        // spectrum test, so they are reset here as well.
        void SetUp() override
        {
            CacheFiles::getCacheDirectory().deleteRecursively();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            sendCommand.setCurrentIpAddr (selected);   // nothing is heard before a selection
            waitFftEvent.reset();
            FrequencyResponseAndCrossoverComponent::mydisplayMode = 0;
            FrequencyResponseAndCrossoverComponent::mydisplayModeAll = 0;
        }

        void TearDown() override
        {
            // Clears the static selection so it does not carry into whatever runs next.
            sendCommand.setCurrentIpAddr ({});
        }

        // Writes the words as one cache file. The ASSERT_TRUE returns only from this helper on
        // failure, so a caller that must stop has to check for a fatal failure itself.
        static void writeWords (const char* name, std::initializer_list<std::uint32_t> ws)
        {
            const std::vector<std::uint32_t> v (ws);
            ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (name), v.data(), v.size()));
        }
    };
}

//==============================================================================
TEST_F (ReceiverReports, LevelReportPutsEachValueOnItsMeter)
{
    LoopbackUnit unit;
    Receiver receiver;
    BottomPanelComponent bands;
    RightComponent right;
    // The receiver gets only the bottom and right panels. The null slots stand for panels this
    // test reads nothing from, and the receiver has to handle them being absent.
    WindowPanels windowPanels (nullptr, &bands, &right, nullptr, nullptr, nullptr, nullptr);
    receiver.setPanels (&windowPanels);

    // Levels louder than their peaks would be hidden by the meters' maxima;
    // these keep every value apart. A meter shows t = -70 - level as
    // (t + 40) * 1.5094 - 30.12 below t = -40 and as t * 0.7547 from there:
    // the first group's -12 dB (t = -58) as -57.2892, the second group's
    // -40 dB (t = -30) as -22.641.
    const float firstDb[]  = { -12.0f, -12.5f, -13.0f, -13.5f, -14.0f, -14.5f, -15.0f, -15.5f, -16.0f, -16.5f };
    const float secondDb[] = { -40.0f, -42.0f, -44.0f, -46.0f, -48.0f, -50.0f, -52.0f, -54.0f, -56.0f, -58.0f };
    // Each entry is 0.5 * 1.5094 = 0.7547 above the one before, because the first group steps by
    // 0.5 dB inside the steep part below t = -40.
    const double firstShown[]  = { -57.2892, -56.5345, -55.7798, -55.0251, -54.2704, -53.5157, -52.761, -52.0063, -51.2516, -50.4969 };
    // Each entry is 2 * 0.7547 = 1.5094 above the one before, because the second group steps by 2
    // dB and stays in the t * 0.7547 part.
    const double secondShown[] = { -22.641, -21.1316, -19.6222, -18.1128, -16.6034, -15.094, -13.5846, -12.0752, -10.5658, -9.0564 };

    Levels first, second;
    for (int k = 0; k < Reports::levelsPerGroup; ++k)
    {
        // levelValue turns a dB figure into the raw value a report carries. The checks below
        // expect the receiver to read it back as that dB to within 1e-5.
        first[(size_t) k] = levelValue (firstDb[k]);
        second[(size_t) k] = levelValue (secondDb[k]);
    }

    // Sent twice so the hold counters show that they count reports: each one ends at 2.
    receive (receiver, levelReport (first, second, selected));
    receive (receiver, levelReport (first, second, selected));

    // The held values are the levels sent, to single precision.
    for (int k = 0; k < Reports::levelsPerGroup; ++k)
    {
        SCOPED_TRACE (k);
        // The second group is held from index 10 on, right after the first group's entries.
        EXPECT_NEAR (Receiver::recieve_va_old[k], firstDb[k], 1e-5);
        EXPECT_NEAR (Receiver::recieve_va_old[10 + k], secondDb[k], 1e-5);
        // Every second-group entry rises from -100 on the first report, so each counter starts at
        // 1 there and reaches 2 on the second report.
        EXPECT_EQ (receiver.getHoldCounters()[k], 2);
    }

    // Entries 0 to 7 go to the bottom panel's channel meters: the first group as each meter's
    // value and the second group as its maximum. Entries 8 and 9 go to the right panel's two
    // meters, checked below.
    for (int c = 0; c < 8; ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c + 1));
        auto& meter = channelMeter (bands, c);
        EXPECT_NEAR (meter.getValue(), firstShown[c], 1e-4);
        EXPECT_NEAR (meter.getMaxValue(), secondShown[c], 1e-4);
    }

    auto& leftMeter = child<juce::Slider> (right, "leftMeter");
    auto& rightMeter = child<juce::Slider> (right, "rightMeter");
    EXPECT_NEAR (leftMeter.getValue(), firstShown[8], 1e-4);
    EXPECT_NEAR (rightMeter.getValue(), firstShown[9], 1e-4);
    EXPECT_NEAR (leftMeter.getMaxValue(), secondShown[8], 1e-4);
    EXPECT_NEAR (rightMeter.getMaxValue(), secondShown[9], 1e-4);
}

TEST_F (ReceiverReports, LevelReportSequences)
{
    // A quiet NaN level must count as no level at all, which the third case checks.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases expect this raw value to be held as exactly 0 dB.
    const float fullScale = 16777216.0f;

    // One step of a case: the raw value for entry 0 of each group, with every other entry left at
    // 0, sent to the given address the given number of times.
    struct Report { float first0; float second0; const char* address; int times; };
    struct Case
    {
        const char* name;
        const char* selectedUnit;
        std::vector<Report> reports;
        float held0, held10;
        int counter0;
        double meter0;   // channel 1's meter, -33 where no report reached it
    };

    // A held value falls by 1.7 in double precision, rounded to single
    // precision each time: -100 falls to -101.699997 after one report, to
    // -105.099991 after 3, -128.899948 after 17, -156.099899 after 33,
    // -159.499893 after 35, -171.399872 after 42 and -184.999847 after 50;
    // 0 falls to -1.70000005, then to -3.4000001. A meter shows every held
    // value below -69.5 as -0.5; -20 dB (t = -50) as (-10) * 1.5094 - 30.12.
    const Case cases[] = {
        { "right after start everything is quiet", selected, { { 0, 0, selected, 1 } }, -101.699997f, -100, 1, -0.5 },
        { "the first group falls without limit", selected, { { 0, 0, selected, 50 } }, -184.999847f, -128.899948f, 50, -0.5 },
        { "a level that is not a number counts as none", selected, { { nan, nan, selected, 3 } }, -105.099991f, -100, 3, -0.5 },
        { "a higher level is taken at once", selected,
          { { 0, 0, selected, 5 }, { levelValue (-20), 0, selected, 1 } }, -20.0f, -100, 6, -45.214 },
        { "a full-scale peak is held for 32 reports", selected,
          { { 0, fullScale, selected, 1 }, { 0, 0, selected, 32 } }, -156.099899f, 0.0f, 33, -0.5 },
        { "then it falls 1.7 dB a report", selected,
          { { 0, fullScale, selected, 1 }, { 0, 0, selected, 34 } }, -159.499893f, -3.4000001f, 35, -0.5 },
        { "a new peak restarts the hold", selected,
          { { 0, fullScale, selected, 1 }, { 0, 0, selected, 40 }, { 0, levelValue (-6), selected, 1 } },
          -171.399872f, -6.0f, 1, -0.5 },
        { "another unit's report changes nothing", selected,
          { { fullScale, fullScale, "10.0.0.9", 3 } }, -100, -100, 0, -33.0 },
        { "an address that only starts like the unit's", selected,
          { { fullScale, fullScale, "127.0.0.10", 1 } }, -100, -100, 0, -33.0 },
        { "nothing while no unit is selected", "",
          { { fullScale, fullScale, "", 2 } }, -100, -100, 0, -33.0 },
    };

    // The cases do not share state. Each builds its own receiver and panels, and constructing a
    // Receiver resets the static held values, as EveryConstructionStartsTheHeldValuesAgain checks.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case picks its own unit. The last case selects none, and TearDown clears whatever
        // is left.
        sendCommand.setCurrentIpAddr (c.selectedUnit);

        Receiver receiver;
        BottomPanelComponent bands;
        RightComponent right;
        WindowPanels windowPanels (nullptr, &bands, &right, nullptr, nullptr, nullptr, nullptr);
        receiver.setPanels (&windowPanels);

        auto& meter = channelMeter (bands, 0);
        // Preset so that a case whose reports are all refused keeps -33, which tells it apart from
        // the -0.5 a quiet report shows.
        meter.setValue (-33.0, juce::dontSendNotification);

        for (const auto& r : c.reports)
        {
            Levels first = filled (0), second = filled (0);
            first[0] = r.first0;
            second[0] = r.second0;
            for (int n = 0; n < r.times; ++n)
                receive (receiver, levelReport (first, second, r.address));
        }

        // Exact equality holds because each fall is rounded to single precision the same way on
        // every report. The second group is held for 33 counted reports before falling: after 50
        // reports it has fallen 17 times, to -128.899948, while the first group is never held and
        // has fallen 50 times.
        EXPECT_EQ (Receiver::recieve_va_old[0], c.held0);
        EXPECT_EQ (Receiver::recieve_va_old[10], c.held10);
        // Counts reports since construction, or since the second group's entry 0 last took a
        // higher level, with that report counting as 1. A first-group rise does not reset it (6
        // after 5 + 1 reports), but a -6 dB peak arriving 40 reports after a full-scale one brings
        // it back to 1.
        EXPECT_EQ (receiver.getHoldCounters()[0], c.counter0);
        EXPECT_NEAR (meter.getValue(), c.meter0, 1e-4);
    }
}

TEST_F (ReceiverReports, EveryConstructionStartsTheHeldValuesAgain)
{
    sendCommand.setCurrentIpAddr (selected);
    {
        Receiver receiver;
        // Full scale in every entry lifts each held value to 0 dB. The values live in a static
        // array, so they outlast this receiver.
        receive (receiver, levelReport (filled (16777216.0f), filled (16777216.0f), selected));
        EXPECT_EQ (Receiver::recieve_va_old[3], 0.0f);
    }

    // Constructing another receiver puts every held value back to -100 and its counters to 0, so
    // no receiver sees levels left by an earlier one.
    Receiver again;
    for (float held : Receiver::recieve_va_old)
        EXPECT_EQ (held, -100.0f);
    EXPECT_EQ (again.getHoldCounters()[3], 0);
}

//==============================================================================
TEST_F (ReceiverReports, InputLevelMovesTheMeterAndLabel)
{
    Receiver receiver;
    LeftComponent left;
    WindowPanels windowPanels (&left, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    receiver.setPanels (&windowPanels);
    // Input level reports drive the left panel's input meter and its top label.
    auto& meter = *left.getinputLevelSlider();
    auto& label = *left.getTopLabel();

    struct Case { float v; float micGain; double meterValue; const char* label; };
    // The meter gets t = -62 - v. It shows t itself from -1 down to -40 and 2t + 40 below that;
    // values above -0.5 show as -0.5 and values below -80 as -80. The label shows v + 97 dB at mic
    // gain 190, and the same -30 reads 45 dB higher at mic gain 100.
    const Case cases[] = {
        { -70.0f, 190, -0.5,  "27.0dB" },    // t = 8: the quiet end
        { -61.9f, 190, -0.5,  "35.1dB" },    // t = -0.1
        { -61.0f, 190, -1.0,  "36.0dB" },
        { -30.0f, 190, -32.0, "67.0dB" },
        { -22.0f, 190, -40.0, "75.0dB" },    // t = -40, the last of the linear part
        { -10.0f, 190, -64.0, "87.0dB" },    // t = -52: 2t + 40
        {   0.0f, 190, -80.0, "97.0dB" },    // -84, held at the meter's bottom
        { -30.0f, 100, -32.0, "112.0dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        // The label depends on the static mic gain, so it is set before each report and put back
        // to 190 at the end for later tests.
        LeftComponent::ml = c.micGain;
        receive (receiver, report ("IL", { c.v }));
        EXPECT_EQ (meter.getValue(), c.meterValue);
        EXPECT_EQ (label.getText(), c.label);
    }

    // Not a number: nothing moves. "CL" zeroes the meter.
    receive (receiver, report ("IL", { std::numeric_limits<float>::quiet_NaN() }));
    EXPECT_EQ (meter.getValue(), -32.0);
    EXPECT_EQ (label.getText(), "112.0dB");

    receive (receiver, report ("CL"));
    // CL moves only the meter; the label keeps its last text.
    EXPECT_EQ (meter.getValue(), 0.0);
    EXPECT_EQ (label.getText(), "112.0dB");
    LeftComponent::ml = 190;
}

TEST_F (ReceiverReports, SampleClockLabel)
{
    Receiver receiver;
    BottomSystemComponent system;
    WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, &system, nullptr, nullptr);
    receiver.setPanels (&windowPanels);

    struct Case { int source, rate; const char* label; };
    // Each source has its own rate table. Rate 1 reads 48k under source 1 but 44.1k under source
    // 2, and rate 3 reads 192k under source 1 but is unsupported under source 2. A rate outside a
    // source's table shows "Not Support", while an unknown source leaves the label alone, so
    // sources 4 and 0 keep the previous case's text.
    const Case cases[] = {
        { 1, 1, "48k Hz" }, { 1, 4, "44.1k Hz" }, { 1, 3, "192k Hz" }, { 1, 5, "Not Support" },
        { 2, 5, "96k Hz" }, { 2, 7, "192k Hz" }, { 2, 1, "44.1k Hz" }, { 2, 3, "Not Support" },
        { 3, 0, "44.1k Hz" }, { 3, 2, "96k Hz" }, { 3, -1, "Not Support" },
        { 4, 1, "Not Support" },    // no change: the label keeps the text before
        { 0, 1, "Not Support" },
        { 3, 1, "48k Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.source) + " " + std::to_string (c.rate));
        // Both arguments must be integers; the malformed test shows that floats, or a missing
        // second argument, make the receiver drop SC.
        receive (receiver, report ("SC", { c.source, c.rate }));
        EXPECT_EQ (system.getLabelSL(), c.label);
    }
}

//==============================================================================
TEST_F (ReceiverReports, RefreshSendsTheCurrentSettingsInOrder)
{
    // The whole window is built so RF can read every panel. The loopback unit is created after it
    // and after a pump, so it collects only what follows.
    MainContentComponent content;
    pump();
    LoopbackUnit unit;

    content.getRight().setMasterSliderValue (-6.0f);
    content.getRight().setAnalogComboValue (1);
    content.getRight().setMuteStatus (true);
    content.getBottomPanel().setSliderValueLevel1 (-3.0f);
    content.getBottomPanel().setSliderValueLevel3 (2.0f);
    content.getBottomPanel().setSliderValueLevel5 (-10.0f);
    content.getBottomPanel().setSliderValueLevel7 (4.0f);
    content.getLeft().setMlValue (120.0f);
    content.getLeft().setNlValue (-20.0f);
    pump (100);
    // The setters above already sent their own commands. This call drains them, so the comparison
    // below sees only what RF sends.
    unit.commands();

    // Known for this selection, as the unit's reports or the user would make them.
    for (const auto control : { UserControl::stereoFormat, UserControl::sub, UserControl::mute, UserControl::masterLevel,
                                UserControl::micGain, UserControl::signalLevel, UserControl::inputSource })
        unitValues.noteFromUnit ({ control });
    for (int band = 1; band <= 4; ++band)
        unitValues.noteFromUnit ({ UserControl::bandLevel, band });

    struct Case { int mode; const char* fo; };
    // The FO argument depends only on BottomSystemComponent::mymode: mode 2 gives 12, mode 3 gives
    // 4, and modes 1, 4, 8 and 0 all give 0.
    const Case cases[] = { { 1, "FO 0" }, { 2, "FO 12" }, { 3, "FO 4" }, { 4, "FO 0" }, { 8, "FO 0" }, { 0, "FO 0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        BottomSystemComponent::mymode = (std::uint8_t) c.mode;
        receive (content.getReceiver(), report ("RF"));
        // RF resends the settings in one fixed order. That order is FO, MU, GA with the master's
        // -6, and the four band levels under their 1, 3, 5 and 7 numbers with the values set
        // above. Then come ML 120, NL -20 and SE, and finally MT for all four mutes at 0. Every
        // mode must produce exactly this list.
        EXPECT_EQ (unit.commands(), (std::vector<std::string> {
            c.fo, "MU 1", "GA -6", "LV 1 -3", "LV 3 2", "LV 5 -10", "LV 7 4", "ML 120", "NL -20", "SE 1",
            "MT 1 0", "MT 2 0", "MT 3 0", "MT 4 0" }));
    }
}

//==============================================================================
TEST_F (ReceiverReports, SettingsSnapshotIsReadIntoThePanels)
{
    // Stores a linear gain as its float bit pattern, which the receiver reads back from register
    // word 3.
    const auto gainWord = [] (float linear) { return CacheFiles::floatAsWord (linear); };

    // What the panels should show after RK: master dB, the stereo-format and sub combo ids, mic
    // gain and the four band mutes.
    struct Expected { double master; int stereoFormat, sub; double micGain; bool mutes[4]; };
    struct Case
    {
        const char* name;
        bool writeFile;
        std::vector<std::uint32_t> reg;
        Expected expected;
    };

    // The panels start at master 0, "Full Band" with "No Sub", mic gain 190, nothing muted.
    const Expected untouched { 0.0, 1, 1, 190.0, { false, false, false, false } };

    // Word 3 is the linear master gain: 0.5 shows -6 dB, 2 shows +6 and 0.25 shows -12; a NaN word
    // leaves the master while the other words are still read. Word 9 sets the stereo-format and
    // sub boxes together, word 10 the mic gain, and word 12 the mutes with bit 0 for mute 1, so
    // 0b1010 mutes 2 and 4. A zero mic-gain word shows 80.
    const Case cases[] = {
        { "no block: nothing changes", false, {}, untouched },
        { "every interpreted word", true,
          { 0, 0, 0, gainWord (0.5f), 0, 0, 0, 0, 0, 61, 120, 0, 0b1010, 0 },
          { -6.0, 2, 2, 120.0, { false, true, false, true } } },
        { "3 Way with Sub 2R+1L, all muted", true,
          { 0, 0, 0, gainWord (1.0f), 0, 0, 0, 0, 0, 55, 150, 0, 0xF, 0 },
          { 0.0, 3, 3, 150.0, { true, true, true, true } } },
        { "an unknown configuration word leaves both boxes", true,
          { 0, 0, 0, gainWord (2.0f), 0, 0, 0, 0, 0, 50, 100, 0, 0b0001, 0 },
          { 6.0, 1, 1, 100.0, { true, false, false, false } } },
        { "a gain that is not a number leaves the master", true,
          { 0, 0, 0, 0x7fc00000u, 0, 0, 0, 0, 0, 49, 100, 0, 0, 0 },
          { 0.0, 2, 1, 100.0, { false, false, false, false } } },
        { "words after the gain left at zero", true,
          { 0, 0, 0, gainWord (0.25f) },
          { -12.0, 1, 1, 80.0, { false, false, false, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own empty cache; otherwise the block written by one case would be
        // read by the next case's RK.
        CacheFiles::getCacheDirectory().deleteRecursively();
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        Receiver receiver;
        LeftComponent left;
        RightComponent right;
        BottomSystemComponent system;
        BottomPanelComponent bands;
        pump();
        // The mute flags are static, so they are cleared by hand before each case rather than left
        // to the new panels.
        BottomPanelComponent::m1mute = BottomPanelComponent::m2mute = false;
        BottomPanelComponent::m3mute = BottomPanelComponent::m4mute = false;
        WindowPanels windowPanels (&left, &bands, &right, nullptr, &system, nullptr, nullptr);
        receiver.setPanels (&windowPanels);

        if (c.writeFile)
        {
            auto reg = c.reg;
            // Padded with zeros to the full register size, so a case that lists only the first
            // words still sends a whole block. The padding is why the last case reads zeros after
            // the gain.
            reg.resize ((std::size_t) CacheFiles::regWords, 0);
            receiveBlock (receiver, DataStream::regWord, reg);

            // "RK" reads the settings with the point record the unit sends beside them.
            receiveBlock (receiver, DataStream::despointWord, { 2, 0, 0, 0, 0, 0, 0 });
        }
        // With no block written, as in the first case, RK must leave every panel as it was.
        receive (receiver, report ("RK"));

        EXPECT_EQ (right.getMasterSliderValue(), c.expected.master);
        EXPECT_EQ (system.getComboSFValue(), c.expected.stereoFormat);
        EXPECT_EQ (system.getComboSubValue(), c.expected.sub);
        EXPECT_EQ (child<juce::Slider> (left, "micGain").getValue(), c.expected.micGain);
        EXPECT_EQ (BottomPanelComponent::getM1Mute(), c.expected.mutes[0]);
        EXPECT_EQ (BottomPanelComponent::getM2Mute(), c.expected.mutes[1]);
        EXPECT_EQ (BottomPanelComponent::getM3Mute(), c.expected.mutes[2]);
        EXPECT_EQ (BottomPanelComponent::getM4Mute(), c.expected.mutes[3]);
        pump();
    }
}

//==============================================================================
TEST_F (ReceiverReports, CompressorReportShowsTheBandOnScreen)
{
    using P = BottomSaveComponent::Parameter;

    // Band k: threshold 100 + k, ratio 20 + k, knee 30 + k, attack 40 + k,
    // release 50 + k, make-up gain 10 + k; bypass bytes per case.
    const auto lmtWords = [] (int bypassBand, std::uint8_t bypass2, std::uint8_t bypass3)
    {
        // Builds eight words. Word k packs band k's threshold, ratio, knee and attack from the
        // lowest byte up. Word 4 + k packs release and make-up gain in its low bytes and the two
        // bypass bytes in its upper two. Band 1's first word is 101 | 21 << 8 | 31 << 16 | 41 <<
        // 24.
        std::vector<std::uint32_t> w (8);
        for (std::uint32_t k = 0; k < 4; ++k)
        {
            w[k] = (100 + k) | ((20 + k) << 8) | ((30 + k) << 16) | ((40 + k) << 24);
            // Only the band under test carries bypass bytes, so the receiver must read the bytes
            // of the band chosen in the combo and not those of any other band.
            const std::uint32_t b2 = (int) k == bypassBand ? bypass2 : 0, b3 = (int) k == bypassBand ? bypass3 : 0;
            w[4 + k] = (50 + k) | ((10 + k) << 8) | (b2 << 16) | (b3 << 24);
        }
        return w;
    };

    struct Case { int band; std::uint8_t bypass2, bypass3; bool bypassBefore; bool bypassAfter; const char* text; };
    // A nonzero value in either bypass byte, 0x80 included, turns bypass on and shows COMP_OFF;
    // both bytes at zero show COMP_ON. In four of the six cases the button starts in the opposite
    // state, so the report is seen to change it in both directions.
    const Case cases[] = {
        { 0, 0, 0, true,  false, "COMP_ON" },
        { 1, 1, 1, false, true,  "COMP_OFF" },
        { 2, 1, 0, false, true,  "COMP_OFF" },
        { 3, 0, 1, false, true,  "COMP_OFF" },
        { 1, 0, 0, false, false, "COMP_ON" },
        { 2, 0x80, 0, true, true, "COMP_OFF" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("band " + std::to_string (c.band + 1) + " bypass " + std::to_string (c.bypass2) + "/" + std::to_string (c.bypass3));
        CacheFiles::getCacheDirectory().deleteRecursively();
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());

        LoopbackUnit unit;
        Receiver receiver;
        BottomSaveComponent compressor;
        WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, nullptr, &compressor, nullptr);
        receiver.setPanels (&windowPanels);
        // Combo ids start at 1, so band index k is chosen as k + 1, and LK reads only that band's
        // words.
        compressor.setComboLmtValue (c.band + 1);
        pump();
        compressor.showLmtBypass (c.bypassBefore);
        // Drains the commands from building and setting up the panel, so the loop below sees only
        // those the report causes.
        unit.commands();

        const auto w = lmtWords (c.band, c.bypass2, c.bypass3);
        receiveBlock (receiver, DataStream::lmtWord, w);
        receive (receiver, report ("LK"));

        const auto k = c.band;
        EXPECT_EQ (compressor.getKnob (P::threshold).getValue(), 100 + k);
        EXPECT_EQ (compressor.getKnob (P::ratio).getValue(), 20 + k);
        EXPECT_EQ (compressor.getKnob (P::knee).getValue(), 30 + k);
        EXPECT_EQ (compressor.getKnob (P::attackTime).getValue(), 40 + k);
        EXPECT_EQ (compressor.getKnob (P::releaseTime).getValue(), 50 + k);
        EXPECT_EQ (compressor.getKnob (P::makeUpGain).getValue(), 10 + k);
        EXPECT_EQ (BottomSaveComponent::lmtBypass, c.bypassAfter);
        EXPECT_EQ (compressor.getOnOffButton().getButtonText(), c.text);

        // The knobs report their new positions as a user's turn would; the
        // on/off state is only shown.
        pump (50);
        for (const auto& command : unit.commands())
        {
            // rfind at position 0 is a prefix test: every command must be an LM command.
            EXPECT_EQ (command.rfind ("LM ", 0), 0u) << command;
            const int value = std::stoi (command.substr (3));
            // The band sits from bit 16 up in the value, so every command must name the band just
            // read.
            EXPECT_EQ (value >> 16, k) << command;
            EXPECT_NE ((value >> 8) & 0xff, 6) << command;
        }
    }
}

TEST_F (ReceiverReports, CompressorReportWithoutItsFileChangesNothing)
{
    using P = BottomSaveComponent::Parameter;
    Receiver receiver;
    BottomSaveComponent compressor;
    WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, nullptr, &compressor, nullptr);
    receiver.setPanels (&windowPanels);
    pump();
    const auto before = compressor.getKnob (P::threshold).getValue();
    // lmtBypass is static and may hold an earlier test's value, so it is captured here rather than
    // assumed.
    const bool bypass = BottomSaveComponent::lmtBypass;

    // The fixture left the cache empty, so LK finds no compressor block and must change nothing.
    receive (receiver, report ("LK"));
    EXPECT_EQ (compressor.getKnob (P::threshold).getValue(), before);
    EXPECT_EQ (BottomSaveComponent::lmtBypass, bypass);
}

//==============================================================================
TEST_F (ReceiverReports, AddressedReportsReachTheMasterAndSystemPanels)
{
    LoopbackUnit unit;
    Receiver receiver;
    RightComponent right;
    BottomSystemComponent system;
    LeftComponent left;
    BottomPanelComponent bands;
    WindowPanels windowPanels (&left, &bands, &right, nullptr, &system, nullptr, nullptr);
    receiver.setPanels (&windowPanels);
    pump();

    // Addressed reports carry the unit's address as their last argument.
    receive (receiver, report ("GN", { -12.0f, std::string (selected) }));
    receive (receiver, report ("AA", { 1, std::string (selected) }));
    receive (receiver, report ("MT", { 1, std::string (selected) }));
    receive (receiver, report ("CS", { 5, std::string (selected) }));
    // VR carries no address; the panel shows the version string as formatVersionText formats it.
    receive (receiver, report ("VR", { std::string ("2406100") }));
    // LV takes an integer band and a float level with no address. Band 4 lands on slider level3
    // and band 7 on level4.
    receive (receiver, report ("LV", { 4, -7.0f }));
    receive (receiver, report ("LV", { 7, 3.0f }));

    EXPECT_EQ (right.getMasterSliderValue(), -12.0f);
    EXPECT_EQ (right.getAnalogComboValue(), 1);
    EXPECT_TRUE (RightComponent::getMuteStatus());
    EXPECT_EQ (system.getComboCSValue(), 5);
    EXPECT_EQ (system.getVersionText(), formatVersionText ("2406100"));
    EXPECT_EQ (child<juce::Slider> (bands, "level3").getValue(), -7.0) << "band 4 sets band level 5";
    EXPECT_EQ (child<juce::Slider> (bands, "level4").getValue(), 3.0);

    for (bool processing : { true, false })
    {
        // A BP argument of 1 means processing, so the bypass status is its inverse. Both values
        // are sent so the flag is seen to move each way.
        receive (receiver, report ("BP", { processing ? 1 : 0, std::string (selected) }));
        EXPECT_EQ (RightComponent::getByPassStatus(), ! processing);
    }

    // The 48 report takes an integer state with no address.
    receive (receiver, report ("48", { 1 }));
    EXPECT_TRUE (LeftComponent::getM48v());
    receive (receiver, report ("48", { 0 }));
    EXPECT_FALSE (LeftComponent::getM48v());
    pump();
}

//==============================================================================
TEST_F (ReceiverReports, SpectrumReportWakesTheResponseView)
{
    Receiver receiver;
    WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    receiver.setPanels (&windowPanels);

    struct Case { int m; int all; };
    // Of these MN numbers, 3 and 12 leave mydisplayModeAll at 0, while 13 and 20 copy the number
    // into it. mydisplayMode comes from the last spectrum header, not from MN.
    const Case cases[] = { { 3, 0 }, { 12, 0 }, { 13, 13 }, { 20, 20 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.m);
        FrequencyResponseAndCrossoverComponent::mydisplayMode = 0;
        FrequencyResponseAndCrossoverComponent::mydisplayModeAll = 0;
        waitFftEvent.reset();

        // A spectrum of the 1400 values the view reads, whole.
        ReceiverTest::Blob values;
        // Value v is the word 7 + v, so every word differs and any misplaced bytes would show in
        // the file.
        for (std::uint32_t v = 0; v < (std::uint32_t) CacheFiles::spectrumValues; ++v)
        {
            const auto w = words ({ 7 + v });
            values.insert (values.end(), w.begin(), w.end());
        }
        // The header (opening word, spectrum number 3 and value count), then the values, then the
        // closing word, each sent as its own datagram.
        receive (receiver, datagram ({ words ({ 170, 3, (std::uint32_t) CacheFiles::spectrumValues }) }));
        receive (receiver, datagram ({ values }));
        receive (receiver, datagram ({ words ({ 187 }) }));
        // The file keeps the header's number and count followed by the values; the first header
        // word is not stored.
        auto file = words ({ 3, (std::uint32_t) CacheFiles::spectrumValues });
        file.insert (file.end(), values.begin(), values.end());
        EXPECT_EQ (fileBytes (CacheFiles::spectrumPath (3)), std::vector<std::uint8_t> (file.begin(), file.end()));

        receive (receiver, report ("MN", { c.m }));
        EXPECT_EQ (FrequencyResponseAndCrossoverComponent::mydisplayMode, 3) << "the number of the last spectrum header";
        EXPECT_EQ (FrequencyResponseAndCrossoverComponent::mydisplayModeAll, c.all);
        // MN must signal waitFftEvent; wait (0) checks that without blocking.
        EXPECT_TRUE (waitFftEvent.wait (0));
    }
}

//==============================================================================
namespace
{
    // Everything a report can change, as text.
    std::string fingerprint (MainContentComponent& content, const Receiver& receiver)
    {
        juce::StringArray s;
        // Records each slider's value and maximum, because level reports set both.
        const auto slider = [&] (juce::Component& panel, const char* id)
        {
            auto& sl = child<juce::Slider> (panel, id);
            s.add (juce::String (id) + "=" + juce::String (sl.getValue()) + "/" + juce::String (sl.getMaxValue()));
        };

        auto& left = content.getLeft();
        s.add ("ml=" + juce::String (LeftComponent::ml) + " nl=" + juce::String (LeftComponent::nl)
               + " measure=" + juce::String ((int) LeftComponent::mute48v) + " 48v=" + juce::String ((int) LeftComponent::en48v));
        for (auto* id : { "meter", "micGain", "signal" })
            slider (left, id);
        s.add (left.getTopLabel()->getText());

        auto& right = content.getRight();
        s.add ("master=" + juce::String (right.getMasterSliderValue()) + " source=" + juce::String (right.getAnalogComboValue())
               + " mute=" + juce::String ((int) RightComponent::mute) + " bypass=" + juce::String ((int) RightComponent::onoff));
        for (auto* id : { "leftMeter", "rightMeter" })
            slider (right, id);

        auto& system = content.getBottomSystem();
        s.add ("cs=" + juce::String (system.getComboCSValue()) + " sf=" + juce::String (system.getComboSFValue())
               + " sub=" + juce::String (system.getComboSubValue()) + " tap=" + juce::String (system.getComboFilterValue())
               + " mode=" + juce::String ((int) BottomSystemComponent::mymode) + " " + system.getLabelSL() + " " + system.getVersionText());

        auto& bands = content.getBottomPanel();
        for (int band = 1; band <= 4; ++band)
        {
            const auto n = juce::String (band);
            // toRawUTF8 points into id, which lives until the end of this iteration, so the
            // pointer stays valid while slider reads it.
            for (auto id : { "level" + n, "oddMeter" + n, "evenMeter" + n })
                slider (bands, id.toRawUTF8());
        }
        s.add ("levels=" + juce::String (BottomPanelComponent::level1) + "," + juce::String (BottomPanelComponent::level3)
               + "," + juce::String (BottomPanelComponent::level5) + "," + juce::String (BottomPanelComponent::level7)
               + " mutes=" + juce::String ((int) BottomPanelComponent::m1mute) + juce::String ((int) BottomPanelComponent::m2mute)
               + juce::String ((int) BottomPanelComponent::m3mute) + juce::String ((int) BottomPanelComponent::m4mute)
               + " freqs=" + juce::String (BottomPanelComponent::freq1) + "," + juce::String (BottomPanelComponent::freq2)
               + "," + juce::String (BottomPanelComponent::freq3));

        auto& save = content.getBottomSave();
        for (int p = 0; p < 6; ++p)
            s.add (juce::String (save.getKnob ((BottomSaveComponent::Parameter) p).getValue()));
        s.add ("band=" + juce::String ((int) BottomSaveComponent::lmtNum) + " off=" + juce::String ((int) BottomSaveComponent::lmtBypass)
               + " " + save.getOnOffButton().getButtonText());

        for (int k = 1; k <= 4; ++k)
            s.add (content.getTop().getUnitLabel (k).getText());

        s.add ("display=" + juce::String (FrequencyResponseAndCrossoverComponent::mydisplayMode) + ","
               + juce::String (FrequencyResponseAndCrossoverComponent::mydisplayModeAll));
        auto& view = content.getCenter().getResponseView();
        s.add ("markers=" + juce::String (view.getCurrentPosBlue()) + "," + juce::String (view.getCurrentPosGreen())
               + "," + juce::String (view.getCurrentPosRed()));
        auto& editor = content.getCenter().getCurveEditor();
        for (auto p : editor.getPointTopLefts())
            s.add ("point " + p.toString());
        s.add ("ends=" + editor.getP1().toString() + " " + editor.getP2().toString() + " from=" + juce::String (CurveComponent::currentPos)
               + " to=" + juce::String (CurveComponent::currentPosH));
        // Held values and hold counters, so a level report that slipped through changes the text.
        for (int k = 0; k < 20; ++k)
            s.add (juce::String (Receiver::recieve_va_old[k]));
        for (int k = 0; k < 10; ++k)
            s.add (juce::String (receiver.getHoldCounters()[k]));

        // Names and sizes of every cache file, so a report that wrote or grew a file is caught.
        for (const auto& f : CacheFiles::getCacheDirectory().findChildFiles (juce::File::findFiles, false))
            s.add (f.getFileName() + ":" + juce::String (f.getSize()));

        return s.joinIntoString ("\n").toStdString();
    }
}

TEST_F (ReceiverReports, MalformedReportsChangeNothing)
{
    MainContentComponent content;
    pump (100);
    // The loopback unit is created after the window has settled. The pumps and the drain leave it
    // with no commands before the first case.
    LoopbackUnit unit;
    pump (100);
    unit.commands();

    auto& receiver = content.getReceiver();
    const std::string other = "10.0.0.9";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full-scale levels, so any level report that got through would lift the held values and
    // change the fingerprint.
    std::vector<Arg> twentyLevels (20, Arg { 16777216.0f });
    // Appends a tail to the twenty levels, so a case can vary only the address or a single entry.
    auto va = [&] (std::vector<Arg> tail) { auto a = twentyLevels; a.insert (a.end(), tail.begin(), tail.end()); return a; };
    // One level short but with a proper address, so only the count is wrong.
    std::vector<Arg> nineteenLevels (19, Arg { 16777216.0f });
    nineteenLevels.push_back (std::string (selected));

    struct Case { const char* name; std::vector<std::uint8_t> m; };
    // Each case breaks one rule. The code letters are missing, of the wrong type, lower-case or
    // unknown. Or an argument is missing, extra or of the wrong type, or a value is NaN. Or the
    // address is not exactly the selected unit's.
    const Case cases[] = {
        { "no arguments", datagram ({}) },
        { "one code letter", datagram ({ 'O' }) },
        { "code letters as floats", datagram ({ 79.0f, 75.0f }) },
        { "code letters as a string", datagram ({ std::string ("OK") }) },
        { "a blob after the first argument", datagram ({ 'S', words ({ 17 }) }) },
        { "unknown code", report ("ZZ", { 1, 2.0f, std::string (selected) }) },
        { "lower-case letters", report ("ok") },
        { "SC without arguments", report ("SC") },
        { "SC with one argument", report ("SC", { 2 }) },
        { "SC with floats", report ("SC", { 2.0f, 5.0f }) },
        { "OT cut short", report ("OT", { 100.0f, 1000.0f, 5000.0f, -20.0f, 1, 1, 5, 34, 400 }) },
        { "OT with integer frequencies", report ("OT", { 100, 1000, 5000, -20.0f, 1, 1, 5, 34, 400, 600 }) },
        { "IL without a level", report ("IL") },
        { "IL with an integer", report ("IL", { -30 }) },
        { "IL with a level that is not a number", report ("IL", { nan }) },
        { "VA with 19 levels", report ("VA", nineteenLevels) },
        { "VA without address", report ("VA", twentyLevels) },
        { "VA with an integer address", report ("VA", va ({ 1 })) },
        { "VA for another unit", report ("VA", va ({ other })) },
        { "VA with an integer level", report ("VA", [&] { auto a = va ({ std::string (selected) }); a[4] = 7; return a; }()) },
        { "GN without address", report ("GN", { -12.0f }) },
        { "GN for another unit", report ("GN", { -12.0f, other }) },
        { "GN with an integer gain", report ("GN", { -12, std::string (selected) }) },
        { "GN with a gain that is not a number", report ("GN", { nan, std::string (selected) }) },
        { "AA for another unit", report ("AA", { 1, other }) },
        { "AA with the address first", report ("AA", { std::string (selected), 1 }) },
        { "BP for another unit", report ("BP", { 0, other }) },
        { "BP without address", report ("BP", { 0 }) },
        { "MT without address", report ("MT", { 1 }) },
        { "MT for another unit", report ("MT", { 1, other }) },
        { "CS for another unit", report ("CS", { 5, other }) },
        { "CS with an empty address", report ("CS", { 5, std::string() }) },
        { "48 with a float", report ("48", { 1.0f }) },
        { "48 without a state", report ("48") },
        { "VR with a number", report ("VR", { 7 }) },
        { "UN with a number", report ("UN", { 7 }) },
        { "LV with only a band", report ("LV", { 3 }) },
        { "LV with a float band", report ("LV", { 3.0f, -6.0f }) },
        { "LV with a level that is not a number", report ("LV", { 3, nan }) },
        { "MN without a number", report ("MN") },
        { "MN with a float", report ("MN", { 13.0f }) },
    };

    // Reset here so the check after the loop shows that none of these reports signalled it.
    waitAbleEvent.reset();
    const auto before = fingerprint (content, receiver);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        receive (receiver, c.m);
        // Pumped so anything a report queued would reach the panels before the fingerprint is
        // taken.
        pump (20);
        EXPECT_EQ (fingerprint (content, receiver), before);
        // No report may make the window send a command.
        EXPECT_TRUE (unit.commands().empty());
    }

    EXPECT_FALSE (waitAbleEvent.wait (0));

    // The same through the report port, with datagrams that are no OSC at all.
    const std::vector<std::uint8_t> garbage[] = {
        { 1, 2, 3 },
        { '/', 'j', 'u', 'c', 'e', '/', 'r', 'o', 't', 'a', 'r', 'y', 'k', 'n', 'o', 'b', 0, 0, 0, 0, ',', 'i', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 'G' },
        datagram ({ 'G', 'N', -12.0f, other }),
        datagram ({ 'V', 'A' }),
    };
    // These go through a real socket to the report port, so the bytes take the same path a unit's
    // datagrams take.
    for (const auto& g : garbage)
        ASSERT_TRUE (sendUdp ("127.0.0.1", Receiver::reportPort, g.data(), g.size()));
    // Pumped longer than in the loop to give the socket's delivery time to finish.
    pump (200);
    EXPECT_EQ (fingerprint (content, receiver), before);
    EXPECT_TRUE (unit.commands().empty());
}

//==============================================================================
TEST_F (ReceiverReports, DataStreamThroughTheReportPort)
{
    // The blobs have distinct sizes and fills, so each file's length and content show which pieces
    // were written.
    Blob kilobyte (1024), twelve (12), fiftySix (56), hundred (100), amplitude (32768, 0x5a);
    for (size_t i = 0; i < kilobyte.size(); ++i) kilobyte[i] = (char) i;
    for (size_t i = 0; i < twelve.size(); ++i)   twelve[i] = (char) (200 + i);
    for (size_t i = 0; i < fiftySix.size(); ++i) fiftySix[i] = (char) (i + 1);
    for (size_t i = 0; i < hundred.size(); ++i)  hundred[i] = (char) (99 - i);
    // The first 32 bytes of fiftySix, for the case whose block must hold only that blob.
    const Blob thirtyTwo (fiftySix.begin(), fiftySix.begin() + 32);

    // 1400 values of four bytes each, 5600 bytes in all.
    Blob spectrumValues (5600);
    for (size_t i = 0; i < spectrumValues.size(); ++i) spectrumValues[i] = (char) (i * 7);

    const auto concat = [] (std::initializer_list<Blob> parts)
    {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    };

    // A file the case expects: the bytes it must hold, or nullopt where it must not exist.
    struct File { juce::String path; std::optional<std::vector<std::uint8_t>> bytes; };
    struct Case
    {
        const char* name;
        std::vector<std::vector<Arg>> messages;
        std::vector<File> files;
    };

    // Spectrum number 3 with 1400 values, sent as the header, then five pieces of 1024 bytes and
    // one of 480, then the closing word.
    std::vector<std::vector<Arg>> spectrumBlock { { words ({ 170, 3, 1400 }) } };
    for (size_t at = 0; at < spectrumValues.size(); at += 1024)
        spectrumBlock.push_back ({ Blob (spectrumValues.begin() + (long) at,
                                         spectrumValues.begin() + (long) std::min (at + 1024, spectrumValues.size())) });
    spectrumBlock.push_back ({ words ({ 187 }) });

    // In the first case the kilobyte after the closing word is dropped, so the file holds 1036
    // bytes. In the third case a one-word blob inside a block is taken as a word that opens
    // nothing and is not written. A start word during a block discards that block, so the cross
    // file never appears.
    const Case cases[] = {
        { "a block in pieces of 1024 and 12 bytes",
          { { words ({ 119 }) }, { kilobyte }, { twelve }, { words ({ 85 }) }, { kilobyte } },
          { { CacheFiles::path (CacheFiles::psdL), concat ({ kilobyte, twelve }) } } },
        { "a closing word with no file open",
          { { words ({ 85 }) }, { kilobyte } },
          { { CacheFiles::path (CacheFiles::reg), std::nullopt } } },
        { "a word that opens nothing is not data",
          { { words ({ 153 }) }, { words ({ 5 }) }, { thirtyTwo }, { words ({ 187 }) } },
          { { CacheFiles::path (CacheFiles::lmt), concat ({ thirtyTwo }) } } },
        { "a spectrum block of 1400 values",
          spectrumBlock,
          { { CacheFiles::spectrumPath (3), concat ({ words ({ 3, 1400 }), spectrumValues }) } } },
        { "a start word while a block is in progress discards that block",
          { { words ({ 34 }) }, { hundred }, { words ({ 17 }) }, { fiftySix }, { words ({ 85 }) } },
          { { CacheFiles::path (CacheFiles::cross), std::nullopt },
            { CacheFiles::path (CacheFiles::reg), concat ({ fiftySix }) } } },
        { "a blob behind code letters is no data",
          { { words ({ 102 }) }, { twelve }, { 'Z', 'Z', hundred }, { words ({ 85 }) } },
          { { CacheFiles::path (CacheFiles::despoint), concat ({ twelve }) } } },
        { "every start word",
          { { words ({ 51 }) }, { amplitude }, { words ({ 85 }) }, { words ({ 102 }) }, { fiftySix }, { words ({ 85 }) },
            { words ({ 119 }) }, { hundred }, { words ({ 85 }) }, { words ({ 136 }) }, { kilobyte }, { words ({ 85 }) } },
          { { CacheFiles::path (CacheFiles::amplitude), concat ({ amplitude }) },
            { CacheFiles::path (CacheFiles::despoint), concat ({ fiftySix }) },
            { CacheFiles::path (CacheFiles::psdL), concat ({ hundred }) },
            { CacheFiles::path (CacheFiles::psdR), concat ({ kilobyte }) } } },
    };

    Receiver receiver;
    // The report socket must be bound; otherwise every datagram below would be lost and the file
    // checks would fail for that reason alone.
    ASSERT_TRUE (receiver.isBound());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Emptied per case, so a nullopt check means that this case wrote nothing.
        CacheFiles::getCacheDirectory().deleteRecursively();
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());

        for (const auto& m : c.messages)
        {
            const auto d = datagram (m);
            // Each message goes out as its own UDP datagram, in list order.
            ASSERT_TRUE (sendUdp ("127.0.0.1", Receiver::reportPort, d.data(), d.size()));
        }
        // Delivery is asynchronous; the pump gives the receiver time to handle every datagram.
        pump (200);
        // Every case ends on a closing word or with no block open, so no file may stay open
        // afterwards.
        EXPECT_FALSE (receiver.getDataStream().isFileOpen());

        for (const auto& f : c.files)
        {
            SCOPED_TRACE (f.path);
            // existsAsFile must match has_value: a file the case expects to be absent must not
            // exist at all.
            EXPECT_EQ (juce::File (f.path).existsAsFile(), f.bytes.has_value());
            if (f.bytes)
                EXPECT_EQ (fileBytes (f.path), *f.bytes);
        }
    }
}

//==============================================================================
TEST_F (ReceiverReports, PointRecordRebuildsTheCurveEditor)
{
    // A point record: the count n, the two marker positions x and y, then n X values followed by n
    // Y values.
    struct Record { std::int32_t n; float x, y; std::vector<float> X, Y; };
    using TopLefts = std::vector<juce::Point<int>>;
    struct Expected { TopLefts points; int p1y, p2y; float from, to; };

    const auto encode = [] (const Record& r)
    {
        // Words follow the record order: n, x, y, every X, then every Y, with floats stored by bit
        // pattern.
        std::vector<std::uint32_t> w { (std::uint32_t) r.n, CacheFiles::floatAsWord (r.x), CacheFiles::floatAsWord (r.y) };
        for (auto v : r.X) w.push_back (CacheFiles::floatAsWord (v));
        for (auto v : r.Y) w.push_back (CacheFiles::floatAsWord (v));
        return w;
    };

    struct Case { const char* name; std::optional<Record> record; std::optional<Expected> expected; };

    // The editor's start state after layout, which an ignored record keeps.
    const Expected start { { { 294, 106 }, { 494, 106 } }, 112, 112, 13.0f, 688.0f };

    // The first and last X/Y pairs set the end points, and only their Y is checked. Pairs in
    // between become points: each is truncated, and its top-left lands 6 to the left of and above
    // it, so 150.7, 80.9 gives (144, 74). x and y become currentPos and currentPosH. A record with
    // n below 0 or above 64, or with fewer values than n, leaves the start state.
    const Case cases[] = {
        { "n = 2: the end points and markers only",
          Record { 2, 20.0f, 600.0f, { 1, 24000 }, { 100, 130 } },
          Expected { {}, 100, 130, 20.0f, 600.0f } },
        { "the Compute curve comes back as it was sent",
          Record { 4, 20.0f, 688.0f, { 1, 300, 500, 24000 }, { 112, 112, 112, 112 } },
          Expected { { { 294, 106 }, { 494, 106 } }, 112, 112, 20.0f, 688.0f } },
        { "positions are truncated toward zero",
          Record { 5, 40.5f, 650.25f, { 1, 150.7f, 300.2f, 450.9f, 24000 }, { 90.5f, 80.9f, 120.1f, 140.6f, 95.2f } },
          Expected { { { 144, 74 }, { 294, 114 }, { 444, 134 } }, 90, 95, 40.5f, 650.25f } },
        { "n = 0 only removes the points",
          Record { 0, 99.0f, 99.0f, {}, {} },
          Expected { {}, 112, 112, 13.0f, 688.0f } },
        { "a record shorter than its n did not arrive whole and is not read",
          Record { 3, 30.0f, 500.0f, { 1, 200 }, {} }, std::nullopt },
        { "n < 0 is ignored", Record { -1, 50.0f, 60.0f, { 1, 2 }, { 3, 4 } }, std::nullopt },
        { "n > 64 is ignored", Record { 65, 50.0f, 60.0f, {}, {} }, std::nullopt },
        { "no block", std::nullopt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CacheFiles::getCacheDirectory().deleteRecursively();
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        Receiver receiver;
        CenterComponent center;
        // The start state checked below depends on this size.
        center.setSize (723, 358);
        WindowPanels windowPanels (nullptr, nullptr, nullptr, &center, nullptr, nullptr, nullptr);
        receiver.setPanels (&windowPanels);
        auto& editor = center.getCurveEditor();
        ASSERT_EQ (editor.getPointTopLefts(), start.points);

        if (c.record)
        {
            // "RK" reads the point record with the settings the unit sends beside it.
            receiveBlock (receiver, DataStream::regWord, std::vector<std::uint32_t> ((std::size_t) CacheFiles::regWords, 0));
            receiveBlock (receiver, DataStream::despointWord, encode (*c.record));
        }

        // With no block, as in the last case, RK must leave the editor as laid out.
        receive (receiver, report ("RK"));
        pump();

        // Cases that expect no change fall back to the start state.
        const auto& e = c.expected ? *c.expected : start;
        EXPECT_EQ (editor.getPointTopLefts(), e.points);
        EXPECT_EQ (editor.getNumPoints(), (int) e.points.size());
        EXPECT_EQ (editor.getP1().y, e.p1y);
        EXPECT_EQ (editor.getP2().y, e.p2y);
        // The left end's x stays fixed whatever the record holds.
        EXPECT_EQ (editor.getP1().x, 5);
        EXPECT_EQ (CurveComponent::currentPos, e.from);
        EXPECT_EQ (CurveComponent::currentPosH, e.to);
        // Each rebuilt point must be a child of the editor.
        for (int i = 0; i < editor.getNumPoints(); ++i)
            EXPECT_EQ (editor.getPoint (i)->getParentComponent(), &editor);
    }
}

TEST_F (ReceiverReports, OutputReportSetsCrossoversClockFilterAndMarkers)
{
    Receiver receiver;
    LeftComponent left;
    BottomPanelComponent bands;
    BottomSystemComponent system;
    CenterComponent center;
    WindowPanels windowPanels (&left, &bands, nullptr, &center, &system, nullptr, nullptr);
    receiver.setPanels (&windowPanels);
    pump();
    auto& view = center.getResponseView();

    // What OT sets: the three crossover frequencies, the signal level, the clock label and source,
    // the filter tap and the three marker positions.
    struct Expected { int f1, f2, f3; double nl; const char* label; int cs, tap; int blue, green, red; };
    struct Case { const char* name; std::vector<Arg> args; Expected e; };

    // The arguments are three float frequencies, the signal level, source and rate as integers,
    // the filter tap, then the blue, green and red markers. Frequencies are truncated toward zero,
    // so -50.7 becomes -50. The cases run in order on one receiver, so the NaN and 3.0e10
    // frequencies keep the previous case's 70 and 800. The unknown source likewise keeps the
    // earlier 192k and clock source 6.
    const Case cases[] = {
        { "master clock at 96k",
          { 80.9f, 500.2f, 4000.99f, -20.0f, 1, 2, 3, 50, 300, 600 },
          { 80, 500, 4000, -20.0, "96k", 2, 3, 50, 300, 600 } },
        { "AES takes clock source 5",
          { 100.0f, 1000.0f, 8000.0f, -30.0f, 2, 4, 5, 40, 350, 650 },
          { 100, 1000, 8000, -30.0, "44.1k", 5, 5, 40, 350, 650 } },
        { "word clock takes 6, 192k",
          { 60.0f, 900.0f, 5000.0f, -10.0f, 3, 3, 1, 34, 400, 600 },
          { 60, 900, 5000, -10.0, "192k", 6, 1, 34, 400, 600 } },
        { "unknown source and rate change neither",
          { 70.0f, 800.0f, 6000.0f, -15.0f, 9, 9, 2, 36, 410, 610 },
          { 70, 800, 6000, -15.0, "192k", 6, 2, 36, 410, 610 } },
        { "frequencies that are no numbers are left alone",
          { std::numeric_limits<float>::quiet_NaN(), 3.0e10f, -50.7f, -12.0f, 1, 1, 4, 35, 420, 620 },
          { 70, 800, -50, -12.0, "48k", 1, 4, 35, 420, 620 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // OT needs all ten arguments, with float frequencies, as the malformed test checks.
        receive (receiver, report ("OT", c.args));
        pump();
        EXPECT_EQ (BottomPanelComponent::getFreq1(), c.e.f1);
        EXPECT_EQ (BottomPanelComponent::getFreq2(), c.e.f2);
        EXPECT_EQ (BottomPanelComponent::getFreq3(), c.e.f3);
        EXPECT_EQ (child<juce::Slider> (left, "signal").getValue(), c.e.nl);
        EXPECT_EQ (system.getLabelSL(), c.e.label);
        EXPECT_EQ (system.getComboCSValue(), c.e.cs);
        EXPECT_EQ (system.getComboFilterValue(), c.e.tap);
        EXPECT_EQ (view.getCurrentPosBlue(), c.e.blue);
        EXPECT_EQ (view.getCurrentPosGreen(), c.e.green);
        EXPECT_EQ (view.getCurrentPosRed(), c.e.red);
    }
}
