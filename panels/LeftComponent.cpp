/*
 * Builds and lays out the input panel, turns slider moves and button clicks into commands for the
 * selected unit, and mirrors the settings in static members with static getters. Two states drive
 * the rest: measurement mode (mute48v) and the check (checkState). applyMeasureMode sends the mode
 * and resets the channel to stereo, and updateClickAcceptance works out from both states which
 * controls take clicks and passes them to onMeasureModeChanged. Values set from outside go through
 * QueuedValues, and a slider's change is sent only when that queue accepts it. User edits go out
 * through tellUserEdit, and applyAsUser replays a setting by calling the same handler a click
 * would.
 */
#include "panels/LeftComponent.h"

#include "link/Globals.h"
#include "panels/BottomPanelComponent.h"
#include "styles/PanelStyle.h"
#include "styles/TextFit.h"

// Starting values only; the constructor overwrites all four from its controls.
float LeftComponent::ml = 190.0f;
float LeftComponent::nl = -80.0f;
bool LeftComponent::mute48v = false;
bool LeftComponent::en48v = true;

namespace
{
    const juce::Colour orange { juce::Colours::orange };

    // The listener and the style must outlive the button; the destructor detaches each button's
    // style.
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, const juce::String& id, juce::Colour colour,
                                                  juce::LookAndFeel& style, juce::Button::Listener& listener)
    {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setComponentID (id);
        b->setLookAndFeel (&style);
        b->setColour (juce::TextButton::buttonColourId, colour);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->addListener (&listener);
        return b;
    }

    // Seventeen ticks 14.375 px apart and nine labels, one on every second tick, each in a 25 by
    // 10 box that ends at labelX + 25.
    void drawScale (juce::Graphics& g, int tickX, int tickTop, int labelX, const char* const (&labels)[9])
    {
        // Every second tick rounded down: 14.375 * 2 = 28.75 px apart, so with tickTop 31 the
        // first box spans 27..37 around the tick at 31.
        static constexpr int labelY[] = { 27, 55, 84, 113, 142, 170, 199, 228, 257 };

        g.setColour (juce::Colours::white);
        for (int i = 0; i <= 16; ++i)
        {
            // Truncated, e.g. i = 3 and tickTop 31: 43.125 + 31 gives y 74.
            const auto y = (int) (i * 14.375 + tickTop);
            g.drawHorizontalLine (y, (float) tickX, (float) tickX + 5.0f);
        }

        g.setFont (10.0f);
        for (int i = 0; i < 9; ++i)
            PanelStyle::drawCaption (g, labels[i], { labelX, labelY[i], 25, 10 }, juce::Justification::centredRight);
    }
}

