/*
 * Implements the compressor settings panel and the CompressorSettings helpers it relies on. The
 * helpers turn a knob position into the shown value and text, parse typed text back into a
 * position, and pack band, parameter index and position into one LM command value. The panel pairs
 * six knobs with editable value labels and adds an on/off button and a box for bands 1..4. A knob
 * change updates its label and a static st_lmtPara field, sends an LM command when queued reports
 * it current, and patches one byte of the cache file. Choosing a band can reload that band's
 * positions and bypass from the file.
 */
#include "panels/BottomSaveComponent.h"

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "model/NumberText.h"
#include "styles/PanelStyle.h"

#if VELD72_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

#include <cmath>

namespace CompressorSettings
{

// Threshold's lowest position is 54, which shows -60 dB; every other knob starts at 0.
int minPosition (Parameter p) noexcept
{
    return p == Parameter::threshold ? 54 : 0;
}

// Top positions: threshold 174 shows 0 dB, ratio 98 shows 50, and attack 219 and release 230 both
// show 4000.
int maxPosition (Parameter p) noexcept
{
    switch (p)
    {
        case Parameter::threshold:   return 174;
        case Parameter::ratio:       return 98;
        case Parameter::knee:        return 100;
        case Parameter::attackTime:  return 219;
        case Parameter::releaseTime: return 230;
        case Parameter::makeUpGain:  return 24;
    }
    return 0;
}

// Threshold and ratio move in half steps and knee in hundredths. Attack is 1:1 up to 19, then 20
// ms per step (20 gives 20, 219 gives 4000). Release is 5 ms per step up to 199 (995 ms), then 100
// ms per step (200 gives 1000, 230 gives 4000).
double displayedValue (Parameter p, int position) noexcept
{
    switch (p)
    {
        case Parameter::threshold:   return 0.5 * position - 87.0;
        case Parameter::ratio:       return 0.5 * position + 1.0;
        case Parameter::knee:        return 0.01 * position;
        case Parameter::attackTime:  return position <= 19 ? position : 20 * position - 380;
        case Parameter::releaseTime: return position <= 199 ? 5 * position : 100 * position - 19000;
        case Parameter::makeUpGain:  return position;
    }
    return 0.0;
}

// Threshold and ratio show one decimal, knee two, and the others whole numbers; threshold position
// 55 shows "-59.5" and knee 29 shows "0.29".
juce::String displayText (Parameter p, int position)
{
    const auto value = displayedValue (p, position);

    switch (p)
    {
        case Parameter::threshold:
        case Parameter::ratio:       return juce::String (value, 1);
        case Parameter::knee:        return juce::String (value, 2);
        case Parameter::attackTime:
        case Parameter::releaseTime:
        case Parameter::makeUpGain:  return juce::String (juce::roundToInt (value));
    }
    return {};
}

// Clamps to the shown range and inverts displayedValue, truncating toward zero. For every in-range
// position, parsing displayText's output returns that position: "-59.5" gives 27.5*2 = 55.
int positionFromText (Parameter p, const juce::String& typed)
{
    const auto text = typed.trim();

    switch (p)
    {
        case Parameter::threshold:
            return (int) ((juce::jlimit (-60.0, 0.0, NumberText::toDouble (text)) + 87.0) * 2.0);

        case Parameter::ratio:
            return (int) ((juce::jlimit (1.0, 50.0, NumberText::toDouble (text)) - 1.0) * 2.0);

        case Parameter::knee:
            // Whole hundredths; the small allowance keeps a shown value such
            // as 0.29, which is 28.999… hundredths in binary, at its position.
            return (int) std::floor (juce::jlimit (0.0, 1.0, NumberText::toDouble (text)) * 100.0 + 1.0e-6);

        case Parameter::attackTime:
        {
            // Values under 20 keep their number; 4000 gives 4000/20+19 = 219. A typed 25 gives
            // 25/20+19 = 20, which shows 20.
            const auto v = juce::jlimit (0, 4000, NumberText::toInt (text));
            return v < 20 ? v : v / 20 + 19;
        }

        case Parameter::releaseTime:
        {
            const auto v = juce::jlimit (0, 4000, NumberText::toInt (text));
            // Release under 1000 ms uses five ms per step, so 995 gives 199. From 1000 ms it uses
            // 100 ms per step, so 1000 gives 200 and 4000 gives 230. A typed 1050 truncates to
            // 200.
            return v < 1000 ? v / 5 : (v - 1000) / 100 + 200;
        }

        case Parameter::makeUpGain:
            return juce::jlimit (0, 24, NumberText::toInt (text));
    }
    return 0;
}

// Band goes from bit 16 up, parameter index into bits 8..15 and position into the low byte. Band
// 1, index 2, position 29 gives 65536 + 512 + 29 = 66077. Knob positions top out at 230, so they
// fit the low byte.
int lmCommandValue (int band, int parameterIndex, int position) noexcept
{
    return band * 65536 + parameterIndex * 256 + position;
}

}

