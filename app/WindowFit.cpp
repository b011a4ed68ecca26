#include "app/WindowFit.h"

#include <algorithm>
#include <cmath>

juce::Rectangle<int> WindowFit::Placement::windowBounds() const
{
    const auto at = [this] (int v) { return (int) std::lround (v / scale); };
    return { at (onScreen.getX()), at (onScreen.getY()), at (onScreen.getWidth()), at (onScreen.getHeight()) };
}

WindowFit::Placement WindowFit::place (juce::Rectangle<int> workArea, double desktopScale, juce::Point<int> windowSize)
{
    Placement p;

    if (windowSize.x <= 0 || windowSize.y <= 0 || workArea.isEmpty())
    {
        p.onScreen = workArea.withSize (std::max (0, windowSize.x), std::max (0, windowSize.y));
        return p;
    }

    // Whole pixels: a window scaled to a fraction of a pixel more than the
    // area would reach past it.
    const double fits = std::min ((double) workArea.getWidth() / windowSize.x, (double) workArea.getHeight() / windowSize.y);
    const double readable = smallestReadableSize / std::max (desktopScale, 0.01);
    p.scale = std::min (1.0, std::max (fits, readable));

    const int width = (int) std::floor (windowSize.x * p.scale + 1.0e-9);
    const int height = (int) std::floor (windowSize.y * p.scale + 1.0e-9);

    // Centred; where it does not fit, from the top left of the work area.
    p.onScreen = { workArea.getX() + std::max (0, (workArea.getWidth() - width) / 2),
                   workArea.getY() + std::max (0, (workArea.getHeight() - height) / 2),
                   width, height };
    return p;
}
