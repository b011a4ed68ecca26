#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/OutputConfiguration.h"
#include "model/ValueOrigins.h"
#include "styles/CustomizeLookAndFeel.h"
#include "styles/QueuedValues.h"
#include "styles/UserEdits.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The "SYSTEM SETTING" panel: clock source and sample clock, the output
// configuration (which switches the bands of the output bands panel) and
// the filter length.
class BottomSystemComponent : public juce::Component,
                              public juce::ComboBox::Listener,
                              public UserEditSource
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

    // Another unit selected: the sample clock and the version it has not
    // reported yet are shown as unknown.
    void showReadingsUnknown();

    void setLabelSL (const juce::String& text);
    juce::String getLabelSL() const;

    void setVersion (const juce::String& version);
    juce::String getVersionText() const;

    static std::uint8_t getMyMode();
    int getPhaseState() const noexcept { return phaseState; }

    // The user's settings here, as box ids: clock source, stereo format, sub
    // and filter tap. A replay selects the id as a choice from the list does,
    // and the panel's handler has run when it returns.
    bool acceptsUserAction (const UserSetting&) const;
    juce::var readUserSetting (const UserSetting&) const;
    // The control that shows the setting on screen, if the panel has one.
    juce::Component* controlOf (const UserSetting&) const;
    void applyAsUser (const UserSetting&, const juce::var&);

    // The output configuration number 1..9.
    static std::uint8_t mymode;

    // After the stereo format or the sub changed and FO went out: the new
    // configuration (none for a pair that is not one). The output bands
    // follow it, the response view is redrawn and the measurement starts anew.
    // byUnit: the unit reported the boxes' values, rather than the user choosing them.
    std::function<void (const std::optional<OutputConfiguration>&, bool byUnit)> onOutputConfigurationChanged;

private:
    void applyOutputConfiguration (bool send, ValueOrigins::Origin changedBy);

    CustomizeLookAndFeel comboStyle;

    UserComboBox* boxFor (UserControl) const;

    UserComboBox clockSourceBox;
    UserComboBox stereoFormatBox;
    UserComboBox subBox;
    UserComboBox filterTapBox;
    juce::Label sampleClockLabel;
    juce::Label versionLabel;

    // No control or report changes it.
    int phaseState = 0;

    QueuedValues queued;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomSystemComponent)
};