LeftComponent::LeftComponent()
{
    setName ("Input");

    measureButton = makeButton ("Measure OFF", "measure", PanelStyle::offColour, buttonStyle, *this);
    checkButton   = makeButton ("CHECK", "check", juce::Colours::black, buttonStyle, *this);
    leftButton    = makeButton ("L", "L", juce::Colours::black, buttonStyle, *this);
    rightButton   = makeButton ("R", "R", juce::Colours::black, buttonStyle, *this);
    stereoButton  = makeButton ("STEREO", "STEREO", juce::Colours::black, buttonStyle, *this);

    for (auto* b : { measureButton.get(), checkButton.get(), leftButton.get(), rightButton.get(), stereoButton.get() })
        addAndMakeVisible (b);

    enable48vToggle.setComponentID ("48V");
    enable48vToggle.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    enable48vToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    // Starts on; en48v is read from this state below.
    enable48vToggle.setToggleState (true, juce::dontSendNotification);
    enable48vToggle.setLookAndFeel (&toggleStyle);
    enable48vToggle.addListener (this);
    addAndMakeVisible (enable48vToggle);

    levelLabel.setComponentID ("level");
    levelLabel.setText ("0 dB", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, juce::Colours::lightgreen);
    levelLabel.setFont (13.0f);
    levelLabel.setMinimumHorizontalScale (TextFit::defaultMinScale);
    addAndMakeVisible (levelLabel);

    micGainSlider.setComponentID ("micGain");
    micGainSlider.setSliderStyle (juce::Slider::LinearVertical);
    micGainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    micGainSlider.setRange (80.0, 208.0, 1.0);
    // The async notification arrives after the listener below has been added, so
    // sliderValueChanged sees it.
    micGainSlider.setValue (190.0, juce::sendNotificationAsync);
    micGainSlider.setLookAndFeel (&micGainStyle);
    micGainSlider.addListener (this);
    addAndMakeVisible (micGainSlider);

    levelMeter.setComponentID ("meter");
    levelMeter.setSliderStyle (juce::Slider::LinearBarVertical);
    levelMeter.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The meter only displays a level and never takes clicks.
    levelMeter.setInterceptsMouseClicks (false, false);
    levelMeter.setRange (-80.0, 0.0, 0.0);
    levelMeter.setValue (0.0, juce::dontSendNotification);
    levelMeter.setLookAndFeel (&meterStyle);
    levelMeter.setColour (juce::Slider::thumbColourId, juce::Colours::black.withAlpha (0.95f));
    levelMeter.setColour (juce::Slider::textBoxOutlineColourId, PanelStyle::background);
    addAndMakeVisible (levelMeter);

    signalSlider.setComponentID ("signal");
    signalSlider.setSliderStyle (juce::Slider::LinearVertical);
    signalSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    signalSlider.setRange (-80.0, 0.0, 1.0);
    signalSlider.setValue (-80.0, juce::sendNotificationAsync);
    signalSlider.setLookAndFeel (&signalStyle);
    signalSlider.addListener (this);
    addAndMakeVisible (signalSlider);

    // The statics follow the controls from here on.
    ml = (float) micGainSlider.getValue();
    nl = (float) signalSlider.getValue();
    checkState = 0;
    mute48v = false;
    en48v = enable48vToggle.getToggleState();

    // Start in the "Measure OFF" state in full, so the controls that follow
    // the measurement mode follow it from the start.
    stereoButton->setColour (juce::TextButton::textColourOffId, orange);
    // With measurement off and no check running, the channel buttons and CHECK take no clicks.
    updateClickAcceptance();

    // Run again by the framework when the panel gets its real size, which recomputes the label
    // border from the actual width.
    resized();
}

LeftComponent::~LeftComponent()
{
    // Detached in the body, before the style members are destroyed.
    for (auto* b : { measureButton.get(), checkButton.get(), leftButton.get(), rightButton.get(), stereoButton.get() })
        b->setLookAndFeel (nullptr);

    enable48vToggle.setLookAndFeel (nullptr);
    micGainSlider.setLookAndFeel (nullptr);
    signalSlider.setLookAndFeel (nullptr);
    levelMeter.setLookAndFeel (nullptr);
}

void LeftComponent::resized()
{
    measureButton->setBounds (2, 5, 65, 20);
    enable48vToggle.setBounds (70, 5, 45, 20);
    levelLabel.setBounds (120, 5, 60, 20);

    // The label reaches past the panel's right border: its text ends inside.
    const auto hidden = juce::jmax (0, levelLabel.getRight() - (getWidth() - 1));
    levelLabel.setBorderSize ({ 1, 3, 1, 1 + hidden });
    micGainSlider.setBounds (30, 18, 24, 257);
    levelMeter.setBounds (75, 29, 15, 234);
    signalSlider.setBounds (130, 18, 24, 254);
    checkButton->setBounds (20, 300, 120, 25);
    leftButton->setBounds (20, 330, 30, 25);
    stereoButton->setBounds (52, 330, 56, 25);
    rightButton->setBounds (110, 330, 30, 25);
}

void LeftComponent::parentHierarchyChanged()
{
    // The constructor's report came before an owner could set onMeasureModeChanged; this one
    // reaches it once the panel has a parent.
    updateClickAcceptance();
}

