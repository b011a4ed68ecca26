/*
 * Tests RightComponent, the master panel, as the user and the rest of the program drive it: source
 * box, master slider, bypass and mute buttons and two level meters. Each test builds the panel and
 * runs the message loop with pump, because the panel sends only once the loop runs. It then
 * compares the command text that reached a LoopbackUnit and each button's Face. The static
 * LeftComponent::mute48v marks measurement mode and is shared by all panels, so the fixture clears
 * it before and after every test. runSteps takes named steps, each with an action, the commands it
 * should send and an optional check.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/UserAlerts.h"
#include "panels/LeftComponent.h"
#include "panels/RightComponent.h"
#include "support/PanelTestSupport.h"

#include <functional>

using namespace PanelTest;

namespace
{
    using Strings = std::vector<std::string>;

    // The two face colours the panel is expected to use: red for MUTE on and for BYPASS, darkgreen
    // for MUTE off and for PROCESS. Faces are compared exactly, so a colour change in the panel
    // must be made here too.
    const juce::Colour red { 0xFF851001 };
    const juce::Colour darkgreen { 0xFF006400 };

    // A button's text and background colour, compared together so that a failing check shows both.
    struct Face
    {
        juce::String text;
        juce::Colour colour;
        bool operator== (const Face& o) const { return text == o.text && colour == o.colour; }
    };

    // gtest prints a Face with this when EXPECT_EQ fails; toDisplayString (true) includes the
    // alpha channel.
    std::ostream& operator<< (std::ostream& out, const Face& f)
    {
        return out << f.text << " " << f.colour.toDisplayString (true);
    }

    // Finds the TextButton by its component ID and reads its text and its buttonColourId colour,
    // which is the face the panel sets for mute and bypass.
    Face face (juce::Component& panel, const char* id)
    {
        auto& b = child<juce::TextButton> (panel, id);
        return { b.getButtonText(), b.findColour (juce::TextButton::buttonColourId) };
    }

    // Records the warnings instead of opening alert windows.
    struct WarningRecorder
    {
        // Each entry is "title: message", so a test can compare the whole line in one string.
        juce::StringArray shown;
        // The presenter ignores the icon and the callback, so no alert callback ever runs while a
        // recorder is alive.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& title, const juce::String& message, std::function<void()>)
                                                {
                                                    shown.add (title + ": " + message);
                                                } };
    };

    class MasterPanel : public ::testing::Test
    {
    protected:
        // The app typeface keeps rendered text the same for the snapshot test; measurement mode
        // starts off.
        void SetUp() override
        {
            useAppTypeface();
            LeftComponent::mute48v = false;
        }

        // BypassInMeasurementModeSendsThenWarns turns measurement mode on, and the static flag
        // would otherwise carry into the next test.
        void TearDown() override { LeftComponent::mute48v = false; }
    };
}

TEST_F (MasterPanel, StartsMutedAndProcessingAndSendsTheSourceOnce)
{
    // The unit is opened before the panel so that anything the panel sends at startup is caught:
    // nothing at construction, then "SE 0" once the loop has run.
    LoopbackUnit unit;
    RightComponent right;
    EXPECT_EQ (unit.commands(), Strings {});
    pump();
    EXPECT_EQ (unit.commands(), Strings { "SE 0" });

    EXPECT_TRUE (RightComponent::getMuteStatus());
    EXPECT_EQ (face (right, "mute"), (Face { "MUTE", red }));
    // Face and flag agree: processing, so the first click switches to bypass.
    EXPECT_FALSE (RightComponent::getByPassStatus());
    EXPECT_EQ (face (right, "bypass"), (Face { "PROCESS", darkgreen }));
    // Index 0 is the ANALOG source, which is the one "SE 0" selects.
    EXPECT_EQ (right.getAnalogComboValue(), 0);
    EXPECT_EQ (right.getMasterSliderValue(), 0.0f);
}

TEST_F (MasterPanel, UserActionsSendTheirCommands)
{
    LoopbackUnit unit;
    WarningRecorder warnings;
    RightComponent right;
    pump();
    unit.commands();

    auto& source = child<juce::ComboBox> (right, "source");
    auto& master = child<juce::Slider> (right, "master");
    // Returns an action rather than clicking at once, so each step can carry its own click to run
    // later.
    auto click = [&right] (const char* id) { return [&right, id] { child<juce::Button> (right, id).triggerClick(); }; };

    // Combo IDs 1 and 2 send SE 0 and SE 1. Choosing the source already shown sends nothing.
    // Bypass sends OP 0 and process sends OP 1. Unmuting sends MU 0.
    runSteps (unit, {
        { "AES/EBU chosen", [&] { source.setSelectedId (2, juce::sendNotificationSync); }, { "SE 1" },
          [&] { EXPECT_EQ (right.getAnalogComboValue(), 1); } },
        { "ANALOG chosen", [&] { source.setSelectedId (1, juce::sendNotificationSync); }, { "SE 0" } },
        { "ANALOG chosen again", [&] { source.setSelectedId (1, juce::sendNotificationSync); }, {} },
        { "master moved", [&] { master.setValue (-10.0, juce::sendNotificationSync); }, { "GA -10" } },
        { "master moved to the top", [&] { master.setValue (6.0, juce::sendNotificationSync); }, { "GA 6" } },
        { "bypass clicked", click ("bypass"), { "OP 0" },
          [&] { EXPECT_TRUE (RightComponent::getByPassStatus()); EXPECT_EQ (face (right, "bypass"), (Face { "BYPASS", red })); } },
        { "process clicked", click ("bypass"), { "OP 1" },
          [&] { EXPECT_FALSE (RightComponent::getByPassStatus()); EXPECT_EQ (face (right, "bypass"), (Face { "PROCESS", darkgreen })); } },
        { "MUTE clicked", click ("mute"), { "MU 0" },
          [&] { EXPECT_FALSE (RightComponent::getMuteStatus()); EXPECT_EQ (face (right, "mute"), (Face { "MUTE", darkgreen })); } },
        { "MUTE clicked again", click ("mute"), { "MU 1" },
          [&] { EXPECT_TRUE (RightComponent::getMuteStatus()); EXPECT_EQ (face (right, "mute"), (Face { "MUTE", red })); } },
    });

    EXPECT_TRUE (warnings.shown.isEmpty()) << "no warning outside measurement mode";
}

TEST_F (MasterPanel, BypassInMeasurementModeSendsThenWarns)
{
    LoopbackUnit unit;
    WarningRecorder warnings;
    RightComponent right;
    pump();
    unit.commands();

    // Measurement mode on: the bypass click still sends its command, and a warning is shown after
    // each of the two clicks.
    LeftComponent::mute48v = true;
    for (auto expected : { "OP 0", "OP 1" })
    {
        child<juce::Button> (right, "bypass").triggerClick();
        pump();
        EXPECT_EQ (unit.commands(), Strings { expected });
    }

    ASSERT_EQ (warnings.shown.size(), 2);
    // Only the first warning's text is checked; both clicks must add one.
    EXPECT_EQ (warnings.shown[0], "warning: please insure the system is \"Measure OFF\"");
}

TEST_F (MasterPanel, SettersShowAndSendAfterTheLoopRuns)
{
    LoopbackUnit unit;
    RightComponent right;
    pump();
    unit.commands();

    runSteps (unit, {
        { "master at its value", [&] { right.setMasterSliderValue (0); }, {} },
        { "master between steps", [&] {
              // The value is not sent inside the setter; the command appears only after runSteps
              // pumps the loop.
              right.setMasterSliderValue (2.6f);
              EXPECT_EQ (unit.commands(), Strings {}) << "sent only after the call returns";
          },
          { "GA 3" }, [&] { EXPECT_EQ (right.getMasterSliderValue(), 3.0f); } },
        { "master above the range", [&] { right.setMasterSliderValue (10); }, { "GA 6" },
          [&] { EXPECT_EQ (right.getMasterSliderValue(), 6.0f); } },
        { "AES/EBU", [&] { right.setAnalogComboValue (1); }, { "SE 1" } },
        { "AES/EBU again", [&] { right.setAnalogComboValue (1); }, {} },
        { "ANALOG", [&] { right.setAnalogComboValue (0); }, { "SE 0" } },
        { "a source that does not exist", [&] { right.setAnalogComboValue (5); }, {},
          [&] { EXPECT_EQ (right.getAnalogComboValue(), -1); } },
        { "setMuteStatus only shows", [&] { right.setMuteStatus (false); }, {},
          [&] { EXPECT_FALSE (RightComponent::getMuteStatus()); EXPECT_EQ (face (right, "mute"), (Face { "MUTE", darkgreen })); } },
        { "setMuteStatus1 also sends", [&] { right.setMuteStatus1 (true); }, { "MU 1" },
          [&] { EXPECT_TRUE (RightComponent::getMuteStatus()); EXPECT_EQ (face (right, "mute"), (Face { "MUTE", red })); } },
        { "setMuteStatus1 off", [&] { right.setMuteStatus1 (false); }, { "MU 0" } },
        { "the unit reports processing", [&] { right.setByPassStatus_1 (true); }, {},
          [&] { EXPECT_FALSE (RightComponent::getByPassStatus()); EXPECT_EQ (face (right, "bypass"), (Face { "PROCESS", darkgreen })); } },
        { "the unit reports bypass", [&] { right.setByPassStatus_1 (false); }, {},
          [&] { EXPECT_TRUE (RightComponent::getByPassStatus()); EXPECT_EQ (face (right, "bypass"), (Face { "BYPASS", red })); } },
        { "a file sets bypass", [&] { right.setByPassStatus (true); }, { "OP 0" },
          [&] { EXPECT_EQ (face (right, "bypass"), (Face { "BYPASS", red })); } },
        { "a file sets process", [&] { right.setByPassStatus (false); }, { "OP 1" },
          [&] { EXPECT_FALSE (RightComponent::getByPassStatus()); EXPECT_EQ (face (right, "bypass"), (Face { "PROCESS", darkgreen })); } },
        { "meters", [&] { right.setLevelSliderValue (-12, -60, 0, -30); }, {},
          [&] {
              // The first two arguments of setLevelSliderValue set the left and right meter
              // values; the other two are checked in the next test.
              EXPECT_EQ (child<juce::Slider> (right, "leftMeter").getValue(), -12.0);
              EXPECT_EQ (child<juce::Slider> (right, "rightMeter").getValue(), -60.0);
          } },
    });
}

TEST_F (MasterPanel, MetersKeepTheirMaximumAtOrAboveTheValueTheyHeld)
{
    RightComponent right;
    auto& leftMeter = child<juce::Slider> (right, "leftMeter");

    // -75 is below the meter range and shows as -60. The left meter's maximum stays 0, the value
    // held before this call.
    right.setLevelSliderValue (-20, -75, -10, -10);
    EXPECT_EQ (leftMeter.getValue(), -20.0);
    EXPECT_EQ (leftMeter.getMaxValue(), 0.0) << "the meter held 0 before";
    EXPECT_EQ (child<juce::Slider> (right, "rightMeter").getValue(), -60.0) << "clamped to the range";

    // The same report again: the maximum now falls to -10, the value the first call held.
    right.setLevelSliderValue (-20, -75, -10, -10);
    EXPECT_EQ (leftMeter.getMaxValue(), -10.0);
}

// Every report shows its level once the message loop has run, also a level
// above the peak that falls again with the next report.
TEST_F (MasterPanel, MetersShowEveryReportedLevel)
{
    // The held peak is -45, yet levels above it (-40, -12, -5) still show, and each lower report
    // that follows (-30, -50) replaces them.
    RightComponent right;
    auto& leftMeter = child<juce::Slider> (right, "leftMeter");

    for (const float level : { -40.0f, -12.0f, -30.0f, -5.0f, -50.0f, -20.0f })
    {
        right.setLevelSliderValue (level, -60, -45, -60);
        pump();
        EXPECT_EQ (leftMeter.getValue(), (double) level);
    }
}

TEST_F (MasterPanel, TheProcessCommandFollowsThePhaseStateOfTheSystemPanel)
{
    MainContentComponent content;
    pump();
    // The unit is opened only after the window's first pump, and the one command expected
    // afterwards is OP 1, chosen while the system panel's phase state is 0.
    LoopbackUnit unit;

    EXPECT_EQ (content.getBottomSystem().getPhaseState(), 0);
    content.getRight().setByPassStatus (false);
    EXPECT_EQ (unit.commands(), Strings { "OP 1" });
}

TEST_F (MasterPanel, RendersItsMetersAndButtons)
{
    RightComponent right;
    // The size fixes the layout that the pixel coordinates below assume.
    right.setSize (128, 358);
    pump();

    // Left level at 0 and right at -60; setByPassStatus_1 (false) shows BYPASS without sending.
    right.setLevelSliderValue (0, -60, 0, -60);
    right.setByPassStatus_1 (false);
    const auto image = snapshot (right, "master-panel");

    // Meters at (14, 35) and (25, 35), 10 x 263, drawn inside a one-pixel outline.
    for (int y : { 45, 150, 280 })
        EXPECT_LT (image.getPixelAt (19, y).getBrightness(), 0.3f) << "left bar covered at 0 dB, y " << y;
    // With the right meter at -60 its red, orange and green zones show from top to bottom.
    EXPECT_TRUE (near (image.getPixelAt (30, 38), juce::Colour (0xFFC82506))) << "right bar: red zone";
    EXPECT_TRUE (near (image.getPixelAt (30, 100), juce::Colour (0xFFDE6A10))) << "right bar: orange zone";
    EXPECT_TRUE (near (image.getPixelAt (30, 280), juce::Colour (0xFF00882B))) << "right bar: green zone";

    // Button faces in their colours: the rows between the outline and the text.
    EXPECT_TRUE (near (image.getPixelAt (37, 333), red)) << "BYPASS is red";
    // Row 333 lies between the button outline and its text, so it shows only the face colour.
    EXPECT_TRUE (near (image.getPixelAt (98, 333), red)) << "MUTE is red";
    // The point sampled inside the source box is pure black.
    EXPECT_EQ (argb (image, 100, 15), 0xFF000000u) << "source box is black";
}
