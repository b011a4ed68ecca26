#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

// The grid background of the target curve editor: gain and frequency labels
// and the axes. The center panel puts the editor inside it.
class CurveDesignComponent : public juce::Component
{
public:
    CurveDesignComponent() = default;

    // The bounds the editor gets inside a background of this size.
    static juce::Rectangle<int> editorBounds (int width, int height) noexcept
    {
        return { 25, 0, juce::jmax (0, width - 25), juce::jmax (0, height - 30) };
    }

    // The gain labels "6dB" .. "-12dB", each centred on x = 15 at its grid
    // line, 10 high. The editor is drawn over the background, so a label it
    // would cover moves: left just far enough when it fits left of the
    // editor, else down just below it.
    static std::vector<std::pair<juce::String, juce::Rectangle<float>>> gainLabels (int width, int height,
                                                                                   const juce::Font& font);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDesignComponent)
};
