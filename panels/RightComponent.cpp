/*
 * Master strip of the panel: an input source box, mute and bypass buttons, two level meters and
 * the master fader. A user's clicks send a command through sendCommand and report the edit through
 * tellUserEdit. Outside setters either send as well (setMuteStatus1, setByPassStatus) or only
 * update the face (setMuteStatus, setByPassStatus_1). Values set from outside go through `queued`,
 * and the listeners send only when queued.takeIsCurrent accepts the change. Mute and bypass state
 * live in static members shared by every instance. applyAsUser replays settings through the same
 * click handler the buttons use.
 */
#include "panels/RightComponent.h"

#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "panels/LeftComponent.h"
#include "styles/LevelMeterDrawing.h"
#include "styles/PanelStyle.h"

#include <limits>

// Static, so both flags are shared by all instances; each constructor resets them.
bool RightComponent::mute = true;
bool RightComponent::onoff = false;

namespace
{
    // The bar runs continuously over -60..0 (interval 0). It ignores clicks, so the user cannot
    // drag a level.
    void setUpMeter (juce::Slider& meter, const juce::String& id, juce::LookAndFeel& style)
    {
        meter.setComponentID (id);
        meter.setSliderStyle (juce::Slider::LinearBarVertical);
        meter.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        meter.setInterceptsMouseClicks (false, false);
        meter.setRange (-60.0, 0.0, 0.0);
        meter.setValue (0.0, juce::dontSendNotification);
        meter.setLookAndFeel (&style);
        meter.setColour (juce::Slider::thumbColourId, juce::Colours::black.withAlpha (0.95f));
        meter.setColour (juce::Slider::textBoxOutlineColourId, PanelStyle::background);
        // The meter covers its bounds: a new level repaints the meter alone.
        meter.setOpaque (true);
    }
}

RightComponent::RightComponent()
{
    setName ("Master");

    sourceBox.setComponentID ("source");
    sourceBox.addChoice ("ANALOG", 1);
    sourceBox.addChoice ("AES/EBU", 2);
    // Only choices the user makes report an edit, with the ids before and after.
    sourceBox.onUserChoice = [this] (int before, int after) { tellUserEdit ({ UserControl::inputSource }, before, after); };
    sourceBox.setJustificationType (juce::Justification::centred);
    sourceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    sourceBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    sourceBox.setLookAndFeel (&comboStyle);
    // The asynchronous notification reaches comboBoxChanged after construction, where it sends
    // only if `queued` accepts it.
    sourceBox.setSelectedId (1, juce::sendNotificationAsync);
    sourceBox.addListener (this);
    addAndMakeVisible (sourceBox);

    // The unit starts muted, and showMute paints the button to match.
    mute = true;
    muteButton = std::make_unique<juce::TextButton> ("MUTE");
    muteButton->setComponentID ("mute");
    muteButton->setLookAndFeel (&buttonStyle);
    muteButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    muteButton->addListener (this);
    addAndMakeVisible (*muteButton);
    showMute();

    // Face and flag agree from the start: processing, so the first click
    // switches to bypass.
    onoff = false;
    bypassButton = std::make_unique<juce::TextButton>();
    bypassButton->setComponentID ("bypass");
    bypassButton->setLookAndFeel (&buttonStyle);
    bypassButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    bypassButton->addListener (this);
    addAndMakeVisible (*bypassButton);
    showBypass();

    setUpMeter (leftMeter, "leftMeter", meterStyle);
    setUpMeter (rightMeter, "rightMeter", meterStyle);
    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);

    masterSlider.setComponentID ("master");
    masterSlider.setSliderStyle (juce::Slider::LinearVertical);
    masterSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The fader covers -60..+6 in steps of 1 and starts at 0 without notifying, so no GA command
    // is sent at construction.
    masterSlider.setRange (-60.0, 6.0, 1.0);
    masterSlider.setValue (0.0, juce::dontSendNotification);
    masterSlider.setLookAndFeel (&masterStyle);
    masterSlider.addListener (this);
    addAndMakeVisible (masterSlider);

    // Called here so the children have bounds even before the parent sizes this component.
    resized();
}

RightComponent::~RightComponent()
{
    // Each control is detached from its style before the component's members are destroyed.
    muteButton->setLookAndFeel (nullptr);
    bypassButton->setLookAndFeel (nullptr);
    leftMeter.setLookAndFeel (nullptr);
    rightMeter.setLookAndFeel (nullptr);
    masterSlider.setLookAndFeel (nullptr);
    sourceBox.setLookAndFeel (nullptr);
}

