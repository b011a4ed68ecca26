/*
 * Builds the output-bands panel: for each of four bands there is a pair of meters, a level slider,
 * an output button and a mute button, and three editable crossover labels sit on the band
 * boundaries. User changes come in through the listener callbacks and update the static level,
 * mute and frequency fields. Levels and mutes also go out as sendCommand messages. Outside callers
 * pass level values through queued, and the slider callback stores and sends them later. As a
 * UserEditSource, the panel reports gestures with tellUserEdit and replays settings through
 * applyAsUser, numbering bands 1..4 and crossovers 1..3.
 */
#include "panels/BottomPanelComponent.h"

#include "link/Globals.h"
#include "styles/LevelMeterDrawing.h"
#include "styles/PanelStyle.h"


// Shared state read by the static getters. Each level or mute field belongs to band 1..4 and each
// frequency field to crossover 1..3, reached by number through levelOf, muteOf and freqOf. The
// constructor overwrites all eleven from its controls.
float BottomPanelComponent::level1 = 0.0f;
float BottomPanelComponent::level3 = 0.0f;
float BottomPanelComponent::level5 = 0.0f;
float BottomPanelComponent::level7 = 0.0f;
bool BottomPanelComponent::m1mute = false;
bool BottomPanelComponent::m2mute = false;
bool BottomPanelComponent::m3mute = false;
bool BottomPanelComponent::m4mute = false;
int BottomPanelComponent::freq1 = 50;
int BottomPanelComponent::freq2 = 500;
int BottomPanelComponent::freq3 = 500;

namespace
{
    const juce::Colour crossoverColour { 0xFF286BB3 };
    const char* const bandTitles[] = { " SUB ", " BASS ", " MIDDLE ", "HIGHT" };
    const char* const outputTexts[] = { "OUTPUT 1-2", "OUTPUT 3-4", "OUTPUT 5-6", "OUTPUT 7-8" };
    const char* const crossoverTexts[] = { "50", "500", "500" };

    // Prepares a meter for display only. It has a range of -60..0 with no step and no text box,
    // and it takes no clicks for itself or its children, so only code changes it. It starts at 0.
    void setUpMeter (juce::Slider& meter, const juce::String& id, juce::LookAndFeel& style)
    {
        meter.setComponentID (id);
        meter.setSliderStyle (juce::Slider::LinearBarVertical);
        meter.setRange (-60.0, 0.0, 0.0);
        meter.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        meter.setInterceptsMouseClicks (false, false);
        meter.setValue (0.0, juce::dontSendNotification);
        meter.setColour (juce::Slider::thumbColourId, juce::Colours::black.withAlpha (0.95f));
        meter.setLookAndFeel (&style);

        // The meter covers its bounds, so a new level repaints the meter
        // alone and not the panel behind it. Its one-pixel outline is the
        // style's translucent outline as it looks on the panel's background.
        meter.setColour (juce::Slider::textBoxOutlineColourId,
                         PanelStyle::background.overlaidWith (style.findColour (juce::Slider::textBoxOutlineColourId)));
        meter.setOpaque (true);
    }
}