//==============================================================================
juce::int8 BottomSaveComponent::lmtNum = 0;
// lmtNum is the selected band 0..3. lmtBypass true means off, and the button then reads
// "COMP_OFF". st_lmtPara1..6 hold the shown values of threshold, ratio, knee, attack, release and
// makeup gain.
bool BottomSaveComponent::lmtBypass = true;
float BottomSaveComponent::st_lmtPara1 = -60.0f;
float BottomSaveComponent::st_lmtPara2 = 1.0f;
float BottomSaveComponent::st_lmtPara3 = 0.0f;
int BottomSaveComponent::st_lmtPara4 = 1;
int BottomSaveComponent::st_lmtPara5 = 5;
int BottomSaveComponent::st_lmtPara6 = 0;

namespace
{
    using CompressorSettings::Parameter;

    const juce::Colour valueLabelColour { 0xFF286BB3 };

    // Order of knobs, labels and layout entries. Knobs are also indexed by casting a Parameter to
    // size_t, so each enum value must equal its position here.
    constexpr std::array<Parameter, CompressorSettings::numParameters> allParameters {
        Parameter::threshold, Parameter::ratio, Parameter::knee,
        Parameter::attackTime, Parameter::releaseTime, Parameter::makeUpGain
    };

    // The first three entries form the upper row and the next three the lower row; each label sits
    // just above its knob.
    const juce::Rectangle<int> knobBounds[] = { { 12, 104, 60, 60 }, { 82, 104, 60, 60 }, { 152, 104, 60, 60 },
                                                { 12, 194, 60, 60 }, { 82, 194, 60, 60 }, { 152, 194, 60, 60 } };
    const juce::Rectangle<int> labelBounds[] = { { 23, 95, 34, 15 }, { 93, 95, 34, 15 }, { 163, 95, 34, 15 },
                                                 { 23, 185, 34, 15 }, { 93, 185, 34, 15 }, { 163, 185, 34, 15 } };
    const char* const initialLabelTexts[] = { "-60.0", "1.0", "0.00", "1", "5", "0" };

    juce::String lmtPath()
    {
        return CacheFiles::path (CacheFiles::lmt);
    }

    // Without binary data the image is empty, and the picture button is still set up with it.
    juce::Image compressorPicture()
    {
       #if VELD72_HAS_BINARY_DATA
        return juce::ImageCache::getFromMemory (BinaryData::compressor_png, BinaryData::compressor_pngSize);
       #else
        return {};
       #endif
    }
}

