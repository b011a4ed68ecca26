/*
 * Exercises BottomPanelComponent, the panel of four output bands, against a LoopbackUnit that
 * records the text commands the panel sends. Level sliders and mute buttons are checked both as a
 * user drives them and through the panel's setters. The crossover labels are checked through
 * typing and parseCrossoverFrequency, the meters through setLeftVerticalSlierValue, and the
 * drawing through pixel samples of a snapshot. The panel keeps its values in static members shared
 * by every instance, so tests read them through the static getters, and the construction test
 * shows that a new panel resets them.
 */
#include <gtest/gtest.h>

#include "panels/BottomPanelComponent.h"
#include "support/PanelTestSupport.h"

#include <functional>
#include <limits>

using namespace PanelTest;

namespace
{
    using Strings = std::vector<std::string>;

    // The fill a mute button takes when its band is muted; the unmuted fill is green, so the tests
    // compare against both.
    const juce::Colour red { 0xFF851001 };

    // Child component ids are a kind followed by the band number, e.g. id ("level", 2) gives
    // "level2" and id ("oddMeter", 4) gives "oddMeter4"; child<> finds sliders, mute buttons and
    // meters by them.
    juce::String id (const char* kind, int band) { return kind + juce::String (band); }

    // Typing into a crossover label as a user does: open its editor, type, press return.
    void type (juce::Label& label, const juce::String& text)
    {
        // The editor exists only between showEditor and hideEditor; if it is missing, the ASSERT
        // ends just this helper, and the test goes on with the failure recorded.
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        // false sends no change message while the text is set; hideEditor (false) keeps the
        // editor's text rather than discarding it, so the label takes the text and the panel sees
        // it once, as on return.
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);
    }

    class OutputBandsPanel : public ::testing::Test
    {
    protected:
        // Every test lays out and draws text with the app's typeface, so the rendering test's
        // pixels don't depend on the system font.
        void SetUp() override { useAppTypeface(); }
    };
}

// The statics hold the last panel's values until a new BottomPanelComponent is built; construction
// puts back the defaults (levels 0, mutes off, freq1 50, freq2 and freq3 500) without sending a
// command for any of them.
TEST_F (OutputBandsPanel, ConstructionResetsTheStaticsAndSendsNothing)
{
    // Values away from the defaults, so a reset shows: freq1 is set to 3 and must read 50 after
    // construction.
    BottomPanelComponent::level3 = 7.0f;
    BottomPanelComponent::m2mute = true;
    BottomPanelComponent::freq1 = 3;

    // The unit exists before the panel, so a command sent during construction would be caught.
    LoopbackUnit unit;
    BottomPanelComponent bands;
    pump();
    EXPECT_EQ (unit.commands(), Strings {});

    EXPECT_EQ (BottomPanelComponent::getSliderValueLevel1(), 0.0f);
    EXPECT_EQ (BottomPanelComponent::getSliderValueLevel3(), 0.0f);
    EXPECT_EQ (BottomPanelComponent::getSliderValueLevel5(), 0.0f);
    EXPECT_EQ (BottomPanelComponent::getSliderValueLevel7(), 0.0f);
    EXPECT_FALSE (BottomPanelComponent::getM2Mute());
    EXPECT_EQ (BottomPanelComponent::getFreq1(), 50);
    EXPECT_EQ (BottomPanelComponent::getFreq2(), 500);
    EXPECT_EQ (BottomPanelComponent::getFreq3(), 500);
    // Band 3's button carries the label of outputs 5 and 6 and starts grey, while the mute buttons
    // start green.
    EXPECT_EQ (child<CustomButton> (bands, "output3").getButtonText(), "OUTPUT 5-6");
    EXPECT_EQ (child<CustomButton> (bands, "output3").getFillColour(), juce::Colours::grey);
    EXPECT_EQ (child<CustomButton> (bands, "mute1").getFillColour(), juce::Colours::green);
    EXPECT_TRUE (bands.getFreqLabel2()->isEditableOnSingleClick());
}