BottomPanelComponent::BottomPanelComponent()
{
    setName ("Output bands");

    // Component IDs carry the 1-based band number, so array index 0 gets "oddMeter1", "level1",
    // "output1" and "mute1".
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[(size_t) i];
        const auto n = juce::String (i + 1);

        setUpMeter (band.oddMeter, "oddMeter" + n, meterStyle);
        setUpMeter (band.evenMeter, "evenMeter" + n, meterStyle);
        addAndMakeVisible (band.oddMeter);
        addAndMakeVisible (band.evenMeter);

        band.levelSlider.setComponentID ("level" + n);
        band.levelSlider.setSliderStyle (juce::Slider::LinearVertical);
        // The level slider runs from -45 to +15 in whole steps. It starts at 0 without
        // notification, so construction sends no command.
        band.levelSlider.setRange (-45.0, 15.0, 1.0);
        band.levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        band.levelSlider.setColour (juce::Slider::trackColourId, juce::Colours::black);
        band.levelSlider.setValue (0.0, juce::dontSendNotification);
        band.levelSlider.setLookAndFeel (&sliderStyle);
        band.levelSlider.addListener (this);
        addAndMakeVisible (band.levelSlider);

        // The caption comes from outputTexts by the same index, so band 1 shows "OUTPUT 1-2".
        // Unlike the mute button, the output button gets no listener here.
        band.outputButton = std::make_unique<CustomButton> (juce::Colours::white, outputTexts[i], juce::Colours::grey);
        band.outputButton->setComponentID ("output" + n);
        addAndMakeVisible (*band.outputButton);

        band.muteButton = std::make_unique<CustomButton> (juce::Colours::white, "M", juce::Colours::green);
        band.muteButton->setComponentID ("mute" + n);
        band.muteButton->addListener (this);
        addAndMakeVisible (*band.muteButton);
    }

    // Three crossovers lie between the four bands. Label i+1 starts with crossoverTexts[i].
    for (int i = 0; i < 3; ++i)
    {
        auto& label = crossoverLabels[(size_t) i];
        label.setComponentID ("freq" + juce::String (i + 1));
        label.setText (crossoverTexts[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::backgroundColourId, crossoverColour);
        // Edits start on a single click, and losing focus keeps the typed text.
        label.setEditable (true, false, false);
        label.addListener (this);
        addAndMakeVisible (label);
    }

    // Each gesture reports a finished slider change as a bandLevel edit. The lambda captures the
    // 1-based band by value, so each closure keeps its own number.
    for (int band = 1; band <= numBands; ++band)
        levelGestures.push_back (std::make_unique<SliderGesture> (bands[(size_t) band - 1].levelSlider, [this, band] (double before, double after)
        {
            tellUserEdit ({ UserControl::bandLevel, band }, before, after);
        }));

    for (int index = 1; index <= 3; ++index)
    {
        auto& label = crossoverLabels[(size_t) index - 1];
        // The first lambda reads the label's current text as the gesture's value. It captures the
        // label by reference, and the label is a member declared before crossoverGestures, so it
        // outlives the gesture.
        crossoverGestures.push_back (std::make_unique<LabelEditGesture> (label, [&label] { return juce::var (label.getText()); },
                                                                         [this, index] (const juce::var& before, const juce::var& after)
        {
            tellUserEdit ({ UserControl::crossoverFrequency, index }, before, after);
        }));
    }

    // Copies the controls' starting state into the statics, so the getters match the panel before
    // any callback fires. Levels become 0 and mutes take the buttons' initial flags.
    for (int band = 1; band <= numBands; ++band)
    {
        levelOf (band) = (float) bands[(size_t) band - 1].levelSlider.getValue();
        muteOf (band) = bands[(size_t) band - 1].muteButton->getToggleFlag();
    }

    // Frequencies are parsed from the label texts, not copied from the static defaults.
    for (int index = 1; index <= 3; ++index)
        freqOf (index) = parseCrossoverFrequency (crossoverLabels[(size_t) index - 1].getText());

    resized();
}

// Detaches the member styles from the sliders. JUCE requires that a LookAndFeel is not deleted
// while a component still uses it.
BottomPanelComponent::~BottomPanelComponent()
{
    for (auto& band : bands)
    {
        band.oddMeter.setLookAndFeel (nullptr);
        band.evenMeter.setLookAndFeel (nullptr);
        band.levelSlider.setLookAndFeel (nullptr);
    }
}

