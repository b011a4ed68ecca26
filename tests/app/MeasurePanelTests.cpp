#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "panels/BottomMeasureComponent.h"
#include "support/OscDecode.h"
#include "support/PanelTestSupport.h"
#include "support/UdpCapture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using PanelTest::runUntil;

namespace
{
    // Whether a click on the panel's note editor would reach anything in the window.
    bool clickReaches (juce::Component& window, const juce::Component& panel)
    {
        // The probe sits 100, 250 from the panel's top-left corner; getComponentAt gives nullptr
        // while the window is locked, so true means clicks get through.
        return window.getComponentAt (panel.getBounds().getTopLeft() + juce::Point<int> (100, 250)) != nullptr;
    }

    // Point centres lie 35 pixels apart on y = 50, from x = 20: point 1 at (20, 50) and point 3 at
    // (90, 50).
    juce::Point<float> centreOf (int point)
    {
        return { 20.0f + 35.0f * (float) (point - 1), 50.0f };
    }

    class MeasurePanel : public ::testing::Test
    {
    protected:
        // Captures what the panel sends to port 9001.
        UdpCapture unit { 9001 };
        juce::Component window;   // stands in for the main window
        // Declared after the window, so it is destroyed first while the window still exists.
        BottomMeasureComponent panel;

        void SetUp() override
        {
            ASSERT_TRUE (unit.isOpen());
            // Commands go to the local capture; TearDown clears the address because sendCommand is
            // global.
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            window.setSize (300, 300);
            window.setVisible (true);
            window.addAndMakeVisible (panel);
            panel.setClockSpeed (1000);
        }

        juce::StringArray warnings;
        UserAlerts::ScopedPresenter recorded { [this] (UserAlerts::Icon, const juce::String& title, const juce::String& message, std::function<void()>)
                                                  {
                                                      // Each warning is kept as "title | message" for
                                                      // whole-string comparison.
                                                      warnings.add (title + " | " + message);
                                                  } };

        void TearDown() override
        {
            sendCommand.setCurrentIpAddr ({});
        }

        std::vector<std::string> sent()
        {
            return describeAll (unit.drain (40));
        }

        // Running phase 0 means no point and no processing is under way.
        bool idle() const
        {
            return panel.getSequence().getRunningPhase() == 0;
        }

        // One full round for a point. The click sends exactly "PN n", locks the window and shows
        // that point's bar. After the phase ends the window unlocks, the bar hides and the point
        // counts as done.
        void measure (int point)
        {
            SCOPED_TRACE (point);
            panel.pointClicked (centreOf (point));
            EXPECT_THAT (sent(), ElementsAre ("PN " + std::to_string (point)));
            EXPECT_FALSE (clickReaches (window, panel));
            EXPECT_TRUE (panel.getPointBar (point).isVisible());
            EXPECT_EQ (panel.getCurrentTest(), point);

            ASSERT_TRUE (runUntil ([this] { return idle(); }));
            EXPECT_TRUE (clickReaches (window, panel));
            EXPECT_FALSE (panel.getPointBar (point).isVisible());
            EXPECT_TRUE (panel.getSequence().isDone (point));
        }
    };
}

