/*
 * Paints the grid background behind the curve editor: a dark fill, gain labels kept clear of the
 * editor, two axis lines and logarithmic frequency labels. resized keeps the first child at
 * editorBounds. gainLabels is static and depends only on a size and a font, so label boxes can be
 * computed without a component.
 */
#include "views/CurveDesignComponent.h"

#include "styles/TextPlacement.h"

#include <cmath>

std::vector<std::pair<juce::String, juce::Rectangle<float>>> CurveDesignComponent::gainLabels (int width, int height,
                                                                                                const juce::Font& font)
{
    // The labels may only move inside the strip left of the editor, full height, and the editor's
    // own bounds are the one area they must avoid.
    const auto editor = editorBounds (width, height).toFloat();
    const juce::Rectangle<float> leftOfEditor (0.0f, 0.0f, editor.getX(), (float) height);

    // Placed on the editor's grid lines 0, 3, 6, 9, 12 and 16.
    const std::pair<const char*, int> gains[] = { { "6dB", 5 }, { "3dB", 55 }, { "0dB", 110 },
                                                  { "-3dB", 162 }, { "-6dB", 218 }, { "-12dB", 290 } };

    std::vector<std::pair<juce::String, juce::Rectangle<float>>> labels;
    for (const auto& [text, y] : gains)
    {
        const auto textWidth = TextPlacement::lineWidth (font, text);
        // Centred on x = 15: a label 20 wide starts at x = 5 and ends at 25, where the editor
        // begins, before placeClear moves it.
        const juce::Rectangle<float> centred (15.0f - textWidth * 0.5f, (float) y, textWidth, 10.0f);
        labels.push_back ({ text, TextPlacement::placeClear (centred, leftOfEditor, { editor }, TextPlacement::Direction::down) });
    }
    return labels;
}

void CurveDesignComponent::paint (juce::Graphics& g)
{
    const auto Wd = getWidth(), Hd = getHeight();

    g.fillAll (juce::Colour (0xFF172B3F));
    g.setFont (10.0f);
    g.setColour (juce::Colours::grey);

    for (const auto& [text, box] : gainLabels (Wd, Hd, g.getCurrentFont()))
        g.drawText (text, box, juce::Justification::centred, false);

    g.drawLine (30.0f, (float) (Hd - 30), (float) (Wd - 10), (float) (Hd - 30));
    g.drawLine (30.0f, 0.0f, 30.0f, (float) (Hd - 30));

    // Log scale from 20 Hz at x = 40 to 24 kHz at x = Wd - 10: log10 (24000 / 20) equals log10
    // (1200), which gives a ratio of 1.
    const auto xOf = [Wd] (double f) { return 40.0 + (Wd - 50) * std::log10 (f / 20.0) / std::log10 (1200.0); };

    g.drawText ("100", (int) (xOf (100.0) - 15.0), Hd - 20, 30, 10, juce::Justification::centred, true);
    // A box 30 wide from x = 25 is centred on x = 40, which is xOf (20).
    g.drawText ("20", 25, Hd - 20, 30, 10, juce::Justification::centred, true);

    const std::pair<const char*, double> labels[] = { { "50", 50.0 }, { "200", 200.0 }, { "500", 500.0 }, { "1k", 1000.0 },
                                                      { "2k", 2000.0 }, { "5k", 5000.0 }, { "10k", 10000.0 } };
    for (const auto& [text, f] : labels)
        g.drawText (text, (int) (xOf (f) - 20.0), Hd - 20, 40, 10, juce::Justification::centred, true);

    g.drawText ("20kHz", Wd - 35, Hd - 25, 40, 20, juce::Justification::centredLeft, true);
}

void CurveDesignComponent::resized()
{
    // Only child 0 is sized; with no child, resizing does nothing.
    if (auto* editor = getChildComponent (0))
        editor->setBounds (editorBounds (getWidth(), getHeight()));
}