// Splits the width into four equal columns; a width of 800 gives column starts of 0, 200, 400 and
// 600. Each band's controls use fixed offsets and sizes inside its column, so only the column
// origins follow the width.
void BottomPanelComponent::resized()
{
    const auto w = getWidth();
    const int x0[] = { 0, w / 4, w / 2, 3 * w / 4 };
    // Mute positions are not one fixed offset: band 1 sits at 25, bands 2 and 3 at column+30, and
    // band 4 at column+35.
    const int muteX[] = { 25, w / 4 + 30, w / 2 + 30, 3 * w / 4 + 35 };

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        auto& band = bands[i];
        band.oddMeter.setBounds (x0[i] + 5, 49, 8, 203);
        band.evenMeter.setBounds (x0[i] + 14, 49, 8, 203);
        band.levelSlider.setBounds (x0[i] + 56, 40, 24, 220);
        band.outputButton->setBounds (x0[i] + 5, 260, 75, 30);
        band.muteButton->setBounds (muteX[i], 20, 20, 20);
    }

    // Each 50-pixel crossover label is centred on a column boundary. For example, x0[1]=200 gives
    // x 175..225, directly above the triangle that paint draws at that boundary.
    for (size_t i = 0; i < 3; ++i)
        crossoverLabels[i].setBounds (x0[i + 1] - 25, 15, 50, 15);
}

// Draws the static art behind the children: background, outer border, column lines, band captions,
// crossover triangles and, for each band, a tick ruler with a dB scale between the meters and the
// slider.
void BottomPanelComponent::paint (juce::Graphics& g)
{
    static constexpr const char* scale[] = { "0", "-5", "-10", "-15", "-20", "-30", "-40", "-50", "-60" };

    const auto w = getWidth();
    const auto h = getHeight();
    const int x0[] = { 0, w / 4, w / 2, 3 * w / 4 };

    g.fillAll (PanelStyle::background);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);
    // Starts at i=1, so only the three inner boundaries get a line; drawRect supplies the outer
    // edges.
    for (int i = 1; i < numBands; ++i)
        g.drawVerticalLine (x0[i], 0.0f, (float) h);

    g.setColour (juce::Colours::white);
    for (int i = 0; i < numBands; ++i)
        PanelStyle::drawCaption (g, bandTitles[i], { x0[i], 0, w / 4, 20 }, juce::Justification::centred);

    g.setColour (crossoverColour);
    for (int i = 1; i < numBands; ++i)
    {
        const auto c = (float) x0[i];
        juce::Path triangle;
        // The triangle points down with its tip at y=40, just below the crossover label, whose
        // bounds end at y=30.
        triangle.addTriangle (c - 6.0f, 30.0f, c, 40.0f, c + 6.0f, 30.0f);
        g.fillPath (triangle);
    }

    g.setColour (juce::Colours::white);
    g.setFont (10.0f);
    for (int i = 0; i < numBands; ++i)
    {
        // Draws seventeen ticks from y=50 to y=250, 12.5 pixels apart. The int cast truncates, so
        // t=1 lands on 62.
        for (int t = 0; t <= 16; ++t)
        {
            const auto y = (int) (50 + 12.5 * t);
            g.drawHorizontalLine (y, (float) x0[i] + 25.0f, (float) x0[i] + 30.0f);
        }

        // Nine scale captions sit 25 pixels apart from y=46, so each 10-pixel box lies around
        // every second tick. For example, k=1 spans 71..81 around the tick at 75.
        for (int k = 0; k < 9; ++k)
            PanelStyle::drawCaption (g, scale[k], { x0[i] + 35, 46 + 25 * k, 35, 10 }, juce::Justification::centredLeft);
    }
}

// Maps band 1..4 to its static level. Any other number, such as 0 or 5, falls to the default and
// yields level7, so callers must pass a valid band.
float& BottomPanelComponent::levelOf (int band)
{
    switch (band)
    {
        case 1:  return level1;
        case 2:  return level3;
        case 3:  return level5;
        default: return level7;
    }
}

// Same mapping for mutes: bands 1..3 pick their own field, and any other number gets m4mute.
bool& BottomPanelComponent::muteOf (int band)
{
    switch (band)
    {
        case 1:  return m1mute;
        case 2:  return m2mute;
        case 3:  return m3mute;
        default: return m4mute;
    }
}