BottomSaveComponent::BottomSaveComponent()
{
    setName ("COMPRESSOR SETTING");

    knobLook.setColour (juce::Slider::thumbColourId, juce::Colour::greyLevel (0.5f));

    for (size_t i = 0; i < allParameters.size(); ++i)
    {
        const auto p = allParameters[i];

        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::Rotary);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Knob values are positions, not shown values: minPosition..maxPosition in whole steps,
        // starting at the minimum without notification.
        knob.setRange (CompressorSettings::minPosition (p), CompressorSettings::maxPosition (p), 1.0);
        knob.setValue (CompressorSettings::minPosition (p), juce::dontSendNotification);
        knob.setLookAndFeel (&knobLook);
        knob.addListener (this);
        knob.setBounds (knobBounds[i]);
        addAndMakeVisible (knob);

        auto& label = valueLabels[i];
        label.setText (initialLabelTexts[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::backgroundColourId, valueLabelColour);
        label.setEditable (true);
        label.addListener (this);
        label.setBounds (labelBounds[i]);
        addAndMakeVisible (label);
    }

    onOffButton = std::make_unique<juce::TextButton> ("COMP_OFF");
    onOffButton->setColour (juce::TextButton::buttonColourId, PanelStyle::onColour);
    onOffButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    onOffButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    onOffButton->setLookAndFeel (&knobLook);
    onOffButton->addListener (this);
    onOffButton->setBounds (25, 267, 65, 25);
    addAndMakeVisible (*onOffButton);

    bandBox.addChoice ("Sub_Chn1-2", 1);
    bandBox.addChoice ("Bass_Chn3-4", 2);
    bandBox.addChoice ("Mid_Chn5-6", 3);
    bandBox.addChoice ("Hi_Chn7-8", 4);
    // The box's onUserChoice callback reports the old and new ids as a compressorBand edit.
    bandBox.onUserChoice = [this] (int before, int after) { tellUserEdit ({ UserControl::compressorBand }, before, after); };
    bandBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    bandBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    bandBox.setJustificationType (juce::Justification::centred);
    bandBox.setLookAndFeel (&bandBoxLook);
    bandBox.addListener (this);
    bandBox.setBounds (115, 267, 90, 25);
    addAndMakeVisible (bandBox);

    // A knob and its value label are one setting: the knob's position.
    for (int i = 0; i < CompressorSettings::numParameters; ++i)
    {
        auto& knob = knobs[(size_t) i];
        const auto tell = [this, i] (const juce::var& before, const juce::var& after)
        {
            tellUserEdit ({ UserControl::compressorParameter, i }, before, after);
        };
        knobGestures.push_back (std::make_unique<SliderGesture> (knob, tell));
        // The label gesture reads the knob's position rather than the label text, so both gestures
        // report the same setting in the same units.
        labelGestures.push_back (std::make_unique<LabelEditGesture> (valueLabels[(size_t) i], [&knob] { return juce::var (knob.getValue()); }, tell));
    }

    const auto image = compressorPicture();
    picture.setImages (false, true, true,
                       image, 1.0f, juce::Colours::transparentWhite,
                       image, 1.0f, juce::Colours::transparentWhite,
                       image, 1.0f, juce::Colours::transparentWhite);
    picture.setBounds (0, 35, 225, 60);
    addAndMakeVisible (picture);

    // The statics start equal to what the panel shows: off, then -60, 1, 0, 1, 5 and 0 from the
    // label texts.
    lmtBypass = true;
    st_lmtPara1 = (float) NumberText::toDouble (valueLabels[0].getText());
    st_lmtPara2 = (float) NumberText::toDouble (valueLabels[1].getText());
    st_lmtPara3 = (float) NumberText::toDouble (valueLabels[2].getText());
    st_lmtPara4 = NumberText::toInt (valueLabels[3].getText());
    st_lmtPara5 = NumberText::toInt (valueLabels[4].getText());
    st_lmtPara6 = NumberText::toInt (valueLabels[5].getText());

    setSize (227, 298);

    // Selects id 2 (Bass) with an asynchronous notification, so comboBoxChanged runs after
    // construction and only then sets lmtNum to 1. Until then lmtNum keeps its earlier value.
    bandBox.setSelectedId (2, juce::sendNotificationAsync);
}

// Clears the styles from every control that was given one, so no control still points at a style
// while the panel is destroyed.
BottomSaveComponent::~BottomSaveComponent()
{
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    onOffButton->setLookAndFeel (nullptr);
    bandBox.setLookAndFeel (nullptr);
}

void BottomSaveComponent::paint (juce::Graphics& g)
{
    PanelStyle::fillBackgroundAndBorder (g, *this);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font());
    PanelStyle::drawCaption (g, "COMPRESSOR SETTING", { 0, 0, getWidth(), 30 }, juce::Justification::centred);
    g.drawHorizontalLine (30, 0.0f, (float) getWidth());

    // Titles and units in the default font, the range of each knob smaller
    // at the ends of its arc. The titles of the lower row stand closer
    // together than their boxes are wide, so each box ends a little before
    // the next title begins; "-60" ends before the thumb of a knob at its
    // minimum; no box reaches past the panel's border.
    struct Caption { const char* text; int x, y, w, h; bool range; };
    static const Caption captions[] = {
        { "Threshold", 20, 149, 80, 30, false },  { "dB", 57, 95, 20, 15, false },   { "-60", 11, 144, 13, 15, true },
        { "0", 59, 144, 30, 15, true },           { "Ratio", 102, 149, 80, 30, false }, { "1", 87, 144, 30, 15, true },
        { "50", 129, 144, 30, 15, true },         { "Knee", 172, 149, 80, 30, false },  { "0", 157, 144, 30, 15, true },
        { "1", 199, 144, 30, 15, true },
        { "Attack Time", 15, 239, 64, 30, false }, { "ms", 57, 185, 20, 15, false },   { "1", 17, 233, 20, 15, true },
        { "4K", 58, 233, 20, 15, true },           { "Release Time", 82, 239, 67, 30, false }, { "ms", 127, 185, 20, 15, false },
        { "5", 85, 233, 20, 15, true },            { "4K", 130, 233, 20, 15, true },  { "Makeup Gain", 152, 239, 80, 30, false },
        { "dB", 197, 185, 20, 15, false },         { "0", 155, 233, 20, 15, true },   { "24", 200, 233, 20, 15, true },
    };

    const juce::Font titleFont, rangeFont (12.0f);
    for (const auto& c : captions)
    {
        g.setFont (c.range ? rangeFont : titleFont);
        // Clips each width at the border: the "1" range at x 199, width 30, on a 227-wide panel
        // gets 227-1-199 = 27.
        PanelStyle::drawCaption (g, c.text, { c.x, c.y, juce::jmin (c.w, getWidth() - 1 - c.x), c.h },
                                 juce::Justification::centredLeft);
    }
}