//==============================================================================
TEST_F (MeasurePanel, APointWhoseSpectrumDoesNotComeBackIsNamedForMeasuringAgain)
{
    // Spectrum files left from earlier runs are removed so that only this test's arrivals can
    // count.
    ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
    juce::File (CacheFiles::spectrumPath (1)).deleteFile();
    juce::File (CacheFiles::spectrumPath (2)).deleteFile();

    // Point 1 comes back while it is measured; point 2 never does.
    BlockLedger ledger;
    panel.setBlockLedger (&ledger);
    panel.pointClicked (centreOf (1));
    // Point 1's spectrum arrives as a whole block while point 1 is being measured; point 2 gets
    // none.
    ledger.arrivedWhole (BlockLedger::spectrumKind (1));
    ASSERT_TRUE (runUntil ([this] { return idle(); }));
    panel.pointClicked (centreOf (2));
    ASSERT_TRUE (runUntil ([this] { return idle(); }));

    ASSERT_TRUE (runUntil ([this] { return warnings.size() > 0; }));
    // Runs the loop a little longer so that any further warning would show up in the joined text.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (warnings.joinIntoString ("\n"),
               "Measurement | The measurement of point 2 did not come back from the unit (the network may have lost it): "
               "measure point 2 again.");

    // A spectrum left from an earlier measurement does not count, nor does
    // a spectrum file that no whole block wrote.
    ledger.arrivedWhole (BlockLedger::spectrumKind (1), juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5));
    // An arrival five minutes ago is not since one minute ago, but is since six minutes ago.
    EXPECT_FALSE (panel.spectrumArrivedSince (1, juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1)));
    EXPECT_TRUE (panel.spectrumArrivedSince (1, juce::Time::getCurrentTime() - juce::RelativeTime::minutes (6)));
    // A spectrum file written directly, with no whole block in the ledger, does not count as
    // arrived.
    ASSERT_TRUE (juce::File (CacheFiles::spectrumPath (3)).replaceWithText ("spectrum"));
    EXPECT_FALSE (panel.spectrumArrivedSince (3, juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1)));
    // The ledger is local to this test while the panel lives on in the fixture, so the pointer is
    // cleared first.
    panel.setBlockLedger (nullptr);
}

TEST (MeasureSequence, EachPhaseEndsAfterItsNumberOfTicks)
{
    MeasureSequence s;
    // Ticks each point's phase takes, counting the tick that ends it: point 1 ends on its 25th
    // tick and point 5 on its 401st.
    const int expectedTicks[] = { 25, 50, 100, 200, 401 };

    for (int point = 1; point <= 5; ++point)
    {
        SCOPED_TRACE (point);
        ASSERT_TRUE (s.click (point));
        EXPECT_EQ (s.getRunningPhase(), point);

        int ticks = 1;
        // ASSERT_LT stops a phase that never ends instead of looping forever.
        while (! s.tick())
            ASSERT_LT (++ticks, 10000);

        EXPECT_EQ (ticks, expectedTicks[point - 1]);
        EXPECT_EQ (s.getRunningPhase(), 0);
        EXPECT_TRUE (s.isDone (point));
        if (point < 5)
            EXPECT_TRUE (s.isUnlocked (point + 1));
    }

    // Processing is test 6 and takes 2501 ticks; once it ends, progress exceeds 1.0 and a further
    // tick ends nothing.
    s.startProcessing();
    EXPECT_EQ (s.getCurrentTest(), 6);
    int ticks = 1;
    while (! s.tick())
        ASSERT_LT (++ticks, 10000);
    EXPECT_EQ (ticks, 2501);
    EXPECT_GT (s.processingProgress(), 1.0);
    EXPECT_FALSE (s.tick());
}

TEST (MeasureSequence, PointsStartInOrderAndEveryClickRaisesMaxNum)
{
    MeasureSequence s;
    // Point 3 cannot start before point 1, yet the click still raises max num to 1.
    EXPECT_FALSE (s.click (3));
    EXPECT_EQ (s.getRunningPhase(), 0);
    EXPECT_EQ (s.getCurrentTest(), 1);
    EXPECT_EQ (s.getMaxNum(), 1);

    // A click on no point starts nothing.
    EXPECT_FALSE (s.click (std::nullopt));
    EXPECT_TRUE (s.click (1));
    while (! s.tick()) {}
    EXPECT_TRUE (s.click (2));
    EXPECT_EQ (s.getMaxNum(), 2);

    // A point may be measured again once unlocked.
    while (! s.tick()) {}
    // Point 1 done again: the current test goes back to 1 while max num stays 2, and point 3 is
    // the only next one startable.
    EXPECT_TRUE (s.click (1));
    EXPECT_EQ (s.getCurrentTest(), 1);
    EXPECT_EQ (s.getMaxNum(), 2);
    EXPECT_TRUE (s.isStartable (3));
    EXPECT_FALSE (s.isStartable (4));
}

