#pragma once

#include <juce_graphics/juce_graphics.h>

// The main window has a fixed size. Where the screen's work area (the
// screen less the taskbar or panels, in the desktop's coordinates, which
// the system has already divided by its own scale, such as 150 %) is too
// small for it, the whole window, title bar included, is drawn smaller (the
// framework's global scale factor), so that it lies inside the work area.
// It is never drawn smaller than three quarters of the size it has on a
// screen at 100 %: below that its text is no longer readable. A window that
// even then does not fit is placed at the top left of the work area, so
// that its title bar, by which it is moved, is on the screen.
namespace WindowFit
{
    inline constexpr double smallestReadableSize = 0.75;

    struct Placement
    {
        double scale = 1.0;                 // the global scale factor: 1 or less
        juce::Rectangle<int> onScreen;      // where the window lies, in the work area's coordinates

        // The window's bounds in the framework's coordinates once the scale is set.
        juce::Rectangle<int> windowBounds() const;
    };

    // windowSize: the window's full size (content, title bar, border) at scale 1;
    // desktopScale: the system's scale of the screen (1.5 at 150 %).
    Placement place (juce::Rectangle<int> workArea, double desktopScale, juce::Point<int> windowSize);
}
