/*
 * Table test for TextPlacement::placeClear. It takes a text box, the area the box must stay
 * inside, the boxes already taken and a direction. It returns the box moved as little as needed:
 * first sideways into the area, then up or down past every taken box it overlaps.
 */
#include <gtest/gtest.h>

#include "styles/TextPlacement.h"

using juce::Rectangle;
using Direction = TextPlacement::Direction;

TEST (TextPlacement, MovesByTheLeastThatKeepsTheTextWhole)
{
    const Rectangle<float> area (0, 0, 100, 100);

    struct Case
    {
        const char* what;
        Rectangle<float> box;
        std::vector<Rectangle<float>> taken;
        Direction direction;
        Rectangle<float> expected;
    };

    // Trace of the third-from-last case: the box first moves to y = 17, just under the box ending
    // there. It then overlaps the box spanning y = 20 to 25 and moves again, to y = 25. Shared
    // edges, at x = 40 and y = 20 in the next case, don't count as overlap.
    const Case cases[] = {
        { "inside and clear: stays", { 10, 10, 30, 10 }, { { 50, 10, 10, 10 } }, Direction::down, { 10, 10, 30, 10 } },
        { "past the left edge: just inside", { -12, 10, 30, 10 }, {}, Direction::down, { 0, 10, 30, 10 } },
        { "past the right edge: just inside", { 85, 10, 30, 10 }, {}, Direction::down, { 70, 10, 30, 10 } },
        { "wider than the area: from its left edge", { -5, 10, 120, 10 }, {}, Direction::down, { 0, 10, 120, 10 } },
        { "on a box: just below it", { 10, 10, 30, 10 }, { { 20, 5, 10, 12 } }, Direction::down, { 10, 17, 30, 10 } },
        { "on a box: just above it", { 10, 80, 30, 10 }, { { 0, 85, 100, 15 } }, Direction::up, { 10, 75, 30, 10 } },
        { "below one box onto the next: below both", { 10, 10, 30, 10 }, { { 20, 5, 10, 12 }, { 0, 20, 15, 5 } },
          Direction::down, { 10, 25, 30, 10 } },
        { "touching is not meeting", { 10, 10, 30, 10 }, { { 40, 10, 10, 10 }, { 10, 20, 30, 5 } }, Direction::down,
          { 10, 10, 30, 10 } },
        { "first sideways, then down", { 90, 10, 30, 10 }, { { 75, 0, 10, 15 } }, Direction::down, { 70, 15, 30, 10 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TextPlacement::placeClear (c.box, area, c.taken, c.direction), c.expected) << c.what;
}