// Each step of runSteps names itself, acts, lists the exact commands the unit must have received
// from that action, and may check the state after it.
TEST_F (OutputBandsPanel, UserActionsSendTheirCommands)
{
    LoopbackUnit unit;
    BottomPanelComponent bands;
    // The same size as the rendering test, so the children are laid out as they are there.
    bands.setSize (339, 298);
    pump();

    // Band n's level slider; the commands number the bands' levels 1, 3, 5 and 7, so band 2 sends
    // "LV 3" and band 4 sends "LV 7".
    auto slider = [&bands] (int band) -> juce::Slider& { return child<juce::Slider> (bands, id ("level", band)); };
    auto mute = [&bands] (int band) -> CustomButton& { return child<CustomButton> (bands, id ("mute", band)); };
    // Returns the action that moves a slider through each value in turn with synchronous
    // notifications, as a drag passes several positions.
    auto drag = [] (juce::Slider& s, std::initializer_list<double> values)
    {
        // The slider is held by reference, so the closure may run only while the panel lives; the
        // values are copied into it.
        return [&s, values] { for (auto v : values) s.setValue (v, juce::sendNotificationSync); };
    };

    // Worked through the band 1 drag: -1 and -2 each send, the repeated -2 sends nothing, and -1.4
    // shows and sends as -1, so three commands arrive and the stored level is -1. Typed crossover
    // frequencies send nothing and are parsed by their leading digits: "abc" gives 0, "12abc"
    // gives 12, and a number beyond an int stops at its largest value. Clicking a band's output
    // button sends nothing either.
    runSteps (unit, {
        { "band 2 level", drag (slider (2), { -3 }), { "LV 3 -3" },
          [] { EXPECT_EQ (BottomPanelComponent::getSliderValueLevel3(), -3.0f); } },
        { "band 1 dragged", drag (slider (1), { -1, -2, -2, -1.4 }), { "LV 1 -1", "LV 1 -2", "LV 1 -1" },
          [] { EXPECT_EQ (BottomPanelComponent::getSliderValueLevel1(), -1.0f); } },
        { "band 4 dragged back to its start", drag (slider (4), { 3, 0 }), { "LV 7 3", "LV 7 0" } },
        { "band 3 to the top", drag (slider (3), { 15 }), { "LV 5 15" } },
        { "band 1 muted", [&] { mute (1).triggerClick(); }, { "MT 1 1" },
          [&] {
              // After one click, the static, the button's toggle flag and its fill agree on muted;
              // a second click turns all three back.
              EXPECT_TRUE (BottomPanelComponent::getM1Mute());
              EXPECT_TRUE (mute (1).getToggleFlag());
              EXPECT_EQ (mute (1).getFillColour(), red);
          } },
        { "band 1 unmuted", [&] { mute (1).triggerClick(); }, { "MT 1 0" },
          [&] {
              EXPECT_FALSE (BottomPanelComponent::getM1Mute());
              EXPECT_EQ (mute (1).getFillColour(), juce::Colours::green);
          } },
        { "band 4 muted", [&] { mute (4).triggerClick(); }, { "MT 4 1" },
          [] { EXPECT_TRUE (BottomPanelComponent::getM4Mute()); } },
        { "band button clicked", [&] { child<CustomButton> (bands, "output2").triggerClick(); }, {} },
        { "freq1 typed", [&] { type (*bands.getFreqLabel1(), "120"); }, {},
          [] { EXPECT_EQ (BottomPanelComponent::getFreq1(), 120); } },
        { "freq2 typed without digits", [&] { type (*bands.getFreqLabel2(), "abc"); }, {},
          [] { EXPECT_EQ (BottomPanelComponent::getFreq2(), 0); } },
        { "freq3 typed with leading digits", [&] { type (*bands.getFreqLabel3(), "12abc"); }, {},
          [] { EXPECT_EQ (BottomPanelComponent::getFreq3(), 12); } },
        { "freq1 typed far out of range", [&] { type (*bands.getFreqLabel1(), "99999999999"); }, {},
          [] { EXPECT_EQ (BottomPanelComponent::getFreq1(), std::numeric_limits<int>::max()); } },
    });
}

