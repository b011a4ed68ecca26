#include <gtest/gtest.h>

#include "app/WindowFit.h"

// The fixed-size window on screens of common sizes and desktop scales. The
// work areas are in the desktop's coordinates, as the system reports them:
// the screen's pixels divided by its scale, less the taskbar (48 at 100 %).
// The window is 1026 x 752 with its title bar and border.
TEST (WindowFit, TheWindowAndItsTitleBarLieInTheWorkAreaAtAReadableSize)
{
    const juce::Point<int> window { 1026, 752 };

    struct Case
    {
        const char* name;
        juce::Rectangle<int> workArea;
        double desktopScale;
        bool fits;            // the whole window inside the work area
        double scale;         // expected global scale factor (within 0.001)
    };
    const Case cases[] = {
        // 1920 x 1080 at 150 %: 1280 x 720, taskbar 32 high.
        { "1920x1080 at 150 %", { 0, 0, 1280, 688 }, 1.5, true, 688.0 / 752 },
        { "1920x1080 at 125 %", { 0, 0, 1536, 826 }, 1.25, true, 1.0 },
        { "1920x1080 at 100 %", { 0, 0, 1920, 1032 }, 1.0, true, 1.0 },
        { "1366x768 at 100 %", { 0, 0, 1366, 720 }, 1.0, true, 720.0 / 752 },
        { "1280x800 at 100 %", { 0, 0, 1280, 752 }, 1.0, true, 1.0 },
        { "2560x1440 at 175 %", { 0, 0, 1462, 790 }, 1.75, true, 1.0 },
        { "3840x2160 at 200 %", { 0, 0, 1920, 1032 }, 2.0, true, 1.0 },
        { "2880x1800 at 225 % (narrow laptop)", { 0, 0, 1280, 768 }, 2.25, true, 1.0 },
        { "1280x720 at 150 % (a tablet)", { 0, 0, 853, 448 }, 1.5, true, 448.0 / 752 },
        { "taskbar on the left, 1920x1080 at 150 %", { 40, 0, 1240, 720 }, 1.5, true, 720.0 / 752 },
        { "taskbar on top, 1366x768 at 100 %", { 0, 40, 1366, 728 }, 1.0, true, 728.0 / 752 },
        { "second screen to the left", { -1920, 0, 1920, 1040 }, 1.0, true, 1.0 },
        // Too small to fit at a readable size: three quarters of the size at 100 %.
        { "800x600 at 100 %", { 0, 0, 800, 560 }, 1.0, false, 0.75 },
        { "1024x600 at 150 % (a netbook)", { 0, 0, 682, 368 }, 1.5, false, 0.5 },
    };

    for (const auto& c : cases)
    {
        const auto p = WindowFit::place (c.workArea, c.desktopScale, window);
        EXPECT_NEAR (p.scale, c.scale, 0.001) << c.name;
        EXPECT_LE (p.scale, 1.0) << c.name << ": never larger than designed";
        EXPECT_GE (p.scale * c.desktopScale, 0.75 - 1.0e-9) << c.name << ": readable";
        EXPECT_EQ (c.workArea.contains (p.onScreen), c.fits) << c.name << ": " << p.onScreen.toString();

        // Its size is the window's at that scale, to the pixel.
        EXPECT_NEAR (p.onScreen.getWidth(), window.x * p.scale, 1.0) << c.name;
        EXPECT_NEAR (p.onScreen.getHeight(), window.y * p.scale, 1.0) << c.name;

        // The title bar (the top 26 pixels at scale 1) is always on the screen.
        const auto titleBar = p.onScreen.withHeight ((int) (26 * p.scale));
        EXPECT_TRUE (c.workArea.contains (titleBar.getPosition())) << c.name;
        EXPECT_TRUE (c.workArea.contains (titleBar.getBottomLeft().translated (0, -1))) << c.name;

        // Centred where it fits.
        if (c.fits)
        {
            EXPECT_NEAR (p.onScreen.getCentreX(), c.workArea.getCentreX(), 1) << c.name;
            EXPECT_NEAR (p.onScreen.getCentreY(), c.workArea.getCentreY(), 1) << c.name;
        }
        else
        {
            EXPECT_EQ (p.onScreen.getY(), c.workArea.getY()) << c.name << ": from the top";
            EXPECT_GE (p.onScreen.getX(), c.workArea.getX()) << c.name;
        }

        // In the framework's coordinates once the scale is set, the window
        // keeps its size.
        EXPECT_NEAR (p.windowBounds().getWidth(), window.x, 2) << c.name;
        EXPECT_NEAR (p.windowBounds().getHeight(), window.y, 2) << c.name;
    }
}