//==============================================================================
int BottomSaveComponent::indexOfKnob (const juce::Slider* slider) const
{
    // Returns the 0-based knob index, or -1 for any slider that is not a knob.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (slider == &knobs[i])
            return (int) i;
    return -1;
}

int BottomSaveComponent::indexOfLabel (const juce::Label* label) const
{
    // Returns the 0-based label index, or -1 for any other label.
    for (size_t i = 0; i < valueLabels.size(); ++i)
        if (label == &valueLabels[i])
            return (int) i;
    return -1;
}

void BottomSaveComponent::storeDisplayedValue (Parameter p, int position)
{
    // Converts the position to its shown value and stores it in the matching static. Times and
    // gain are rounded to int; the others stay float.
    const auto value = CompressorSettings::displayedValue (p, position);

    switch (p)
    {
        case Parameter::threshold:   st_lmtPara1 = (float) value; break;
        case Parameter::ratio:       st_lmtPara2 = (float) value; break;
        case Parameter::knee:        st_lmtPara3 = (float) value; break;
        case Parameter::attackTime:  st_lmtPara4 = juce::roundToInt (value); break;
        case Parameter::releaseTime: st_lmtPara5 = juce::roundToInt (value); break;
        case Parameter::makeUpGain:  st_lmtPara6 = juce::roundToInt (value); break;
    }
}

// Runs for every knob change, whether from the user or from a queued value. It stores the shown
// value, shows its text, sends the LM command only if queued.takeIsCurrent agrees, and then writes
// the position byte into this band's slot whether or not a command went out.
void BottomSaveComponent::sliderValueChanged (juce::Slider* slider)
{
    const auto index = indexOfKnob (slider);
    if (index < 0)
        return;

    const auto p = allParameters[(size_t) index];
    const auto position = juce::roundToInt (slider->getValue());

    storeDisplayedValue (p, position);
    // The synchronous notification makes labelTextChanged parse the text straight back, and the
    // round trip lands on the same position.
    valueLabels[(size_t) index].setText (CompressorSettings::displayText (p, position), juce::sendNotificationSync);

    if (queued.takeIsCurrent (*slider))
        sendCommand.sendLMCommand (CompressorSettings::lmCommandValue (lmtNum, index, position));

    // Positions never exceed 230, so one byte holds them. The offset comes from the current lmtNum
    // and the parameter's field index.
    const auto byte = (std::uint8_t) position;
    CacheFiles::patchBytes (lmtPath(), CacheFiles::lmtOffset (lmtNum, (CacheFiles::LmtField) index), &byte, 1);
}

void BottomSaveComponent::labelTextChanged (juce::Label* label)
{
    const auto index = indexOfLabel (label);
    if (index < 0)
        return;

    const auto p = allParameters[(size_t) index];
    // Typed text is clamped and truncated to a position. A threshold of "-59.7" gives 27.3*2 =
    // 54.6, which truncates to 54, so the label then shows "-60.0". The static and the label
    // follow that position, and the position is handed to queued for the knob.
    const auto position = CompressorSettings::positionFromText (p, label->getText());

    storeDisplayedValue (p, position);
    label->setText (CompressorSettings::displayText (p, position), juce::sendNotificationSync);
    queued.set (knobs[(size_t) index], position);
}

void BottomSaveComponent::styleOnOffButton()
{
    // lmtBypass true gives onColour and "COMP_OFF"; false gives offColour and "COMP_ON".
    onOffButton->setColour (juce::TextButton::buttonColourId, lmtBypass ? PanelStyle::onColour : PanelStyle::offColour);
    onOffButton->setButtonText (lmtBypass ? "COMP_OFF" : "COMP_ON");
}