// No range is enforced, but a number longer than an int holds stops at the
// int's limit instead of wrapping around into some other frequency.
TEST (CrossoverText, LeadingDigitsAndNothingElse)
{
    // Each text is read as optional leading spaces, an optional sign and the digits that follow,
    // stopping at the first other character: "6380.5" gives 6380, "1e3" gives 1, "+20" gives 20,
    // and "- 5" gives 0 because a space after the sign ends the number. Values past either end of
    // int stop at INT_MAX or INT_MIN, so "4294967396" does not wrap around to 100.
    const std::pair<const char*, int> cases[] = {
        { "850", 850 },
        { "abc", 0 },
        { "", 0 },
        { "12abc", 12 },
        { "6380.5", 6380 },
        { "1e3", 1 },
        { "  75", 75 },
        { "-50", -50 },
        { "+20", 20 },
        { "- 5", 0 },
        { "30000", 30000 },
        { "2147483647", std::numeric_limits<int>::max() },
        { "4294967396", std::numeric_limits<int>::max() },
        { "99999999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999", std::numeric_limits<int>::min() },
    };
    // The text is printed in quotes on a failure, so the empty and space-led cases stay visible.
    for (auto [text, value] : cases)
        EXPECT_EQ (parseCrossoverFrequency (text), value) << '"' << text << '"';
}

// Each step checks that a setter's value is shown by its control and sent as the same command a
// user's change sends.
TEST_F (OutputBandsPanel, SettersShowAndSend)
{
    LoopbackUnit unit;
    BottomPanelComponent bands;
    bands.setSize (339, 298);
    pump();

    auto slider = [&bands] (int band) -> juce::Slider& { return child<juce::Slider> (bands, id ("level", band)); };

    // The steps show the level range: 40 is shown and sent as 15, and -100 as -45. A setter given
    // the value already shown (-3 after -3.4 was shown as -3) sends nothing. Mute setters resend
    // even an unchanged state. Frequency setters change the label text and the static without
    // sending.
    runSteps (unit, {
        { "band 2 level between steps", [&] {
              // -3.4 is shown as -3, and the command carries the shown value rather than the one
              // passed.
              bands.setSliderValueLevel3 (-3.4f);
              EXPECT_EQ (unit.commands(), Strings {}) << "sent only after the call returns";
          },
          { "LV 3 -3" }, [&] { EXPECT_EQ (slider (2).getValue(), -3.0); } },
        { "band 2 level unchanged", [&] { bands.setSliderValueLevel3 (-3); }, {} },
        { "band 2 level above the range", [&] { bands.setSliderValueLevel3 (40); }, { "LV 3 15" },
          [] { EXPECT_EQ (BottomPanelComponent::getSliderValueLevel3(), 15.0f); } },
        { "band 1 level below the range", [&] { bands.setSliderValueLevel1 (-100); }, { "LV 1 -45" } },
        { "bands 3 and 4", [&] { bands.setSliderValueLevel5 (-6); bands.setSliderValueLevel7 (2); }, { "LV 5 -6", "LV 7 2" } },
        { "band 2 muted", [&] { bands.setM2Mute (true); }, { "MT 2 1" },
          [&] { EXPECT_EQ (child<CustomButton> (bands, "mute2").getFillColour(), red); } },
        { "band 2 muted again sends again", [&] { bands.setM2Mute (true); }, { "MT 2 1" },
          [&] {
              // Setting a mute that is already on leaves the button's fill, its flag and the
              // static as they were, while the command goes out again.
              EXPECT_EQ (child<CustomButton> (bands, "mute2").getFillColour(), red);
              EXPECT_TRUE (child<CustomButton> (bands, "mute2").getToggleFlag());
              EXPECT_TRUE (BottomPanelComponent::getM2Mute());
          } },
        { "all mutes", [&] { bands.setM1Mute (true); bands.setM2Mute (false); bands.setM3Mute (true); bands.setM4Mute (false); },
          { "MT 1 1", "MT 2 0", "MT 3 1", "MT 4 0" },
          [] {
              // Band 4's mute is set off but not read back here; only the expected commands cover
              // it.
              EXPECT_TRUE (BottomPanelComponent::getM1Mute());
              EXPECT_FALSE (BottomPanelComponent::getM2Mute());
              EXPECT_TRUE (BottomPanelComponent::getM3Mute());
          } },
        { "freq1", [&] { bands.setFreq1 (80); }, {},
          [&] { EXPECT_EQ (bands.getFreqLabel1()->getText(), "80"); EXPECT_EQ (BottomPanelComponent::getFreq1(), 80); } },
        { "freq3", [&] { bands.setFreq3 (6380); }, {},
          [&] { EXPECT_EQ (bands.getFreqLabel3()->getText(), "6380"); EXPECT_EQ (BottomPanelComponent::getFreq3(), 6380); } },
    });

    // The view hands its marker frequencies over through the label texts.
    bands.getFreqLabel2()->setText ("850", juce::sendNotificationSync);
    // Setting the label with a synchronous notification is enough for the static to follow, with
    // no editor involved.
    EXPECT_EQ (BottomPanelComponent::getFreq2(), 850);
}