void LeftComponent::paint (juce::Graphics& g)
{
    // Top to bottom, in the order of labelY in drawScale.
    static constexpr const char* micGainScale[9] = { "64", "56", "48", "40", "32", "24", "16", "8", "0" };
    static constexpr const char* levelScale[9] = { "0", "-5", "-10", "-15", "-20", "-30", "-40", "-50", "-60" };

    g.fillAll (PanelStyle::background);
    // Mic gain scale: ticks at x 30..35, labels from x 0.
    drawScale (g, 30, 31, 0, micGainScale);

    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colours::white);
    PanelStyle::drawCaption (g, "MIC GAIN", { 20, 270, 60, 20 }, juce::Justification::centredLeft);
    PanelStyle::drawCaption (g, "LEVEL", { 75, 270, 40, 20 }, juce::Justification::centredLeft);
    PanelStyle::drawCaption (g, "SIGNAL", { 130, 270, 50, 20 }, juce::Justification::centredLeft);

    // Level scale right of the meter: ticks at x 90..95, labels from x 90.
    drawScale (g, 90, 30, 90, levelScale);
}

float LeftComponent::getMlValue() { return ml; }
float LeftComponent::getNlValue() { return nl; }
bool LeftComponent::getM48v()     { return mute48v; }

// The static is set at once; the slider gets the value through queued, and sliderValueChanged
// sends ML only if queued.takeIsCurrent accepts that change.
void LeftComponent::setMlValue (float v)
{
    ml = v;
    queued.set (micGainSlider, v);
}

void LeftComponent::setNlValue (float v)
{
    nl = v;
    queued.set (signalSlider, v);
}

// Goes through applyMeasureMode, so it sends MT and CR and resets the channel to stereo like a
// click does, but reports no user edit.
void LeftComponent::setM48v (bool on)
{
    mute48v = on;
    applyMeasureMode();
}

bool LeftComponent::getEnable48vState() const
{
    return enable48vToggle.getToggleState();
}

// Neither sends a command nor reports a user edit.
void LeftComponent::setEnable48vState (bool on)
{
    enable48vToggle.setToggleState (on, juce::dontSendNotification);
    en48v = on;
}

void LeftComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &micGainSlider)
    {
        // The static follows every change, but only a change that queued accepts goes to the unit.
        ml = (float) micGainSlider.getValue();
        if (queued.takeIsCurrent (micGainSlider))
            sendCommand.sendMLCommand (ml);
    }
    else if (slider == &signalSlider)
    {
        nl = (float) signalSlider.getValue();
        if (queued.takeIsCurrent (signalSlider))
            sendCommand.sendNLCommand (nl);
    }
}