void BottomSaveComponent::toggleOnOff (bool send)
{
    // Flips the bypass and restyles the button. The LM command carries onOffIndex with 1 when
    // bypassed and is skipped when send is false.
    lmtBypass = ! lmtBypass;
    styleOnOffButton();
    if (send)
        sendCommand.sendLMCommand (CompressorSettings::lmCommandValue (lmtNum, CompressorSettings::onOffIndex, lmtBypass ? 1 : 0));
}

void BottomSaveComponent::buttonClicked (juce::Button* button)
{
    if (button != onOffButton.get())
        return;

    toggleOnOff (true);
    // toggleOnOff has already flipped the state, so the reported before value is its negation. The
    // new state is then written as two bytes from the band's bypass offset.
    tellUserEdit ({ UserControl::compressorOnOff }, ! lmtBypass, lmtBypass);

    const std::uint8_t bytes[] = { (std::uint8_t) lmtBypass, (std::uint8_t) lmtBypass };
    CacheFiles::patchBytes (lmtPath(), CacheFiles::lmtOffset (lmtNum, CacheFiles::LmtField::bypass), bytes, 2);
}

void BottomSaveComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &bandBox)
        return;

    // Positions read for the band belong to the selection the band's change
    // belongs to.
    const auto selection = queued.take (bandBox);
    const auto id = bandBox.getSelectedId();
    // Ids outside 1..4, such as 0 when nothing is selected, leave lmtNum unchanged.
    if (id < 1 || id > 4)
        return;

    lmtNum = (juce::int8) (id - 1);

    // The file holds another unit's settings, or an earlier selection's,
    // until this selection's arrive.
    if (selection != fileSelection)
        return;

    // If the file cannot be read, the knobs keep their positions even though lmtNum already names
    // the new band.
    const auto stored = CacheFiles::readLmtBytes (lmtPath());
    if (! stored.has_value())
        return;

    // Each knob is queued with the stored byte from the new band's slot, and the selection is
    // passed along with it.
    for (size_t i = 0; i < knobs.size(); ++i)
        queued.set (knobs[i], (*stored)[(size_t) CacheFiles::lmtOffset (lmtNum, (CacheFiles::LmtField) i)], selection);

    // Only the low bit of the stored bypass byte counts. The state toggles only when it differs,
    // and the command goes out only if this selection is still the current one.
    const auto storedOff = ((*stored)[(size_t) CacheFiles::lmtOffset (lmtNum, CacheFiles::LmtField::bypass)] & 1) != 0;
    if (storedOff != lmtBypass)
        toggleOnOff (selection == QueuedValues::current());
}

//==============================================================================
// The unit's settings (a compressor block that arrived whole, or a parameter
// file loaded and sent to it) are in the compressor file now: a band chosen
// later may be read from it.
void BottomSaveComponent::showUnitPosition (Parameter p, double position)
{
    // Queues the position for the knob the Parameter's value indexes, and records the current
    // selection. comboBoxChanged reads the file only for a selection equal to fileSelection.
    queued.set (knobs[(size_t) p], position);
    fileSelection = QueuedValues::current();
}

// Each of these setters takes a knob position, not a shown value; threshold 54 means -60 dB.
void BottomSaveComponent::setLmtThresholdSliderValue (float position)
{
    showUnitPosition (Parameter::threshold, position);
}

void BottomSaveComponent::setLmtRatioSliderValue (float position)
{
    showUnitPosition (Parameter::ratio, position);
}

void BottomSaveComponent::setLmtKneeSliderValue (float position)
{
    showUnitPosition (Parameter::knee, position);
}

void BottomSaveComponent::setLmtAttackTimeSliderValue (int position)
{
    showUnitPosition (Parameter::attackTime, position);
}

void BottomSaveComponent::setLmtReleaseTimeSliderValue (int position)
{
    showUnitPosition (Parameter::releaseTime, position);
}

void BottomSaveComponent::setLmtMakeUpGainSliderValue (int position)
{
    showUnitPosition (Parameter::makeUpGain, position);
}