// No unit is created: the meters only display values, and the test reads the sliders back.
TEST_F (OutputBandsPanel, MetersTakeLevelsAndPeaksPerChannel)
{
    BottomPanelComponent bands;
    auto meter = [&bands] (const char* kind, int band) -> juce::Slider& { return child<juce::Slider> (bands, id (kind, band)); };

    // Only band 2's odd channel changes between reports; the other channels keep distinct values,
    // so each meter's reading shows which argument it takes. Levels are the first eight arguments
    // and peaks the last eight, taken as channel pairs per band.
    auto send = [&bands] (float level3, float peak3)
    {
        // -75 lies under the meter's floor; it is the case the clamping check uses.
        float l[8] = { -1, -2, level3, -4, -5, -6, -7, -75 };
        float p[8] = { -11, -12, peak3, -14, -15, -16, -17, -18 };
        bands.setLeftVerticalSlierValue (l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7],
                                         p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    };

    send (-20, -10);
    EXPECT_EQ (meter ("oddMeter", 2).getValue(), -20.0);
    EXPECT_EQ (meter ("oddMeter", 2).getMaxValue(), 0.0) << "the meter held 0 before";
    EXPECT_EQ (meter ("oddMeter", 1).getValue(), -1.0);
    EXPECT_EQ (meter ("evenMeter", 1).getValue(), -2.0);
    EXPECT_EQ (meter ("evenMeter", 2).getValue(), -4.0);
    EXPECT_EQ (meter ("oddMeter", 4).getValue(), -7.0);
    EXPECT_EQ (meter ("evenMeter", 4).getValue(), -60.0) << "clamped to the meter's range";

    // After the first report, the upper value is still the 0 it started with; only after this
    // second report does it show the -10 both reports carried.
    send (-20, -10);
    EXPECT_EQ (meter ("oddMeter", 2).getValue(), -20.0);
    EXPECT_EQ (meter ("oddMeter", 2).getMaxValue(), -10.0);

    // A level above the peak that falls again with the next report is shown too.
    for (const float level : { -40.0f, -5.0f, -50.0f, -3.0f, -30.0f })
    {
        // The peak stays at -45 while the level moves above and below it; each level is shown as
        // sent, even -5 and -3, which are above the peak.
        send (level, -45);
        pump();
        // getValue returns a double, so the float level is widened for the exact comparison.
        EXPECT_EQ (meter ("oddMeter", 2).getValue(), (double) level);
    }
}