void RightComponent::resized()
{
    // Fixed pixel layout: the meters sit side by side, 10 wide at x 14 and x 25, beside the tick
    // marks drawn in paint.
    sourceBox.setBounds (15, 5, 90, 20);
    bypassButton->setBounds (5, 330, 65, 25);
    muteButton->setBounds (73, 330, 50, 25);
    leftMeter.setBounds (14, 35, 10, 263);
    rightMeter.setBounds (25, 35, 10, 263);
    masterSlider.setBounds (80, 25, 24, 283);
}

void RightComponent::paint (juce::Graphics& g)
{
    // Each label's y sits beside a tick; the "0" label is drawn separately at y 32.
    static constexpr const char* scale[] = { "-5", "-10", "-15", "-20", "-30", "-40", "-50", "-60" };
    static constexpr int scaleY[] = { 64, 97, 129, 162, 194, 227, 259, 292 };

    g.fillAll (PanelStyle::background);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    PanelStyle::drawCaption (g, "LEVEL", { 15, 300, 50, 25 }, juce::Justification::centredLeft);
    PanelStyle::drawCaption (g, "MASTER", { 70, 300, 60, 25 }, juce::Justification::centredLeft);

    for (int i = 0; i <= 16; ++i)
    {
        // There are 17 ticks spaced 16.25 apart from y 36, truncated to whole pixels; i = 16 gives
        // 296, near the meters' bottom edge at 298.
        const auto y = (int) (i * 16.25 + 36);
        g.drawHorizontalLine (y, 35.0f, 40.0f);
    }

    g.setFont (10.0f);
    PanelStyle::drawCaption (g, "0", { 45, 32, 30, 10 }, juce::Justification::centredLeft);
    for (int i = 0; i < 8; ++i)
        PanelStyle::drawCaption (g, scale[i], { 45, scaleY[i], 35, 10 }, juce::Justification::centredLeft);
}

float RightComponent::getMasterSliderValue() const
{
    return (float) masterSlider.getValue();
}

void RightComponent::setMasterSliderValue (float v)
{
    // Going through `queued` lets sliderValueChanged tell this change from a user's drag.
    queued.set (masterSlider, v);
}

bool RightComponent::getMuteStatus()   { return mute; }
bool RightComponent::getByPassStatus() { return onoff; }

void RightComponent::showMute()
{
    muteButton->setColour (juce::TextButton::buttonColourId, mute ? PanelStyle::onColour : PanelStyle::offColour);
}

void RightComponent::showBypass()
{
    bypassButton->setColour (juce::TextButton::buttonColourId, onoff ? PanelStyle::onColour : PanelStyle::offColour);
    // onoff true shows "BYPASS"; false shows "PROCESS".
    bypassButton->setButtonText (onoff ? "BYPASS" : "PROCESS");
}

void RightComponent::setMuteStatus (bool on)
{
    mute = on;
    showMute();
    repaint();
}

// Unlike setMuteStatus, this also tells the unit: MU 1 when muted, 0 otherwise.
void RightComponent::setMuteStatus1 (bool on)
{
    mute = on;
    showMute();
    sendCommand.sendMUCommand (on ? 1 : 0);
    repaint();
}

// With no phaseState callback, or a phase of 0, processing is OP 1; any other phase gives OP 3.
// Bypass is OP 0.
void RightComponent::sendProcessCommand()
{
    const auto phase = phaseState ? phaseState() : 0;
    sendCommand.sendOPCommand (phase == 0 ? 1 : 3);
}

void RightComponent::setByPassStatus (bool on)
{
    onoff = on;
    showBypass();

    if (on)
        sendCommand.sendOPCommand (0);
    else
        sendProcessCommand();

    repaint();
}

void RightComponent::setByPassStatus_1 (bool processing)
{
    // The argument means processing, the inverse of onoff. Only the face changes and no command is
    // sent.
    onoff = ! processing;
    showBypass();
    repaint();
}

int RightComponent::getAnalogComboValue() const
{
    // Ids 1 and 2 give 0 and 1; with nothing selected the result is -1.
    return sourceBox.getSelectedId() - 1;
}

void RightComponent::setAnalogComboValue (int v)
{
    // A value from a file may be anything: one without an id selects nothing.
    const auto id = (juce::int64) v + 1;
    queued.set (sourceBox, id <= std::numeric_limits<int>::max() ? (int) id : 0);
    repaint();
}