//==============================================================================
TEST_F (MeasurePanel, FivePointsInOrderThenComputeLockingTheWindowForEachPhase)
{
    EXPECT_EQ (panel.getCurrentTest(), 1);
    EXPECT_EQ (panel.getMaxNum(), 0);
    EXPECT_TRUE (panel.getProcessingBar().isVisible());
    EXPECT_EQ (panel.getProcessingBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::grey);

    // Exactly 15 pixels from the centre of point 1 is outside it.
    panel.pointClicked ({ 35.0f, 50.0f });
    EXPECT_THAT (sent(), IsEmpty());
    EXPECT_TRUE (clickReaches (window, panel));

    measure (1);

    // Point 3 before point 2: nothing starts.
    panel.pointClicked (centreOf (3));
    EXPECT_THAT (sent(), IsEmpty());
    EXPECT_TRUE (clickReaches (window, panel));
    EXPECT_EQ (panel.getMaxNum(), 1);

    for (int point = 2; point <= 5; ++point)
        measure (point);
    EXPECT_EQ (panel.getMaxNum(), 5);

    // Compute sends the two setup commands, locks the window, sets TopComponent::timepasted to 30
    // and turns the processing bar white; when processing ends the window unlocks, timepasted
    // becomes 15 and the bar turns green.
    panel.getComputeButton().triggerClick();
    ASSERT_TRUE (runUntil ([this] { return panel.getCurrentTest() == 6; }));
    EXPECT_THAT (sent(), ElementsAre ("DP 4 20 688 0 1 300 500 24000 112 112 112 112",
                                      "AT 4 20 24000 0 1 300 500 24000 0 0 0 0"));
    EXPECT_FALSE (clickReaches (window, panel));
    EXPECT_EQ (TopComponent::timepasted, 30);
    EXPECT_EQ (panel.getProcessingBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::white);

    ASSERT_TRUE (runUntil ([this] { return idle(); }));
    EXPECT_TRUE (clickReaches (window, panel));
    EXPECT_EQ (TopComponent::timepasted, 15);
    EXPECT_EQ (panel.getProcessingBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::green);
    EXPECT_THAT (sent(), IsEmpty());

    // Processing is no click; the next click anywhere raises max num to 6.
    EXPECT_EQ (panel.getMaxNum(), 5);
    panel.pointClicked ({ 200.0f, 200.0f });
    EXPECT_EQ (panel.getMaxNum(), 6);

    // Reset sends "PN 0" and returns the sequence to its start: no point done, point 2 not
    // startable, bar white, progress 0.
    panel.getResetButton().triggerClick();
    ASSERT_TRUE (runUntil ([this] { return panel.getMaxNum() == 0; }));
    EXPECT_THAT (sent(), ElementsAre ("PN 0"));
    EXPECT_EQ (panel.getCurrentTest(), 1);
    for (int point = 1; point <= 5; ++point)
        EXPECT_FALSE (panel.getSequence().isDone (point));
    EXPECT_FALSE (panel.getSequence().isStartable (2));
    EXPECT_EQ (panel.getProcessingBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::white);
    EXPECT_EQ (panel.getSequence().processingProgress(), 0.0);
}