// Deactivating a band blocks its mute button: the click neither sends a command nor toggles the
// static.
TEST_F (OutputBandsPanel, AnInactiveBandTakesNoClicks)
{
    LoopbackUnit unit;
    BottomPanelComponent bands;
    pump();

    bands.setBandActive (1, false);
    child<CustomButton> (bands, "mute1").triggerClick();
    pump();
    EXPECT_EQ (unit.commands(), Strings {});
    EXPECT_FALSE (BottomPanelComponent::getM1Mute());

    // The single command after reactivating shows that the blocked click changed nothing: had it
    // toggled the band, this click would have sent "MT 1 0".
    bands.setBandActive (1, true);
    child<CustomButton> (bands, "mute1").triggerClick();
    pump();
    EXPECT_EQ (unit.commands(), Strings { "MT 1 1" });
}

// Pixels are sampled at fixed points of the 339 by 298 layout, so any change of size or position
// moves them.
TEST_F (OutputBandsPanel, RendersMetersMutesAndBands)
{
    BottomPanelComponent bands;
    bands.setSize (339, 298);
    pump();

    // Band 2: column from x = 84; odd meter at 89, even meter at 98, 8 x 203 from y = 49.
    bands.setLeftVerticalSlierValue (0, 0, -60, 0, 0, 0, 0, 0, 0, 0, -60, 0, 0, 0, 0, 0);
    // Band 2 is set active and muted and band 4 inactive, so the mute row and the band button row
    // each show both of their fills.
    bands.setM2Mute (true);
    bands.setBandActive (2, true);
    bands.setBandActive (4, false);
    // The snapshot renders the panel into the image read below, under the given name.
    const auto image = snapshot (bands, "output-bands-panel");

    // x 93 lies inside the odd meter's 8-pixel column that starts at 89; y 52, 100 and 240 fall in
    // the top, middle and bottom of its 203 pixels from y 49.
    EXPECT_TRUE (near (image.getPixelAt (93, 52), juce::Colour (0xFFC82506))) << "odd meter at -60: red zone";
    EXPECT_TRUE (near (image.getPixelAt (93, 100), juce::Colour (0xFFDE6A10))) << "odd meter at -60: orange zone";
    EXPECT_TRUE (near (image.getPixelAt (93, 240), juce::Colour (0xFF00882B))) << "odd meter at -60: green zone";
    // x 102 is inside the even meter's column from 98; with that meter at 0 dB, all three heights
    // read dark.
    for (int y : { 52, 100, 240 })
        EXPECT_LT (image.getPixelAt (102, y).getBrightness(), 0.3f) << "even meter at 0 dB covered, y " << y;

    // Row y 22 crosses the mute buttons; x 116 is in band 2's button and x 27 in band 1's.
    EXPECT_TRUE (near (image.getPixelAt (116, 22), red)) << "band 2 muted";
    EXPECT_TRUE (near (image.getPixelAt (27, 22), juce::Colours::green)) << "band 1 not muted";
    // Row y 263 crosses the band buttons; an inactive band's button is dark grey instead of green.
    EXPECT_TRUE (near (image.getPixelAt (92, 263), juce::Colours::green)) << "band 2 active";
    EXPECT_TRUE (near (image.getPixelAt (262, 263), juce::Colours::darkgrey)) << "band 4 inactive";
    // These two pixels are compared exactly with argb rather than within a tolerance with near.
    EXPECT_EQ (argb (image, 84, 33), 0xFF286BB3u) << "crossover marker under freq1";
    EXPECT_EQ (argb (image, 84, 150), 0xFF808080u) << "column border";
}