// Crossovers 1 and 2 pick their own field; every other index, not only 3, returns freq3.
int& BottomPanelComponent::freqOf (int index)
{
    switch (index)
    {
        case 1:  return freq1;
        case 2:  return freq2;
        default: return freq3;
    }
}

// Finds which band's slider moved and stores its value in the static at once. The command is sent
// only if queued.takeIsCurrent accepts the slider. The LV channel argument is the band's first
// output channel, 2*band-1, so band 3 sends 5.
void BottomPanelComponent::sliderValueChanged (juce::Slider* slider)
{
    for (int band = 1; band <= numBands; ++band)
    {
        auto& levelSlider = bands[(size_t) band - 1].levelSlider;
        if (slider == &levelSlider)
        {
            levelOf (band) = (float) levelSlider.getValue();
            if (queued.takeIsCurrent (levelSlider))
                sendCommand.sendLVCommand ((unsigned char) (2 * band - 1), levelOf (band));
        }
    }
}

// Reads the old flag, flips the button, sends the MT command with 1 for muted, stores the new flag
// in the static, and reports the before and after pair as a bandMute edit. Clicks on any other
// button pass through the loop with no effect.
void BottomPanelComponent::buttonClicked (juce::Button* button)
{
    for (int band = 1; band <= numBands; ++band)
    {
        auto& mute = *bands[(size_t) band - 1].muteButton;
        if (button == &mute)
        {
            const auto before = mute.getToggleFlag();
            mute.toggle();
            sendCommand.sendMTCommand ((unsigned char) band, mute.getToggleFlag() ? 1 : 0);
            muteOf (band) = mute.getToggleFlag();
            tellUserEdit ({ UserControl::bandMute, band }, before, mute.getToggleFlag());
        }
    }
}

// Re-parses a crossover label's text into its static frequency whenever the text changes, whether
// typed or set by setFreq or handOverCrossover. Other labels are ignored.
void BottomPanelComponent::labelTextChanged (juce::Label* label)
{
    for (int index = 1; index <= 3; ++index)
        if (label == &crossoverLabels[(size_t) index - 1])
            freqOf (index) = parseCrossoverFrequency (label->getText());
}

float BottomPanelComponent::getSliderValueLevel1() { return level1; }
float BottomPanelComponent::getSliderValueLevel3() { return level3; }
float BottomPanelComponent::getSliderValueLevel5() { return level5; }
float BottomPanelComponent::getSliderValueLevel7() { return level7; }

// Nothing here touches the slider or the static directly. queued.set holds the value for the
// slider, and sliderValueChanged later stores and sends it. band must be 1..4, because it indexes
// the array unchecked.
void BottomPanelComponent::setLevel (int band, float v)
{
    queued.set (bands[(size_t) band - 1].levelSlider, v);
}

// The setters are named after each band's first channel: Level3 is band 2 and Level7 is band 4.
void BottomPanelComponent::setSliderValueLevel1 (float v) { setLevel (1, v); }
void BottomPanelComponent::setSliderValueLevel3 (float v) { setLevel (2, v); }
void BottomPanelComponent::setSliderValueLevel5 (float v) { setLevel (3, v); }
void BottomPanelComponent::setSliderValueLevel7 (float v) { setLevel (4, v); }

int BottomPanelComponent::getFreq1() { return freq1; }
int BottomPanelComponent::getFreq2() { return freq2; }
int BottomPanelComponent::getFreq3() { return freq3; }

// Stores v, then sets the label text with a synchronous notification. labelTextChanged therefore
// runs at once and replaces the static with the value parsed from the new text.
void BottomPanelComponent::setFreq (int index, int v)
{
    freqOf (index) = v;
    crossoverLabels[(size_t) index - 1].setText (juce::String (v), juce::sendNotificationSync);
}

