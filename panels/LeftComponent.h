#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "styles/CompactToggleLookAndFeel.h"
#include "styles/CustomLF_V1.h"
#include "styles/LookAndFeel101.h"
#include "styles/SquareLookAndFeel.h"
#include "styles/SquareLookAndFeelEx.h"
#include "styles/QueuedValues.h"
#include "styles/UserEdits.h"
#include "model/UnitOwnSettings.h"

#include <functional>

// The input panel: mic gain, signal level, measurement mode with its 48V
// phantom power, the measurement channel, the signal check and the input
// level meter. Every user action goes to the selected unit at once.
class LeftComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public UserEditSource
{
public:
    LeftComponent();
    ~LeftComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    static float getMlValue();
    void setMlValue (float v);
    static float getNlValue();
    void setNlValue (float v);
    static bool getM48v();
    void setM48v (bool on);
    bool getEnable48vState() const;
    void setEnable48vState (bool on);

    // The selected unit's own 48V toggle and channel, shown without a send.
    void showOwnSettings (const UnitOwnSettings::Settings&);

    juce::Slider* getinputLevelSlider() noexcept { return &levelMeter; }
    juce::Label* getTopLabel() noexcept          { return &levelLabel; }

    // 0 = idle, 1 = check running.
    int getCheckState() const noexcept { return checkState; }

    // Measurement mode or the check changed, and when the panel joins a
    // window: the measurement panel takes clicks only in measurement mode
    // without a check, the master panel and the top bar only without a check.
    std::function<void (bool measureOn, bool checking)> onMeasureModeChanged;

    // The user's settings here: mic gain, signal level, measurement mode,
    // 48V and the input channel ("L", "R" or "S").
    bool acceptsUserAction (const UserSetting&) const;
    juce::var readUserSetting (const UserSetting&) const;
    // The control that shows the setting on screen, if the panel has one.
    juce::Component* controlOf (const UserSetting&) const;
    void applyAsUser (const UserSetting&, const juce::var&);

    // Mic gain in slider units 80..208, signal level -80..0, measurement
    // mode on, and the 48V state sent when measurement mode switches on.
    static float ml;
    static float nl;
    static bool mute48v;
    static bool en48v;

private:
    void applyMeasureMode();
    void selectChannel (char mode);
    void showChannel (char mode);
    void updateClickAcceptance();
    juce::Button* channelButton (const juce::String& mode) const;

    CustomLF_V1 buttonStyle;
    LookAndFeel101 meterStyle;
    SquareLookAndFeelEx micGainStyle;
    SquareLookAndFeel signalStyle;
    CompactToggleLookAndFeel toggleStyle;

    juce::ToggleButton enable48vToggle { "48V" };
    std::unique_ptr<juce::TextButton> measureButton;
    std::unique_ptr<juce::TextButton> checkButton;
    std::unique_ptr<juce::TextButton> leftButton;
    std::unique_ptr<juce::TextButton> rightButton;
    std::unique_ptr<juce::TextButton> stereoButton;
    juce::Slider micGainSlider;
    juce::Slider signalSlider;
    juce::Slider levelMeter;
    juce::Label levelLabel;
    int checkState = 0;
    char channel = 'S';
    QueuedValues queued;

    SliderGesture micGainGesture { micGainSlider, [this] (double before, double after)
                                   { tellUserEdit ({ UserControl::micGain }, before, after); } };
    SliderGesture signalGesture { signalSlider, [this] (double before, double after)
                                  { tellUserEdit ({ UserControl::signalLevel }, before, after); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LeftComponent)
};
