#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where a text that has a place of its own goes when that place would cut it
// (at the edge of the component that draws it) or put it under something
// (another text, a control): it moves by the least that keeps it whole.
namespace TextPlacement
{
    enum class Direction { down, up };

    // First sideways, just far enough to lie inside the area (a box wider
    // than the area keeps its left edge at the area's); then, while it meets
    // one of the taken boxes, just past that box in the given direction.
    // Gives up after a few moves and returns the last place.
    juce::Rectangle<float> placeClear (juce::Rectangle<float> box, juce::Rectangle<float> area,
                                       const std::vector<juce::Rectangle<float>>& taken, Direction direction);

    // The width a line of text takes in the font, rounded up to whole pixels.
    float lineWidth (const juce::Font& font, const juce::String& text);
}