void LeftComponent::buttonClicked (juce::Button* button)
{
    // Only the channel buttons reach the report at the end; every other branch returns before it.
    const auto channelBefore = channel;

    if (button == leftButton.get())
    {
        selectChannel ('L');
    }
    else if (button == rightButton.get())
    {
        selectChannel ('R');
    }
    else if (button == stereoButton.get())
    {
        selectChannel ('S');
    }
    else if (button == measureButton.get())
    {
        // Toggles the mode, so the reported before value is the negation of the new one.
        mute48v = ! mute48v;
        applyMeasureMode();
        tellUserEdit ({ UserControl::measureMode }, ! mute48v, mute48v);
        return;
    }
    else if (button == &enable48vToggle)
    {
        // The framework has already flipped the toggle, so en48v catches up here. Outside
        // measurement mode nothing is sent, and applyMeasureMode sends the stored state when the
        // mode switches on.
        const auto before = en48v;
        en48v = enable48vToggle.getToggleState();
        keepSelectedUnitOwnSettings ([on = en48v] (UnitOwnSettings::Settings& own) { own.phantomPower = on; });
        if (mute48v)
            sendCommand.sendMTCommand (5, en48v ? 1 : 0);
        tellUserEdit ({ UserControl::phantomPower }, before, en48v);
        return;
    }
    else if (button == checkButton.get())
    {
        if (checkState == 0)
        {
            // If knownOrTold refuses, nothing is sent and the check stays idle.
            if (! knownOrTold ("CHECK", { { UserControl::micGain }, { UserControl::signalLevel },
                                          { UserControl::bandLevel, 1 }, { UserControl::bandLevel, 2 },
                                          { UserControl::bandLevel, 3 }, { UserControl::bandLevel, 4 } }))
                return;

            // The current gains and band levels go out before CM 3 starts the check.
            sendCommand.sendMLCommand ((float) micGainSlider.getValue());
            sendCommand.sendNLCommand ((float) signalSlider.getValue());
            sendCommand.sendLVCommand (1, BottomPanelComponent::getSliderValueLevel1());
            sendCommand.sendLVCommand (3, BottomPanelComponent::getSliderValueLevel3());
            sendCommand.sendLVCommand (5, BottomPanelComponent::getSliderValueLevel5());
            sendCommand.sendLVCommand (7, BottomPanelComponent::getSliderValueLevel7());
            sendCommand.sendCMCommand (3);
            // Orange text marks a running check; the text itself stays "CHECK".
            checkButton->setColour (juce::TextButton::textColourOffId, orange);
            checkButton->setButtonText ("CHECK");
            checkState = 1;
        }
        else
        {
            // CM 4 ends the check, and the meter drops back to 0.
            sendCommand.sendCMCommand (4);
            levelMeter.setValue (0.0, juce::sendNotificationAsync);
            checkButton->setButtonText ("CHECK");
            checkButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            checkState = 0;
        }

        // Locks or frees the measure switch, which takes no clicks while a check runs.
        updateClickAcceptance();
        return;
    }

    // Before and after go as one-character strings, e.g. "S" then "L"; the same channel chosen
    // again reports equal values.
    tellUserEdit ({ UserControl::inputChannel }, juce::String::charToString (channelBefore),
                  juce::String::charToString (channel));
}

// Shown first, then sent, then kept in the selected unit's own settings.
void LeftComponent::selectChannel (char mode)
{
    showChannel (mode);
    sendCommand.sendChannelMode (mode);
    keepSelectedUnitOwnSettings ([mode] (UnitOwnSettings::Settings& own) { own.channel = mode; });
}

void LeftComponent::showChannel (char mode)
{
    auto* selected = channelButton (juce::String::charToString (mode));
    // Only 'L', 'R' and 'S' have a button; any other character leaves the channel and the colours
    // as they were.
    if (selected == nullptr)
        return;

    channel = mode;
    for (auto* b : { leftButton.get(), rightButton.get(), stereoButton.get() })
        b->setColour (juce::TextButton::textColourOffId, b == selected ? orange : juce::Colours::white);
}

void LeftComponent::showOwnSettings (const UnitOwnSettings::Settings& own)
{
    setEnable48vState (own.phantomPower);
    showChannel (own.channel);
}

void LeftComponent::applyMeasureMode()
{
    // On: 48V follows en48v. Off: MT 5 always goes with 0, whatever the toggle shows.
    if (mute48v)
    {
        measureButton->setColour (juce::TextButton::buttonColourId, PanelStyle::onColour);
        measureButton->setButtonText ("Measure ON");
        sendCommand.sendMTCommand (5, en48v ? 1 : 0);
        sendCommand.sendCRCommand (1);
    }
    else
    {
        measureButton->setColour (juce::TextButton::buttonColourId, PanelStyle::offColour);
        measureButton->setButtonText ("Measure OFF");
        sendCommand.sendMTCommand (5, 0);
        sendCommand.sendCRCommand (0);
    }

    // Every switch, on or off, goes back to stereo and sends it, so a channel chosen earlier does
    // not survive a mode change.
    selectChannel ('S');
    updateClickAcceptance();
}