TEST_F (MeasurePanel, ResetDuringAStepLeavesTheStepRunningAndTheWindowLocked)
{
    // A clock speed of 100 is used here so the wait below can see point 2's progress pass 0.1
    // before the reset.
    panel.setClockSpeed (100);
    measure (1);
    panel.pointClicked (centreOf (2));
    EXPECT_THAT (sent(), ElementsAre ("PN 2"));
    ASSERT_TRUE (runUntil ([this] { return panel.getSequence().pointProgress (2) > 0.1; }));

    // The panel's counters, point bar and progress clear at once, but the sequence's running phase
    // stays 2.
    panel.resetMeasureStatus();
    EXPECT_THAT (sent(), ElementsAre ("PN 0"));
    EXPECT_EQ (panel.getCurrentTest(), 1);
    EXPECT_EQ (panel.getMaxNum(), 0);
    EXPECT_FALSE (panel.getSequence().isDone (1));
    EXPECT_FALSE (panel.getPointBar (2).isVisible());
    EXPECT_EQ (panel.getSequence().pointProgress (2), 0.0);

    // The step itself goes on from the start, and the window stays locked until it ends.
    EXPECT_EQ (panel.getSequence().getRunningPhase(), 2);
    EXPECT_FALSE (clickReaches (window, panel));
    ASSERT_TRUE (runUntil ([this] { return idle(); }));
    EXPECT_TRUE (clickReaches (window, panel));
    // The phase ending after a reset sends nothing more.
    EXPECT_THAT (sent(), IsEmpty());
}

// In the real window the lock falls on MainContentComponent, and a reset marks the centre's
// response view as not prepared.
TEST (MeasurePanelInTheWindow, LocksTheContentComponentAndMarksTheResponseViewNotPrepared)
{
    MainContentComponent content;
    content.setVisible (true);
    auto& panel = content.getBottomMeasure();
    EXPECT_TRUE (clickReaches (content, panel));
    panel.setClockSpeed (1000);

    panel.pointClicked (centreOf (1));
    EXPECT_FALSE (clickReaches (content, panel));

    ASSERT_TRUE (runUntil ([&] { return panel.getSequence().getRunningPhase() == 0; }));
    EXPECT_TRUE (clickReaches (content, panel));

    auto& view = content.getCenter().getResponseView();
    view.setIsPrepared (true);
    panel.resetMeasureStatus();
    EXPECT_FALSE (view.getIsPrepared());
}

TEST_F (MeasurePanel, NoteEditorIsMultiLineAndKeepsItsText)
{
    auto* note = panel.getTextNote();
    ASSERT_NE (note, nullptr);
    EXPECT_TRUE (note->isMultiLine());
    EXPECT_TRUE (note->getReturnKeyStartsNewLine());
    // The newline is kept, as a multi-line editor that accepts return should.
    note->setText ("hall A\nrow 12", juce::dontSendNotification);
    EXPECT_EQ (panel.getTextNote()->getText(), "hall A\nrow 12");
}

TEST_F (MeasurePanel, DrawsDonePointsDarkGreenWithALightCentre)
{
    measure (1);
    // The asserted bounds fix the layout that the pixel coordinates below assume.
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 225, 298));

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto dir = juce::File (VELD72_BINARY_DIR "/snapshots");
    dir.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (dir.getChildFile ("BottomMeasureComponent.png"));
    // FileOutputStream opens an existing file at its end, so the stream is moved to the start and
    // truncated to replace the old snapshot.
    out.setPosition (0);
    out.truncate();
    ASSERT_TRUE (png.writeImageToStream (image, out));

    EXPECT_EQ (image.getPixelAt (3, 140).getARGB(), 0xFF53585Fu);
    EXPECT_EQ (image.getPixelAt (100, 30), juce::Colours::white);

    // Point 1 done: dark green ring, light grey centre; point 2 still grey and orange.
    EXPECT_EQ (image.getPixelAt (9, 50).getARGB(), 0xFF0B5C18u);
    EXPECT_EQ (image.getPixelAt (20, 50), juce::Colours::lightgrey);
    EXPECT_EQ (image.getPixelAt (44, 50), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (55, 50), juce::Colours::orange);

    EXPECT_EQ (image.getPixelAt (200, 42), juce::Colours::black);   // "Compute", above its text
    EXPECT_EQ (image.getPixelAt (100, 78), juce::Colours::grey);    // the processing bar, not yet run
    EXPECT_EQ (image.getPixelAt (15, 200), juce::Colours::black);   // the note editor
}