void BottomPanelComponent::handOverCrossover (int index, const juce::String& text)
{
    if (index < 1 || index > 3)
        return;

    auto& label = crossoverLabels[(size_t) index - 1];
    if (label.getText() != text)
        label.setText (text, juce::sendNotificationSync);
}

void BottomPanelComponent::setFreq1 (int v) { setFreq (1, v); }
void BottomPanelComponent::setFreq2 (int v) { setFreq (2, v); }
void BottomPanelComponent::setFreq3 (int v) { setFreq (3, v); }

bool BottomPanelComponent::getM1Mute() { return m1mute; }
bool BottomPanelComponent::getM2Mute() { return m2mute; }
bool BottomPanelComponent::getM3Mute() { return m3mute; }
bool BottomPanelComponent::getM4Mute() { return m4mute; }

// Updates the static and the button flag and sends the MT command, as a click does, but reports no
// user edit.
void BottomPanelComponent::setMute (int band, bool muted)
{
    muteOf (band) = muted;
    bands[(size_t) band - 1].muteButton->setToggleFlag (muted);
    sendCommand.sendMTCommand ((unsigned char) band, muted ? 1 : 0);
}

void BottomPanelComponent::setM1Mute (bool muted) { setMute (1, muted); }
void BottomPanelComponent::setM2Mute (bool muted) { setMute (2, muted); }
void BottomPanelComponent::setM3Mute (bool muted) { setMute (3, muted); }
void BottomPanelComponent::setM4Mute (bool muted) { setMute (4, muted); }

void BottomPanelComponent::setLeftVerticalSlierValue (float l1, float l2, float l3, float l4,
                                                      float l5, float l6, float l7, float l8,
                                                      float p1, float p2, float p3, float p4,
                                                      float p5, float p6, float p7, float p8)
{
    const float levels[] = { l1, l2, l3, l4, l5, l6, l7, l8 };
    const float peaks[] = { p1, p2, p3, p4, p5, p6, p7, p8 };

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        // Channel indices for band i are 2i+1, then 2i. An even index is an odd-numbered output
        // (index 0 is output 1) and goes to oddMeter. For band i=1, index 3 (output 4) goes to
        // evenMeter and index 2 (output 3) to oddMeter.
        for (auto channel : { 2 * i + 1, 2 * i })
        {
            auto& meter = channel % 2 == 0 ? bands[i].oddMeter : bands[i].evenMeter;
            LevelMeterDrawing::setPeak (meter, peaks[channel]);
            // A maximum below the new level would later pull the shown value
            // back down to it, and the report would never be seen.
            meter.setMaxValue (juce::jmax (peaks[channel], levels[channel]), juce::sendNotificationAsync, false);
            meter.setValue (levels[channel], juce::sendNotificationAsync);
        }
    }
}

// Ignores bands outside 1..4. An active band shows a green output button and enables its slider,
// even meter and mute; an inactive band shows dark grey and disables them.
void BottomPanelComponent::setBandActive (int band, bool active)
{
    if (band < 1 || band > numBands)
        return;

    auto& b = bands[(size_t) band - 1];
    b.outputButton->setFillColour (active ? juce::Colours::green : juce::Colours::darkgrey);
    b.levelSlider.setEnabled (active);
    b.evenMeter.setEnabled (active);
    b.muteButton->setEnabled (active);
}

// Only bands 1..4 change; other numbers are ignored.
void BottomPanelComponent::setLevelSliderTrackColour (int band, juce::Colour colour)
{
    if (band >= 1 && band <= numBands)
        bands[(size_t) band - 1].levelSlider.setColour (juce::Slider::trackColourId, colour);
}

// When editable, a label edits on a single click. Indices outside 1..3 are ignored.
void BottomPanelComponent::setCrossoverEditable (int index, bool editable)
{
    if (index >= 1 && index <= 3)
        crossoverLabels[(size_t) index - 1].setEditable (editable, false, false);
}

