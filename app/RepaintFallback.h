#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// On Windows, the framework hands a window's repaints to the system only on
// the display's vertical blank. Where the display reports none (a remote or
// virtual display without a graphics adapter output), nothing painted after
// the window first opened would ever be shown. While the watched window sees
// no vertical blank, this paints the pending areas of every window itself.
class RepaintFallback : private juce::ComponentPeer::VBlankListener,
                        private juce::Timer
{
public:
    explicit RepaintFallback (juce::Component& window);
    ~RepaintFallback() override;

private:
    void onVBlank() override;
    void timerCallback() override;
    juce::ComponentPeer* listenToCurrentPeer();

    static constexpr int tickMs = 16;
    static constexpr juce::uint32 blankGapMs = 100;

    juce::Component& window;
    juce::uint32 listenedPeerId = 0;
    juce::uint32 lastBlankMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintFallback)
};
