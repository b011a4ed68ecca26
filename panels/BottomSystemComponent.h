#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/OutputConfiguration.h"
#include "styles/CustomizeLookAndFeel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The "SYSTEM SETTING" panel: clock source and sample clock, the output
// configuration (which switches the bands of the output bands panel) and
// the filter length.
class BottomSystemComponent : public juce::Component,
                              public juce::ComboBox::Listener
{
public:
    BottomSystemComponent();
    ~BottomSystemComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox*) override;

    int getComboCSValue() const;
    int getComboSFValue() const;
    int getComboSubValue() const;
    int getComboFilterValue() const;

    void setComboCSValue (int id);
    void setComboSFValue (int id);
    void setComboSubValue (int id);
    void setComboFilterValue (int id);

    void setLabelSL (const juce::String& text);
    juce::String getLabelSL() const;

    void setVersion (const juce::String& version);
    juce::String getVersionText() const;

    static std::uint8_t getMyMode();
    int getPhaseState() const noexcept { return phaseState; }

    // The output configuration number 1..9.
    static std::uint8_t mymode;

    // After the stereo format or the sub changed and FO went out: the new
    // configuration (none for a pair that is not one). The output bands
    // follow it, the response view is redrawn and the measurement starts anew.
    std::function<void (const std::optional<OutputConfiguration>&)> onOutputConfigurationChanged;

private:
    void applyOutputConfiguration();

    CustomizeLookAndFeel comboStyle;

    juce::ComboBox clockSourceBox;
    juce::ComboBox stereoFormatBox;
    juce::ComboBox subBox;
    juce::ComboBox filterTapBox;
    juce::Label sampleClockLabel;
    juce::Label versionLabel;

    // No control or report changes it.
    int phaseState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomSystemComponent)
};