// These getters return knob positions, so a threshold at -60 dB reads 54.
float BottomSaveComponent::getLmtThresholdSliderValue() const   { return (float) knobs[(size_t) Parameter::threshold].getValue(); }
float BottomSaveComponent::getLmtRatioSliderValue() const       { return (float) knobs[(size_t) Parameter::ratio].getValue(); }
float BottomSaveComponent::getLmtKneeSliderValue() const        { return (float) knobs[(size_t) Parameter::knee].getValue(); }
float BottomSaveComponent::getLmtAttackTimeSliderValue() const  { return (float) knobs[(size_t) Parameter::attackTime].getValue(); }
float BottomSaveComponent::getLmtReleaseTimeSliderValue() const { return (float) knobs[(size_t) Parameter::releaseTime].getValue(); }
float BottomSaveComponent::getLmtMakeUpGainSliderValue() const  { return (float) knobs[(size_t) Parameter::makeUpGain].getValue(); }

void BottomSaveComponent::setComboLmtValue (int id)
{
    // A band outside 1..4 (a damaged parameter file) would send settings for
    // a band the unit does not have and put the next knob change into the
    // bytes of another band in "//lmt".
    if (id < 1 || id > 4)
        return;

    // A parameter load sets the band; it writes the compressor file with the
    // settings it sends to the unit.
    fileSelection = QueuedValues::current();
    // The box change is queued while lmtNum changes at once, so commands sent before the box
    // updates already carry the new band.
    queued.set (bandBox, id);
    lmtNum = (juce::int8) (id - 1);
}

int BottomSaveComponent::getComboLmtValue() const
{
    // Returns the box's id 1..4, or 0 when nothing is selected.
    return bandBox.getSelectedId();
}

// Shows the state and always sends the on/off command for the current band. Unlike a click, it
// reports no edit and writes no cache bytes.
void BottomSaveComponent::setLmtBypass (bool off)
{
    showLmtBypass (off);
    sendCommand.sendLMCommand (CompressorSettings::lmCommandValue (lmtNum, CompressorSettings::onOffIndex, off ? 1 : 0));
}

bool BottomSaveComponent::getLmtBypass() const
{
    return lmtBypass;
}

// Updates the state and the button only; nothing is sent.
void BottomSaveComponent::showLmtBypass (bool off)
{
    lmtBypass = off;
    styleOnOffButton();
}

//==============================================================================
bool BottomSaveComponent::acceptsUserAction (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::compressorParameter:
            // A compressor parameter needs both its knob and its label to take clicks. The on/off
            // button and the band box are each checked on their own.
            return setting.index >= 0 && setting.index < CompressorSettings::numParameters
                && takesUserClicks (knobs[(size_t) setting.index], *this)
                && takesUserClicks (valueLabels[(size_t) setting.index], *this);
        case UserControl::compressorOnOff: return takesUserClicks (*onOffButton, *this);
        case UserControl::compressorBand:  return takesUserClicks (bandBox, *this);
        default:                           return false;
    }
}

juce::var BottomSaveComponent::readUserSetting (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::compressorParameter:
            // Parameter settings read as knob positions, and the band reads as the box's id.
            return setting.index >= 0 && setting.index < CompressorSettings::numParameters
                ? juce::var (knobs[(size_t) setting.index].getValue()) : juce::var();
        case UserControl::compressorOnOff: return lmtBypass;
        case UserControl::compressorBand:  return bandBox.getSelectedId();
        default:                           return {};
    }
}

juce::Component* BottomSaveComponent::controlOf (const UserSetting& setting) const
{
    auto& self = const_cast<BottomSaveComponent&> (*this);
    // The band box has no case here, so compressorBand yields nullptr.
    switch (setting.control)
    {
        case UserControl::compressorParameter:
            return setting.index >= 0 && setting.index < CompressorSettings::numParameters ? &self.knobs[(size_t) setting.index] : nullptr;
        case UserControl::compressorOnOff: return self.onOffButton.get();
        default:                           return nullptr;
    }
}

void BottomSaveComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    const ScopedReplay replay (*this);

    // Parameter positions go through queued. The on/off button is clicked only when the state
    // differs, so the edit report, command and file write follow from buttonClicked. The band id
    // is queued for the box.
    switch (setting.control)
    {
        case UserControl::compressorParameter:
            if (setting.index >= 0 && setting.index < CompressorSettings::numParameters)
                queued.set (knobs[(size_t) setting.index], (double) value);
            break;
        case UserControl::compressorOnOff:
            if (lmtBypass != (bool) value)
                buttonClicked (onOffButton.get());
            break;
        case UserControl::compressorBand:
            queued.set (bandBox, (int) value);
            break;
        default:
            break;
    }
}