// Which controls take clicks follows from the two states: the channel
// buttons and the measurement panel need measurement mode; a running check
// holds the measure switch, the master panel, the measurement panel and the
// top bar, and always leaves "CHECK" itself clickable, since it is the only
// way out of the check (a unit report may switch measurement mode off while
// a check runs).
void LeftComponent::updateClickAcceptance()
{
    const auto checking = checkState != 0;

    for (auto* b : { leftButton.get(), rightButton.get(), stereoButton.get() })
        b->setInterceptsMouseClicks (mute48v, mute48v);

    // Example: a unit report switches measurement off during a check, and CHECK still takes clicks
    // because checking is true.
    checkButton->setInterceptsMouseClicks (mute48v || checking, mute48v || checking);
    measureButton->setInterceptsMouseClicks (! checking, ! checking);

    if (onMeasureModeChanged)
        onMeasureModeChanged (mute48v, checking);
}

//==============================================================================
juce::Button* LeftComponent::channelButton (const juce::String& mode) const
{
    // Case-sensitive; any other text, including empty text, gives nullptr.
    if (mode == "L") return leftButton.get();
    if (mode == "R") return rightButton.get();
    if (mode == "S") return stereoButton.get();
    return nullptr;
}

// The channel is accepted only when all three buttons take clicks. Settings of other panels are
// refused.
bool LeftComponent::acceptsUserAction (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::micGain:      return takesUserClicks (micGainSlider, *this);
        case UserControl::signalLevel:  return takesUserClicks (signalSlider, *this);
        case UserControl::measureMode:  return takesUserClicks (*measureButton, *this);
        case UserControl::phantomPower: return takesUserClicks (enable48vToggle, *this);
        case UserControl::inputChannel: return takesUserClicks (*leftButton, *this) && takesUserClicks (*rightButton, *this)
                                            && takesUserClicks (*stereoButton, *this);
        default:                        return false;
    }
}

// Values come back as stored: sliders as doubles, the two modes as bools, the channel as a
// one-character string; other settings give a void var.
juce::var LeftComponent::readUserSetting (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::micGain:      return micGainSlider.getValue();
        case UserControl::signalLevel:  return signalSlider.getValue();
        case UserControl::measureMode:  return mute48v;
        case UserControl::phantomPower: return en48v;
        case UserControl::inputChannel: return juce::String::charToString (channel);
        default:                        return {};
    }
}

juce::Component* LeftComponent::controlOf (const UserSetting& setting) const
{
    // Needed because a const method returns a non-const pointer to a member.
    auto& self = const_cast<LeftComponent&> (*this);
    switch (setting.control)
    {
        case UserControl::micGain:      return &self.micGainSlider;
        case UserControl::signalLevel:  return &self.signalSlider;
        case UserControl::measureMode:  return self.measureButton.get();
        case UserControl::phantomPower: return &self.enable48vToggle;
        // The input channel has no single control here, since three buttons show it.
        default:                        return nullptr;
    }
}

void LeftComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    // Held for the whole switch, so each handler called below runs inside it.
    const ScopedReplay replay (*this);

    switch (setting.control)
    {
        case UserControl::micGain:
            // Goes through queued as setMlValue does; ml itself is updated by sliderValueChanged.
            queued.set (micGainSlider, (double) value);
            break;
        case UserControl::signalLevel:
            queued.set (signalSlider, (double) value);
            break;
        case UserControl::measureMode:
            // buttonClicked toggles, so it is called only when the value differs; equal values
            // would otherwise flip the mode.
            if (mute48v != (bool) value)
                buttonClicked (measureButton.get());
            break;
        case UserControl::phantomPower:
            if (en48v != (bool) value)
            {
                // The toggle is set first because buttonClicked reads en48v from its state;
                // dontSendNotification leaves the single explicit call below as the only handler
                // run.
                enable48vToggle.setToggleState ((bool) value, juce::dontSendNotification);
                buttonClicked (&enable48vToggle);
            }
            break;
        case UserControl::inputChannel:
            // Text other than "L", "R" or "S" changes nothing.
            if (auto* b = channelButton (value.toString()))
                buttonClicked (b);
            break;
        default:
            break;
    }
}
