/*
 * Checks that the texts drawn by the main window's panels fit. The fixture builds
 * MainContentComponent at 1024 x 720 with the application's typeface and every unit value known.
 * Each case then puts one panel into a state and hands it to expectTextsFit. That helper checks
 * the texts DrawnText reads back against the expected strings, the panel's bounds, each other, and
 * the pixels the child controls paint. A second test steps every item of every combo box on three
 * panels and checks only the box's own drawn text.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "support/DrawnText.h"
#include "support/PanelTestSupport.h"

#include <functional>

// Every text of the input, master and bottom panels, drawn in the window at
// 1024 x 720 with the typeface the application picks on this machine, shows
// whole: nothing is shortened with "...", dropped, cut off at a border, or
// drawn over another text or a control.

using namespace PanelTest;

namespace
{
    using Texts = std::vector<DrawnText::Text>;

    // Formats each drawn text with its ink rectangle and a cut-off mark, one per line, so a failed
    // expectation prints everything the panel drew.
    std::string list (const Texts& texts)
    {
        std::string s;
        for (const auto& t : texts)
            s += "'" + t.text.toStdString() + "' at " + t.ink.toString().toStdString() + (t.cutOff ? " (cut off)" : "") + "\n";
        return s;
    }

    // Spaces are stripped from the expected string and compared with each text's withoutBlanks()
    // form, so "App/SoC/Firm Ver:  1.0.0/" matches however its blanks were laid out; it must equal
    // one whole text, not part of one.
    bool shows (const Texts& texts, const juce::String& expected)
    {
        const auto wanted = expected.removeCharacters (" ");
        return std::any_of (texts.begin(), texts.end(), [&] (const auto& t) { return t.withoutBlanks() == wanted; });
    }

    // What the panel's visible controls draw, without the panel's own painting.
    juce::Image controlsOf (juce::Component& panel)
    {
        // A cleared software image the size of the panel; painting only the children into it keeps
        // the panel's own paint out, so any pixel here belongs to a control.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        for (auto* c : panel.getChildren())
        {
            if (! c->isVisible())
                continue;

            // The saved state restores origin and clip after each child, so one child's offset and
            // clip do not carry over to the next.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (c->getPosition());
            // Clipping to the child's local bounds keeps its drawing inside its own rectangle, as
            // on screen.
            g.reduceClipRegion (c->getLocalBounds());
            // Passing false lets the child's own alpha level apply to what it paints.
            c->paintEntireComponent (g, false);
        }
        return image;
    }

    void expectTextsFit (juce::Component& panel, const std::vector<juce::String>& expected)
    {
        // These texts include what the controls draw; only the panel's own texts are read
        // separately below.
        const auto texts = DrawnText::textsOf (panel);
        const auto all = list (texts);

        // Each expected string must appear as one whole text; the message lists every drawn text
        // so a split or renamed text can be found.
        for (const auto& e : expected)
            EXPECT_TRUE (shows (texts, e)) << "'" << e << "' whole, among\n" << all;

        // Half a pixel of slack on each side lets antialiased ink at the very edge count as inside
        // the panel.
        const auto bounds = panel.getLocalBounds().toFloat().expanded (0.5f);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const auto& t = texts[i];
            EXPECT_FALSE (t.text.contains ("...")) << "shortened: '" << t.text << "'";
            EXPECT_FALSE (t.cutOff) << "cut off: '" << t.text << "'";
            EXPECT_TRUE (bounds.contains (t.ink)) << "outside the panel: '" << t.text << "' " << t.ink.toString();

            // Each pair is tested once, j starting after i, so n texts make n(n-1)/2 overlap
            // checks.
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE (DrawnText::overlap (t.ink, texts[j].ink))
                    << "'" << t.text << "' " << t.ink.toString() << " over '" << texts[j].text << "' " << texts[j].ink.toString();
        }

        // What the panel paints itself stays clear of what its controls draw.
        const auto controls = controlsOf (panel);
        // With false, only the texts the panel paints itself are read, the ones that must not sit
        // under a control.
        for (const auto& t : DrawnText::textsOf (panel, false))
        {
            // The ink is shrunk by half a pixel before rounding outward, so a neighbour that only
            // touches its edge is not counted; ink from 10.2 to 20.7 becomes 10.7 to 20.2, whose
            // container spans 10 to 21.
            const auto ink = t.ink.reduced (0.5f).getSmallestIntegerContainer();
            // Only pixels with alpha above 64 of 255 count, so faint antialiasing of a nearby
            // control does not fail the check.
            EXPECT_EQ (countPixels (controls, ink, [] (juce::Colour p) { return p.getAlpha() > 64; }), 0)
                << "'" << t.text << "' " << t.ink.toString() << " under a control";
        }
    }

    // Only direct children are searched; a combo box nested deeper in the panel is not found.
    std::vector<juce::ComboBox*> comboBoxesOf (juce::Component& panel)
    {
        std::vector<juce::ComboBox*> boxes;
        for (auto* c : panel.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                boxes.push_back (box);
        return boxes;
    }

    // The level meter's scale marks, appended to the expectations of the input, master and bands
    // panels.
    const std::vector<juce::String> levelScale { "0", "-5", "-10", "-15", "-20", "-30", "-40", "-50", "-60" };

    // Lets a case write its own list + levelScale; a is taken by value, extended and returned.
    std::vector<juce::String> operator+ (std::vector<juce::String> a, const std::vector<juce::String>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    class PanelTexts : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The typeface is chosen before the window is built, so every component lays out its
            // text with the font under test.
            useAppTypeface();
            content = std::make_unique<MainContentComponent>();
            content->setSize (1024, 720);
            // The texts as a unit's known values show them, not dimmed.
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            knowEveryValue();
            pump();
        }

        void TearDown() override
        {
            // The window is destroyed before the address is cleared, the reverse of SetUp's order.
            content.reset();
            sendCommand.setCurrentIpAddr ({});
        }

        std::unique_ptr<MainContentComponent> content;
    };
}

TEST_F (PanelTexts, FitInEveryStateOfThePanels)
{
    auto& c = *content;

    // One panel state: a name for the trace, a getter for the panel, the change that brings the
    // state about, and the texts that must show whole.
    struct Case
    {
        const char* state;
        std::function<juce::Component&()> panel;
        std::function<void()> prepare;
        std::vector<juce::String> expected;
    };

    // The cases run in order on one window, so each prepare builds on what earlier ones left: the
    // low-level case still has the 48V set by the measuring case.
    const Case cases[] = {
        { "input panel at start", [&]() -> juce::Component& { return c.getLeft(); }, [] {},
          std::vector<juce::String> { "Measure OFF", "48V", "0 dB", "MIC GAIN", "LEVEL", "SIGNAL", "CHECK", "L", "STEREO", "R",
                                      "64", "56", "48", "40", "32", "24", "16", "8", "-80" } + levelScale },
        { "input panel measuring", [&]() -> juce::Component& { return c.getLeft(); },
          [&] { c.getLeft().setM48v (true); c.getLeft().getTopLabel()->setText ("152.0dB", juce::dontSendNotification); },
          { "Measure ON", "48V", "152.0dB" } },
        { "input panel with a low level", [&]() -> juce::Component& { return c.getLeft(); },
          [&] { c.getLeft().getTopLabel()->setText ("-56.5dB", juce::dontSendNotification); },
          { "-56.5dB" } },
        { "master panel at start", [&]() -> juce::Component& { return c.getRight(); }, [] {},
          std::vector<juce::String> { "ANALOG", "LEVEL", "MASTER", "PROCESS", "MUTE", "0" } + levelScale },
        { "master panel bypassed", [&]() -> juce::Component& { return c.getRight(); },
          [&] { c.getRight().setByPassStatus (true); c.getRight().setAnalogComboValue (1); pump(); },
          { "BYPASS", "AES/EBU" } },
        { "system panel at start", [&]() -> juce::Component& { return c.getBottomSystem(); }, [] {},
          { "SYSTEM SETTING", "CLOCK SOURCE", "Master 48k", "SAMPLE CLOCK", "STEREO FORMAT", "Full Band", "With", "No Sub",
            "FILTER TAP", "4096", "SYSTEM LATENCY", "0.25ms", "App/SoC/Firm Ver:  1.0.0/" } },
        { "system panel with the unit's clock and version", [&]() -> juce::Component& { return c.getBottomSystem(); },
          [&] { c.getBottomSystem().setLabelSL ("44.1k"); c.getBottomSystem().setVersion ("2406100"); },
          { "44.1k", "1.00/ 2406", "App/SoC/Firm Ver:  1.0.0/" } },
        { "output bands panel", [&]() -> juce::Component& { return c.getBottomPanel(); },
          [&] { c.getBottomPanel().setFreq2 (20000); },
          std::vector<juce::String> { "SUB", "BASS", "MIDDLE", "HIGHT", "OUTPUT 1-2", "OUTPUT 3-4", "OUTPUT 5-6", "OUTPUT 7-8",
                                      "M", "50", "20000", "500" } + levelScale },
        { "measurement panel", [&]() -> juce::Component& { return c.getBottomMeasure(); }, [] {},
          { "MEASURE BY POINT", "Compute", "Reset", "Select Mic Cal", "MEASURE NOTE" } },
        { "compressor panel", [&]() -> juce::Component& { return c.getBottomSave(); }, [] {},
          { "COMPRESSOR SETTING", "-60.0", "dB", "1.0", "0.00", "Threshold", "Ratio", "Knee", "-60", "50",
            "1", "ms", "5", "Attack Time", "Release Time", "Makeup Gain", "4K", "24", "COMP_OFF", "Bass_Chn3-4" } },
        { "compressor panel switched on", [&]() -> juce::Component& { return c.getBottomSave(); },
          [&] { c.getBottomSave().setLmtBypass (false); },
          { "COMP_ON" } },
    };

    for (const auto& k : cases)
    {
        // SCOPED_TRACE tags every failure in this pass with the case's state name.
        SCOPED_TRACE (k.state);
        k.prepare();
        // The panel getter runs after prepare, so it returns the panel as changed.
        expectTextsFit (k.panel(), k.expected);
    }
}

TEST_F (PanelTexts, EveryChoiceOfEveryComboBoxShowsWhole)
{
    auto& c = *content;

    int boxes = 0;
    // The input, bands and measurement panels are not searched; the total checked at the end
    // covers these three panels together.
    for (auto* panel : std::initializer_list<juce::Component*> { &c.getRight(), &c.getBottomSystem(), &c.getBottomSave() })
    {
        for (auto* box : comboBoxesOf (*panel))
        {
            ++boxes;
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                const auto text = box->getItemText (i);
                SCOPED_TRACE (text.toStdString());
                // dontSendNotification changes the shown item without calling the box's listeners,
                // so stepping through the items triggers none of their reactions.
                box->setSelectedItemIndex (i, juce::dontSendNotification);

                const auto texts = DrawnText::textsOf (*box);
                EXPECT_TRUE (shows (texts, text)) << list (texts);
                for (const auto& t : texts)
                    EXPECT_FALSE (t.cutOff || t.text.contains ("...")) << t.text;
            }
        }
    }

    // Counting the boxes keeps the loops from passing with nothing checked; if a box moves, is
    // added or disappears, the total of 6 fails.
    EXPECT_EQ (boxes, 6);
}