// Applies three passes: each band's activity from activeBands, a fixed track colour (black for
// band 3, grey for the rest), and crossover editability from editableCrossovers. activeBands needs
// at least four entries and editableCrossovers three.
void BottomPanelComponent::showOutputConfiguration (const OutputConfiguration& configuration)
{
    for (int band = 1; band <= 4; ++band)
        setBandActive (band, configuration.activeBands[(size_t) band - 1]);

    for (int band = 1; band <= 4; ++band)
        setLevelSliderTrackColour (band, band == 3 ? juce::Colours::black : juce::Colours::grey);

    for (int index = 1; index <= 3; ++index)
        setCrossoverEditable (index, configuration.editableCrossovers[(size_t) index - 1]);
}

//==============================================================================
bool BottomPanelComponent::acceptsUserAction (const UserSetting& setting) const
{
    // Accepts an action only when the index names a real control and takesUserClicks allows it; a
    // crossover must also be editable. The range checks run before the arrays are indexed.
    const auto band = setting.index;
    const auto isBand = band >= 1 && band <= numBands;
    const auto isCrossover = band >= 1 && band <= 3;

    switch (setting.control)
    {
        case UserControl::bandLevel: return isBand && takesUserClicks (bands[(size_t) band - 1].levelSlider, *this);
        case UserControl::bandMute:  return isBand && takesUserClicks (*bands[(size_t) band - 1].muteButton, *this);
        case UserControl::crossoverFrequency:
            return isCrossover && crossoverLabels[(size_t) band - 1].isEditable()
                && takesUserClicks (crossoverLabels[(size_t) band - 1], *this);
        default:
            return false;
    }
}

juce::var BottomPanelComponent::readUserSetting (const UserSetting& setting) const
{
    // An index of 0 or below wraps to a huge size_t after subtracting 1, so the i < size checks
    // reject it too and return an empty var.
    const auto i = (size_t) setting.index - 1;

    switch (setting.control)
    {
        case UserControl::bandLevel:          return i < bands.size() ? juce::var (bands[i].levelSlider.getValue()) : juce::var();
        case UserControl::bandMute:           return i < bands.size() ? juce::var (bands[i].muteButton->getToggleFlag()) : juce::var();
        case UserControl::crossoverFrequency: return i < crossoverLabels.size() ? juce::var (crossoverLabels[i].getText()) : juce::var();
        default:                              return {};
    }
}

juce::Component* BottomPanelComponent::controlOf (const UserSetting& setting) const
{
    // The const_cast lets this const query return a non-const pointer to a member control; the
    // query itself changes nothing.
    auto& self = const_cast<BottomPanelComponent&> (*this);
    const auto i = (size_t) setting.index - 1;
    switch (setting.control)
    {
        case UserControl::bandLevel:          return i < self.bands.size() ? &self.bands[i].levelSlider : nullptr;
        case UserControl::bandMute:           return i < self.bands.size() ? self.bands[i].muteButton.get() : nullptr;
        case UserControl::crossoverFrequency: return i < self.crossoverLabels.size() ? &self.crossoverLabels[i] : nullptr;
        default:                              return nullptr;
    }
}

void BottomPanelComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    const ScopedReplay replay (*this);
    const auto i = (size_t) setting.index - 1;

    // A level goes through queued, as with an outside setter. A mute is clicked only when it
    // differs, so the replayed click ends on the requested state. A crossover text is set with an
    // asynchronous notification, so its static frequency changes when labelTextChanged runs later.
    switch (setting.control)
    {
        case UserControl::bandLevel:
            if (i < bands.size())
                queued.set (bands[i].levelSlider, (double) value);
            break;
        case UserControl::bandMute:
            if (i < bands.size() && bands[i].muteButton->getToggleFlag() != (bool) value)
                buttonClicked (bands[i].muteButton.get());
            break;
        case UserControl::crossoverFrequency:
            if (i < crossoverLabels.size())
                crossoverLabels[i].setText (value.toString(), juce::sendNotificationAsync);
            break;
        default:
            break;
    }
}
