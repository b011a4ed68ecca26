/*
 * Moves a text box sideways into its area, steps it past overlapping boxes, and measures text
 * widths.
 */
#include "styles/TextPlacement.h"

#include <algorithm>
#include <cmath>

namespace TextPlacement
{

namespace
{
    bool meets (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        // Only an overlap with area counts, so a box moved to another's exact edge is clear of it.
        return a.intersects (b) && ! a.getIntersection (b).isEmpty();
    }

    constexpr int maxMoves = 8;
}

juce::Rectangle<float> placeClear (juce::Rectangle<float> box, juce::Rectangle<float> area,
                                   const std::vector<juce::Rectangle<float>>& taken, Direction direction)
{
    if (box.getRight() > area.getRight())
        box.setX (area.getRight() - box.getWidth());
    if (box.getX() < area.getX())
        box.setX (area.getX());

    for (int move = 0; move < maxMoves; ++move)
    {
        const auto blocking = std::find_if (taken.begin(), taken.end(), [&box] (const auto& t) { return meets (box, t); });
        if (blocking == taken.end())
            break;

        // Moving down past a box spanning y 10 to 30 puts the top at 30; moving up, a 12-high box
        // goes to y -2.
        box.setY (direction == Direction::down ? blocking->getBottom() : blocking->getY() - box.getHeight());
    }

    return box;
}

float lineWidth (const juce::Font& font, const juce::String& text)
{
    return std::ceil (font.getStringWidthFloat (text));
}

}