void RightComponent::setLevelSliderValue (float a, float b, float c, float d)
{
    // A maximum below the new level would later pull the shown value back
    // down to it, and the report would never be seen.
    LevelMeterDrawing::setPeak (leftMeter, c);
    // For example, with a level of -10 and a peak of -20 the maximum becomes -10.
    leftMeter.setMaxValue (juce::jmax (c, a), juce::sendNotificationAsync, false);
    leftMeter.setValue (a, juce::sendNotificationAsync);
    LevelMeterDrawing::setPeak (rightMeter, d);
    rightMeter.setMaxValue (juce::jmax (d, b), juce::sendNotificationAsync, false);
    rightMeter.setValue (b, juce::sendNotificationAsync);
}

void RightComponent::warnIfMeasuring()
{
    // Called after a bypass click, so the user is warned when measure mode is on.
    if (LeftComponent::getM48v())
        WarningAlerts::show ("warning", "please insure the system is \"Measure OFF\"");
}

void RightComponent::buttonClicked (juce::Button* button)
{
    if (button == bypassButton.get())
    {
        // The flag is flipped first, so the face, the command and the reported edit (before =
        // !onoff, after = onoff) all use the new state.
        onoff = ! onoff;
        showBypass();

        if (onoff)
            sendCommand.sendOPCommand (0);
        else
            sendProcessCommand();

        warnIfMeasuring();
        tellUserEdit ({ UserControl::bypass }, ! onoff, onoff);
    }
    else if (button == muteButton.get())
    {
        mute = ! mute;
        showMute();
        sendCommand.sendMUCommand (mute ? 1 : 0);
        tellUserEdit ({ UserControl::mute }, ! mute, mute);
    }
}

void RightComponent::sliderValueChanged (juce::Slider* slider)
{
    // Only changes that `queued` accepts send the level, as a float.
    if (slider == &masterSlider && queued.takeIsCurrent (masterSlider))
        sendCommand.sendGACommand ((float) masterSlider.getValue());
}

void RightComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &sourceBox)
        return;

    const auto isCurrent = queued.takeIsCurrent (sourceBox);
    const auto id = sourceBox.getSelectedId();
    // Only ids 1 and 2 send, as 0 or 1; an id of 0 from an out-of-range file value sends nothing.
    if ((id == 1 || id == 2) && isCurrent)
        sendCommand.sendSECommand (id - 1);
}

//==============================================================================
bool RightComponent::acceptsUserAction (const UserSetting& setting) const
{
    // Only the four controls this strip owns can take a user's action; any other setting is
    // refused.
    switch (setting.control)
    {
        case UserControl::inputSource: return takesUserClicks (sourceBox, *this);
        case UserControl::masterLevel: return takesUserClicks (masterSlider, *this);
        case UserControl::bypass:      return takesUserClicks (*bypassButton, *this);
        case UserControl::mute:        return takesUserClicks (*muteButton, *this);
        default:                       return false;
    }
}

juce::var RightComponent::readUserSetting (const UserSetting& setting) const
{
    switch (setting.control)
    {
        // The input source is read as its combo id (1 or 2), not as the 0-based value
        // getAnalogComboValue gives.
        case UserControl::inputSource: return sourceBox.getSelectedId();
        case UserControl::masterLevel: return masterSlider.getValue();
        case UserControl::bypass:      return onoff;
        case UserControl::mute:        return mute;
        default:                       return {};
    }
}

juce::Component* RightComponent::controlOf (const UserSetting& setting) const
{
    // The cast lets a const method hand out the controls as mutable components.
    auto& self = const_cast<RightComponent&> (*this);
    switch (setting.control)
    {
        case UserControl::inputSource: return &self.sourceBox;
        case UserControl::masterLevel: return &self.masterSlider;
        case UserControl::bypass:      return self.bypassButton.get();
        case UserControl::mute:        return self.muteButton.get();
        default:                       return nullptr;
    }
}

void RightComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    // The replay scope covers the whole call. Bypass and mute go through buttonClicked only when
    // the state differs, so replaying the current value sends nothing and reports no edit.
    const ScopedReplay replay (*this);

    switch (setting.control)
    {
        case UserControl::inputSource:
            // The value is taken as a combo id, as readUserSetting gives it.
            queued.set (sourceBox, (int) value);
            break;
        case UserControl::masterLevel:
            queued.set (masterSlider, (double) value);
            break;
        case UserControl::bypass:
            if (onoff != (bool) value)
                buttonClicked (bypassButton.get());
            break;
        case UserControl::mute:
            if (mute != (bool) value)
                buttonClicked (muteButton.get());
            break;
        default:
            break;
    }
}
