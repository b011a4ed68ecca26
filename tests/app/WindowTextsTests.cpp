/*
 * Drives the main window through the states of its documented screenshots, through many marker
 * positions and through a measurement run, then checks every drawn text against the components
 * that show it. collect walks the component tree depth first into a painting-ordered list of Shown
 * entries, each with its area clipped by all its parents and what it paints. examine asks
 * DrawnText for each entry's texts, moves their ink into window coordinates and records a fault
 * for an ellipsis, for clipping, for cover by any later entry and for each overlapping pair of
 * texts. expectWhole fails on any fault and then requires each expected string among the texts
 * found.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "support/ReceiverTestSupport.h"
#include "support/DrawnText.h"
#include "support/PanelTestSupport.h"
#include "views/CurveMath.h"
#include "views/ResponseMath.h"

#include <functional>

// Every text the window draws shows whole: not shortened with "...", not
// cut off at the edge of the component that draws it (or of any component
// around it), and not under a component painted after it nor under another
// text. Texts are measured as drawn, glyph by glyph, with the typeface the
// application picks; what covers them is found from the components' bounds.

using namespace PanelTest;

namespace
{
    // One text found on screen: what DrawnText reported for it, the component whose painting drew
    // it, and its ink moved from that component's coordinates into the window's.
    struct Placed
    {
        DrawnText::Text text;
        juce::Component* drawnBy = nullptr;
        juce::Rectangle<float> ink;       // in the window
    };

    // Entries are kept in painting order, so whatever comes after an entry in the list is painted
    // over it.
    struct Shown
    {
        juce::Component* component;
        juce::Rectangle<float> visibleArea;           // in the window: its bounds within every parent's
        DrawnText::Coverage drawn;                    // in the window: what it draws over what lies under it
    };

    // Maps the component's own bounds through each parent into the window's coordinates, as
    // floats.
    juce::Rectangle<float> windowBounds (juce::Component& c, juce::Component& window)
    {
        return window.getLocalArea (&c, c.getLocalBounds()).toFloat();
    }

    // A child that lies wholly under a later sibling (the page behind another
    // page) is not shown.
    bool isBehindASibling (juce::Component& c)
    {
        auto* parent = c.getParentComponent();
        if (parent == nullptr)
            return false;

        // Only siblings after c in child order are checked, since those are painted over it. A
        // later sibling must be visible and contain all of c's bounds; a partial overlap leaves c
        // shown and is left to the cover check in examine.
        for (int i = parent->getIndexOfChildComponent (&c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            auto* later = parent->getChildComponent (i);
            if (later->isVisible() && later->getBounds().contains (c.getBounds()))
                return true;
        }
        return false;
    }

    // The shown components in painting order: a component, then its children
    // front-most last, depth first.
    void collect (juce::Component& c, juce::Component& window, juce::Rectangle<float> parentArea, std::vector<Shown>& out)
    {
        // The window itself is kept whatever its visibility. Any other hidden child is skipped,
        // and so is everything under it, since returning here ends the recursion.
        if (&c != &window && (! c.isVisible() || isBehindASibling (c)))
            return;

        // parentArea is the parent's already clipped area, so the result is the intersection with
        // every ancestor. For example, a child spanning x 90 to 130 in a parent spanning 0 to 100
        // keeps only 90 to 100.
        const auto area = windowBounds (c, window).getIntersection (parentArea);
        const auto origin = window.getLocalPoint (&c, juce::Point<int>()).toFloat();

        // An opaque component covers its whole visible area; otherwise DrawnText measures what it
        // paints in its own coordinates, and origin shifts that into the window's.
        DrawnText::Coverage drawn;
        if (c.isOpaque())
            drawn.areas.push_back (area);
        else
            drawn = DrawnText::coverageOf (c).translated (origin);

        // The entry goes in before its children are walked, so a parent always comes before its
        // children, as they are painted over it.
        out.push_back ({ &c, area, std::move (drawn) });

        for (auto* child : c.getChildren())
            collect (*child, window, area, out);
    }

    // Builds the name used in fault messages: the runtime type name, then the button or label text
    // or else the component's name; "?" for null.
    juce::String describe (const juce::Component* c)
    {
        if (c == nullptr)
            return "?";
        auto name = c->getName();
        if (auto* b = dynamic_cast<const juce::Button*> (c))
            name = "button '" + b->getButtonText() + "'";
        else if (auto* l = dynamic_cast<const juce::Label*> (c))
            name = "label '" + l->getText() + "'";
        return juce::String (typeid (*c).name()) + (name.isNotEmpty() ? " " + name : juce::String());
    }

    struct Findings
    {
        std::vector<Placed> texts;
        std::vector<std::string> faults;
    };

    // Returns every text drawn by a shown component and one message for each fault; an empty fault
    // list means every text is whole.
    Findings examine (juce::Component& window)
    {
        std::vector<Shown> shown;
        collect (window, window, window.getLocalBounds().toFloat(), shown);

        Findings f;
        std::vector<size_t> paintIndex;

        for (size_t i = 0; i < shown.size(); ++i)
        {
            auto& c = *shown[i].component;
            const auto origin = window.getLocalPoint (&c, juce::Point<int>()).toFloat();

            for (const auto& t : DrawnText::textsOf (c, false))
            {
                // DrawnText gives ink in the drawing component's coordinates; adding that
                // component's origin makes every ink comparable across components.
                const auto ink = t.ink.translated (origin.x, origin.y);
                f.texts.push_back ({ t, &c, ink });
                const auto where = "'" + t.text.toStdString() + "' drawn by " + describe (&c).toStdString()
                                 + " at " + ink.toString().toStdString();

                if (t.text.contains ("..."))
                    f.faults.push_back ("shortened: " + where);
                // A text fails here if DrawnText marked it cut off or its ink leaves the visible
                // area; the half-pixel slack lets ink that only reaches the edge pass.
                if (t.cutOff || ! shown[i].visibleArea.expanded (0.5f).contains (ink))
                    f.faults.push_back ("cut off: " + where);

                // A graze of the glyphs' soft edge does not hide them.
                const auto body = ink.reduced (1.0f);
                // Only entries after i are painted over it. The body is first clipped to the later
                // component's visible area, so what that component paints outside its clipped area
                // is not counted. With ink from 10 to 50, the body checked is 11 to 49.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (shown[j].drawn.meets (body.getIntersection (shown[j].visibleArea)))
                        f.faults.push_back ("covered by " + describe (shown[j].component).toStdString() + ": " + where);
            }
        }

        // Each pair of texts is compared once, whichever components drew them, in window
        // coordinates.
        for (size_t i = 0; i < f.texts.size(); ++i)
            for (size_t j = i + 1; j < f.texts.size(); ++j)
                if (DrawnText::overlap (f.texts[i].ink, f.texts[j].ink))
                    f.faults.push_back ("'" + f.texts[i].text.text.toStdString() + "' " + f.texts[i].ink.toString().toStdString()
                                        + " and '" + f.texts[j].text.text.toStdString() + "' " + f.texts[j].ink.toString().toStdString()
                                        + " overlap");
        return f;
    }

    bool shows (const Findings& f, const juce::String& expected)
    {
        // Spaces are taken out of the expected string, and it must equal a text's withoutBlanks
        // form as a whole; a text that merely contains it does not count.
        const auto wanted = expected.removeCharacters (" ");
        return std::any_of (f.texts.begin(), f.texts.end(), [&] (const Placed& p) { return p.text.withoutBlanks() == wanted; });
    }

    std::string list (const std::vector<std::string>& lines)
    {
        std::string s;
        for (const auto& l : lines)
            s += l + "\n";
        return s;
    }

    class WindowTexts : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The typeface is set before the content is built, so every text is laid out and
            // measured with it.
            useAppTypeface();
            content = std::make_unique<MainContentComponent>();
            pump (50);
        }

        void TearDown() override
        {
            // The measurement panel's timer is stopped before the content it belongs to is
            // destroyed.
            measure().stopTimer();
            content.reset();
            // These two calls clear state that outlives content, the sendCommand address and
            // CurveComponent's current point, which are set through class-level calls, so the next
            // test starts with no unit selected.
            sendCommand.setCurrentIpAddr ({});
            CurveComponent::setCurrentDsPoint ({});
        }

        CenterComponent& center()            { return content->getCenter(); }
        FrequencyResponseAndCrossoverComponent& view() { return center().getResponseView(); }
        CurveComponent& editor()             { return center().getCurveEditor(); }
        BottomMeasureComponent& measure()    { return content->getBottomMeasure(); }

        void showCurveDesign (bool inFront)
        {
            auto& c = center();
            // The curve design button brings the curve editor to the front; the response button
            // brings back the frequency response view.
            c.buttonClicked (inFront ? &c.getCurveDesignButton() : &c.getResponseButton());
        }

        // What the unit reports after it is selected, as the documented
        // screenshots show it.
        void selectUnit()
        {
            auto& top = content->getTop();
            top.setSlot (1, { "10.72.0.2", UnitAddress::defaultCommandPort });
            sendCommand.setCurrentIpAddr ("10.72.0.2");   // reports are heard from the selected unit only
            top.getUnitLabel (1).setText ("VELD72 unit", juce::dontSendNotification);

            auto& receiver = content->getReceiver();
            ReceiverTest::receive (receiver, ReceiverTest::report ("OT", { 50.0f, 500.0f, 5000.0f, -20.0f, 1, 1, 5, 34, 400, 600 }));
            ReceiverTest::receive (receiver, ReceiverTest::report ("VR", { std::string ("2406100") }));

            auto& compressor = content->getBottomSave();
            compressor.setLmtThresholdSliderValue (40.0f);
            compressor.setLmtRatioSliderValue (4.0f);
            compressor.setLmtKneeSliderValue (50.0f);
            compressor.setLmtAttackTimeSliderValue (220);
            compressor.setLmtReleaseTimeSliderValue (200);
            pump();
        }

        // Runs the running phase of the measurement panel to its end.
        void finishPhase()
        {
            // Calls timerCallback directly instead of waiting on the timer, and stops as soon as
            // the running phase is 0. The 3000-tick cap keeps a phase that never ends from hanging
            // the test; the processing run in the percentage test ends by about 2500 ticks.
            for (int tick = 0; tick < 3000 && measure().getSequence().getRunningPhase() != 0; ++tick)
                measure().timerCallback();
        }

        void expectWhole (const std::vector<juce::String>& expected)
        {
            // The faults are checked first, and only then whether each expected text appears, so a
            // missing text is reported with everything that was drawn.
            const auto found = examine (*content);
            EXPECT_TRUE (found.faults.empty()) << list (found.faults);

            for (const auto& e : expected)
            {
                if (shows (found, e))
                    continue;

                std::string drawn;
                for (const auto& t : found.texts)
                    drawn += "'" + t.text.text.toStdString() + "' at " + t.ink.toString().toStdString() + "\n";
                ADD_FAILURE() << "'" << e << "' is not drawn whole, among\n" << drawn;
            }
        }

        std::unique_ptr<MainContentComponent> content;
    };
}

// The four states of the documented screenshots (docs/window-*.png).
TEST_F (WindowTexts, TheDocumentedScreenshots)
{
    {
        SCOPED_TRACE ("window-start: the unit selected, its settings shown");
        selectUnit();
        expectWhole ({ "VELD72 unit", "10.72.0.2", "UNIT2", "0.0.0.0", "Connect", "Measure OFF", "0 dB",
                       "Curve Design", "Frequency Response & CrossOver", "90dB", "60dB", "30dB", "0dB",
                       "Sub Woofer", "Woofer", "21Hz", "20", "100", "1k", "10k", "20kHz", "24dB/Oct", "Apply CrossOver",
                       "MEASURE BY POINT", "Compute", "Reset", "Select Mic Cal", "MEASURE NOTE", "0%",
                       "21", "500", "5000", "OUTPUT 1-2", "SYSTEM SETTING", "Master 48k", "Full Band", "No Sub",
                       "1.00/ 2406", "COMPRESSOR SETTING", "Threshold", "Makeup Gain", "COMP_OFF" });
    }

    {
        SCOPED_TRACE ("window-measuring: measurement mode on, point 1 being measured");
        content->getLeft().setM48v (true);
        content->getLeft().getTopLabel()->setText ("86.1dB", juce::dontSendNotification);
        measure().pointClicked ({ 20.0f, 50.0f });
        // Clicking a point in measurement mode starts phase 1, which the expected "0%" shows
        // before any tick has run.
        ASSERT_EQ (measure().getSequence().getRunningPhase(), 1);
        expectWhole ({ "Measure ON", "86.1dB", "Sub Woofer", "21Hz", "0%" });
    }

    {
        SCOPED_TRACE ("window-processed: five points measured and processed");
        // Point 1 is finished first; points 2 to 5 are then clicked at x 55, 90, 125 and 160 (20 +
        // 35 for each point after the first), each run to its end.
        finishPhase();
        for (int point = 2; point <= 5; ++point)
        {
            measure().pointClicked ({ 20.0f + 35.0f * (float) (point - 1), 50.0f });
            finishPhase();
        }
        // Processing starts only after the five points, and its phase is run to the end so the
        // view shows "100%".
        measure().ProcessButtonClicked();
        finishPhase();
        expectWhole ({ "Sub Woofer", "Woofer", "21Hz", "100%", "Apply CrossOver" });
    }

    {
        SCOPED_TRACE ("window-target-curve: the target curve in front");
        showCurveDesign (true);
        CurveComponent::setCurrentPos (14.0f);
        editor().addPoint ({ 124, 86 });
        expectWhole ({ "6dB", "3dB", "0dB", "-3dB", "-6dB", "-12dB", "20", "50", "100", "10k", "20kHz",
                       "Apply From 20Hz", "Apply To 24.00kHz", "RESET TO FLAT", "APPLY CURVE DESIGN", "100%" });
    }
}

namespace
{
    // These build the expected marker labels for a position x with ResponseMath and CurveMath, so
    // cases at arbitrary positions need no frequencies written by hand.
    juce::String responseLabel (int x)   { return ResponseMath::markerLabel (x, 723) + "Hz"; }
    juce::String editorLabel (int x)     { return CurveMath::markerLabel (x, 698) + "Hz"; }
}

// The markers and labels of both views wherever they can stand.
TEST_F (WindowTexts, MarkerTextsWhereverTheMarkersStand)
{
    struct Case
    {
        const char* what;
        int stereoFormat;
        int blue, green, red;
        std::vector<juce::String> expected;
    };

    const Case responseCases[] = {
        { "Full Band, blue at its start", 1, 34, 400, 600, { "Sub Woofer", "Woofer", "21Hz" } },
        { "Full Band, blue at the left stop", 1, 30, 400, 600, { "Sub Woofer", "Woofer", "20Hz" } },
        { "Full Band, blue at the right stop", 1, 673, 713, 713, { "Sub Woofer", "Woofer", responseLabel (673) } },
        { "2 Way at the start positions", 2, 34, 400, 600, { "Sub Woofer", "Woofer", "Middle", "21Hz", "850Hz" } },
        { "3 Way at the start positions", 3, 34, 400, 600,
          { "Sub Woofer", "Woofer", "Middle", "Tweeter", "21Hz", "850Hz", "6.38kHz" } },
        { "3 Way packed at the left", 3, 30, 70, 110, { "Sub Woofer", "Woofer", "Middle", "Tweeter", "20Hz" } },
        { "3 Way packed at the right", 3, 633, 673, 713, { "Sub Woofer", "Woofer", "Middle", "Tweeter", "20.0kHz" } },
        { "3 Way with the markers 40 apart in the middle", 3, 300, 340, 380, { "Sub Woofer", "Woofer", "Middle", "Tweeter" } },
    };

    for (const auto& c : responseCases)
    {
        SCOPED_TRACE (c.what);
        // The stereo format is set before the markers are placed, and the sweep below relies on
        // the last case leaving it at 3 Way.
        content->getBottomSystem().setComboSFValue (c.stereoFormat);
        pump();
        view().setCurrentPosBlue (c.blue);
        view().setCurrentPosGreen (c.green);
        view().setCurrentPosRed (c.red);
        expectWhole (c.expected);
    }

    // Blue runs 30, 37, ... 667. Green and red are capped at 673 and 713, so near the right end
    // the gaps shrink: blue 667 gives green 673 and red 713.
    for (int blue = 30; blue <= 673; blue += 7)
    {
        SCOPED_TRACE ("3 Way with the markers 40 apart from " + std::to_string (blue));
        view().setCurrentPosBlue (blue);
        view().setCurrentPosGreen (juce::jmin (blue + 40, 673));
        view().setCurrentPosRed (juce::jmin (blue + 80, 713));
        expectWhole ({ "Sub Woofer", "Woofer", "Middle", "Tweeter" });
    }

    showCurveDesign (true);

    struct EditorCase { const char* what; float from, to; std::vector<juce::String> expected; };
    const EditorCase editorCases[] = {
        { "start state", 13.0f, 688.0f, { "Apply From 20Hz", "Apply To 24.00kHz" } },
        { "from marker above 10 kHz", 612.0f, 688.0f, { "Apply From " + editorLabel (612), "Apply To 24.00kHz" } },
        { "from marker over the buttons", 450.0f, 688.0f, { "Apply From " + editorLabel (450) } },
        { "from marker at its right stop", 683.0f, 688.0f, { "Apply From " + editorLabel (683), "Apply To 24.00kHz" } },
        { "to marker near the left edge", 13.0f, 60.0f, { "Apply From 20Hz", "Apply To " + editorLabel (60) } },
        { "both at the left edge", 5.0f, 10.0f, { "Apply From " + editorLabel (5), "Apply To " + editorLabel (10) } },
    };

    for (const auto& c : editorCases)
    {
        SCOPED_TRACE (c.what);
        // From and to positions are set through CurveComponent's class-level setters and so stay
        // set for the next case.
        CurveComponent::setCurrentPos (c.from);
        CurveComponent::setCurrentPosH (c.to);
        expectWhole (c.expected);
    }
}

TEST_F (WindowTexts, TheReadoutOfADraggedPointStaysInsideTheEditor)
{
    showCurveDesign (true);
    const auto W = editor().getWidth(), H = editor().getHeight();

    // Centres of the dragged point 6 px inside each corner, at the top middle and near the bottom
    // right; each case starts from an empty editor.
    const juce::Point<int> corners[] = { { 6, 6 }, { W - 7, 6 }, { 6, H - 7 }, { W / 2, 50 }, { W - 7, H - 40 } };
    for (const auto& centre : corners)
    {
        SCOPED_TRACE (centre.toString().toStdString());
        editor().removeAllPoints();
        editor().addPoint (centre - juce::Point<int> (6, 6));
        // The current point is given as a fraction of the editor's width and height, and the
        // expected readout is built from the same centre with CurveMath.
        CurveComponent::setCurrentDsPoint ({ (float) centre.x / (float) W, (float) centre.y / (float) H });
        expectWhole ({ CurveMath::pointReadout (centre.toFloat(), W, H) });
    }
}

TEST_F (WindowTexts, TheProcessingPercentageStandsBesideTheBar)
{
    auto& m = measure();
    EXPECT_EQ (m.getProcessingBar().getBounds(), juce::Rectangle<int> (50, 75, 170, 6));

    const auto percent = BottomMeasureComponent::getProcessingPercentBounds();
    EXPECT_TRUE (m.getLocalBounds().contains (percent));
    EXPECT_FALSE (percent.intersects (m.getProcessingBar().getBounds()));

    struct Case { int ticks; const char* shown; };
    // Ticks add up across cases: 0, then 1, then 1250 in all show 0%, 0% and 50%; 2500 in all show
    // 100%, and one more tick keeps 100%.
    const Case cases[] = { { 0, "0%" }, { 1, "0%" }, { 1249, "50%" }, { 1250, "100%" }, { 1, "100%" } };

    m.ProcessButtonClicked();
    for (const auto& c : cases)
    {
        for (int t = 0; t < c.ticks; ++t)
            m.getSequence().getRunningPhase() != 0 ? m.timerCallback() : void();
        SCOPED_TRACE (c.shown);
        expectWhole ({ c.shown });
    }
    EXPECT_EQ (m.getSequence().getRunningPhase(), 0);

    // The formatter rounds to whole percent: 0.004 shows 0% and 1.0004 shows 100%.
    EXPECT_EQ (processingPercentText (0.0), "0%");
    EXPECT_EQ (processingPercentText (0.004), "0%");
    EXPECT_EQ (processingPercentText (0.5), "50%");
    EXPECT_EQ (processingPercentText (1.0004), "100%");
}

