/*
 * Runs the system-settings panel: four combo boxes (clock source, stereo format, sub, filter tap),
 * a sample-clock reading and a version line, on a fixed pixel layout. Every box change goes
 * through comboBoxChanged. Stereo format and sub are read together in applyOutputConfiguration,
 * which sets the shared static mymode, may send an "FO" code and calls
 * onOutputConfigurationChanged. The other two boxes send their own commands. The UserEditSource
 * methods map each UserControl to its box through boxFor, so user edits can be reported, read back
 * and replayed.
 */
#include "panels/BottomSystemComponent.h"

#include "link/Globals.h"
#include "model/FileLimits.h"
#include "model/NumberText.h"
#include "styles/PanelStyle.h"
#include "styles/TextFit.h"

// Shared by every instance. It starts at 1, the constructor resets it to 1, and only a matched
// output configuration changes it.
std::uint8_t BottomSystemComponent::mymode = 1;

namespace
{
    // Used both by the version label and by the caption painted before it, so the two parts of the
    // version line share one height.
    constexpr float versionFontHeight = 13.0f;
}

BottomSystemComponent::BottomSystemComponent()
{
    setName ("System settings");
    mymode = 1;

    clockSourceBox.setComponentID ("clockSource");
    // Ids do not follow the list order: "Master 48k" is id 1, the default, while "Master 44.1k" is
    // id 4. getComboCSValue and readUserSetting return these ids.
    clockSourceBox.addChoice ("Master 44.1k", 4);
    clockSourceBox.addChoice ("Master 48k", 1);
    clockSourceBox.addChoice ("Master 96k", 2);
    clockSourceBox.addChoice ("Master 192k", 3);
    clockSourceBox.addChoice ("AES", 5);
    clockSourceBox.addChoice ("Word Clock", 6);

    stereoFormatBox.setComponentID ("stereoFormat");
    stereoFormatBox.addChoice ("Full Band", 1);
    stereoFormatBox.addChoice ("2 Way", 2);
    stereoFormatBox.addChoice ("3 Way", 3);

    subBox.setComponentID ("sub");
    subBox.addChoice ("No Sub", 1);
    subBox.addChoice ("Sub 2R", 2);
    subBox.addChoice ("Sub 2R+1L", 3);

    filterTapBox.setComponentID ("filterTap");
    filterTapBox.addChoice ("256", 1);
    filterTapBox.addChoice ("512", 2);
    filterTapBox.addChoice ("1024", 3);
    filterTapBox.addChoice ("2048", 4);
    filterTapBox.addChoice ("4096", 5);

    // Same styling for all four boxes. The destructor detaches comboStyle from the same four.
    for (auto* box : { &clockSourceBox, &stereoFormatBox, &subBox, &filterTapBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
        box->setColour (juce::ComboBox::textColourId, juce::Colours::white);
        box->setJustificationType (juce::Justification::centred);
        box->setLookAndFeel (&comboStyle);
        addAndMakeVisible (box);
    }

    // Selected before the listener is added; the notifications arrive once
    // the message loop runs, in this order.
    clockSourceBox.setSelectedId (1, juce::sendNotificationAsync);
    stereoFormatBox.setSelectedId (1, juce::sendNotificationAsync);
    subBox.setSelectedId (1, juce::sendNotificationAsync);
    filterTapBox.setSelectedId (5, juce::sendNotificationAsync);

    for (auto* box : { &clockSourceBox, &stereoFormatBox, &subBox, &filterTapBox })
        box->addListener (this);

    // Each lambda captures its own control, so a choice made by the user is reported with that
    // box's setting and its before and after ids.
    for (auto control : { UserControl::clockSource, UserControl::stereoFormat, UserControl::sub, UserControl::filterTap })
        boxFor (control)->onUserChoice = [this, control] (int before, int after) { tellUserEdit ({ control }, before, after); };

    sampleClockLabel.setComponentID ("sampleClock");
    sampleClockLabel.setJustificationType (juce::Justification::centred);
    sampleClockLabel.setEditable (false);
    addAndMakeVisible (sampleClockLabel);

    versionLabel.setComponentID ("version");
    versionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    versionLabel.setText (" ", juce::dontSendNotification);
    versionLabel.setFont (versionFontHeight);
    versionLabel.setBorderSize ({ 1, 0, 1, 0 });
    versionLabel.setMinimumHorizontalScale (TextFit::defaultMinScale);
    addAndMakeVisible (versionLabel);

    // Places the controls at once, so they have bounds even before any parent sizes the panel.
    resized();
}

BottomSystemComponent::~BottomSystemComponent()
{
    // JUCE asserts when a LookAndFeel is destroyed while a component still uses it. Detaching here
    // lets comboStyle go in any order relative to the boxes.
    for (auto* box : { &clockSourceBox, &stereoFormatBox, &subBox, &filterTapBox })
        box->setLookAndFeel (nullptr);
}

void BottomSystemComponent::resized()
{
    // Fixed coordinates that paint's captions match row for row; for example, "CLOCK SOURCE" is
    // drawn at y 45 beside this box at x 120. Moving a control needs the matching caption moved
    // too.
    clockSourceBox.setBounds (120, 45, 100, 25);
    stereoFormatBox.setBounds (20, 150, 85, 25);
    subBox.setBounds (135, 150, 85, 25);
    filterTapBox.setBounds (120, 200, 80, 25);
    sampleClockLabel.setBounds (120, 83, 100, 25);
    versionLabel.setBounds (140, 260, 60, 30);
}

void BottomSystemComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelStyle::background);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colours::white);
    PanelStyle::drawCaption (g, "SYSTEM SETTING", { 0, 0, getWidth(), 30 }, juce::Justification::centred);
    g.drawHorizontalLine (30, 0.0f, (float) getWidth());

    const auto left = juce::Justification::centredLeft;
    PanelStyle::drawCaption (g, "CLOCK SOURCE", { 20, 45, 100, 30 }, left);
    PanelStyle::drawCaption (g, "SAMPLE CLOCK", { 20, 83, 100, 30 }, left);
    PanelStyle::drawCaption (g, "STEREO FORMAT", { 20, 120, 100, 30 }, left);
    // The width ends one pixel before the sub box: 135 - 1 - 110 = 24.
    PanelStyle::drawCaption (g, "With", { 110, 150, subBox.getX() - 1 - 110, 30 }, left);
    PanelStyle::drawCaption (g, "FILTER TAP", { 20, 200, 80, 30 }, left);
    PanelStyle::drawCaption (g, "SYSTEM LATENCY ", { 20, 235, 110, 30 }, left);
    PanelStyle::drawCaption (g, "0.25ms ", { 155, 235, 100, 30 }, left);

    // The version line reads on in the version label, whose text begins at
    // its left edge.
    g.setFont (versionFontHeight);
    // The caption fills the space up to the label: 140 - 20 = 120 wide.
    PanelStyle::drawCaption (g, "App/SoC/Firm Ver:  1.0.0/", { 20, 260, versionLabel.getX() - 20, 30 }, left);
}

void BottomSystemComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Read once for whichever box changed, before any branch. When it is false, nothing is sent,
    // though stereo format and sub still update the mode and the callback.
    const auto isCurrent = queued.takeIsCurrent (*box);

    if (box == &stereoFormatBox || box == &subBox)
    {
        // Either box goes through the same path, because the configuration depends on both
        // selections.
        const UserSetting changed { box == &stereoFormatBox ? UserControl::stereoFormat : UserControl::sub };
        applyOutputConfiguration (isCurrent, unitValues.originOf (changed));
    }

    if (box == &filterTapBox)
    {
        // An empty box (an id that is not in it) has no tap count to send.
        const auto taps = NumberText::toInt (filterTapBox.getText());
        // The count comes from the box's text, not its id: id 5 shows "4096", so 4096 is sent.
        if (taps > 0 && isCurrent)
            sendCommand.sendAPCommand (taps);
    }

    if (box == &clockSourceBox && isCurrent)
    {
        // Nothing is sent when the id yields no commands. A sample clock follows the source only
        // when the commands carry one.
        if (const auto commands = clockSourceCommands (clockSourceBox.getSelectedId()))
        {
            sendCommand.sendClockSource (commands->source);
            if (commands->sampleClock.has_value())
                sendCommand.sendSampleClock (*commands->sampleClock);
        }
    }
}

void BottomSystemComponent::applyOutputConfiguration (bool send, ValueOrigins::Origin changedBy)
{
    const auto byUnit = changedBy == ValueOrigins::Origin::unit;
    const auto configuration = findOutputConfiguration (stereoFormatBox.getSelectedId(), subBox.getSelectedId());

    // With no match for the pair, mymode keeps its earlier value and no code is sent, but the
    // callback below still runs with the empty result.
    if (configuration.has_value())
    {
        mymode = configuration->mode;

        // The code names both boxes: it is sent only when neither shows a
        // value still unknown for this unit.
        const std::vector<UserSetting> pair { { UserControl::stereoFormat }, { UserControl::sub } };
        const auto byUser = changedBy == ValueOrigins::Origin::user;
        // A user's change goes through knownOrTold with a description for the message. Any other
        // change needs both values already known.
        if (send && (byUser ? knownOrTold ("The output configuration", pair) : unitValues.allKnown (pair)))
            sendCommand.sendFOCommand (configuration->code);
    }

    if (onOutputConfigurationChanged)
        onOutputConfigurationChanged (configuration, byUnit);
}

// Each returns the selected id, not the shown text.
int BottomSystemComponent::getComboCSValue() const     { return clockSourceBox.getSelectedId(); }
int BottomSystemComponent::getComboSFValue() const     { return stereoFormatBox.getSelectedId(); }
int BottomSystemComponent::getComboSubValue() const    { return subBox.getSelectedId(); }
int BottomSystemComponent::getComboFilterValue() const { return filterTapBox.getSelectedId(); }

// Each goes through queued rather than the box directly; comboBoxChanged then learns through
// takeIsCurrent whether to send.
void BottomSystemComponent::setComboCSValue (int id)     { queued.set (clockSourceBox, id); }
void BottomSystemComponent::setComboSFValue (int id)     { queued.set (stereoFormatBox, id); }
void BottomSystemComponent::setComboSubValue (int id)    { queued.set (subBox, id); }
void BottomSystemComponent::setComboFilterValue (int id) { queued.set (filterTapBox, id); }

void BottomSystemComponent::setLabelSL (const juce::String& text)
{
    // A unit's report, like a file, gives a short text.
    sampleClockLabel.setText (text.substring (0, FileLimits::maxSampleClockCharacters), juce::dontSendNotification);
    // Marks the reading as known; showReadingsUnknown reverses this.
    PanelStyle::showKnown (sampleClockLabel, true);
}

juce::String BottomSystemComponent::getLabelSL() const
{
    return sampleClockLabel.getText();
}

void BottomSystemComponent::setVersion (const juce::String& version)
{
    versionLabel.setText (formatVersionText (version), juce::dontSendNotification);
    PanelStyle::showKnown (versionLabel, true);
}

// Only the known state changes; the last text stays on screen.
void BottomSystemComponent::showReadingsUnknown()
{
    PanelStyle::showKnown (sampleClockLabel, false);
    PanelStyle::showKnown (versionLabel, false);
}

juce::String BottomSystemComponent::getVersionText() const
{
    return versionLabel.getText();
}

std::uint8_t BottomSystemComponent::getMyMode()
{
    return mymode;
}

//==============================================================================
UserComboBox* BottomSystemComponent::boxFor (UserControl control) const
{
    switch (control)
    {
        case UserControl::clockSource:  return const_cast<UserComboBox*> (&clockSourceBox);
        case UserControl::stereoFormat: return const_cast<UserComboBox*> (&stereoFormatBox);
        case UserControl::sub:          return const_cast<UserComboBox*> (&subBox);
        case UserControl::filterTap:    return const_cast<UserComboBox*> (&filterTapBox);
        default:                        return nullptr;
    }
}

bool BottomSystemComponent::acceptsUserAction (const UserSetting& setting) const
{
    const auto* box = boxFor (setting.control);
    return box != nullptr && takesUserClicks (*box, *this);
}

juce::var BottomSystemComponent::readUserSetting (const UserSetting& setting) const
{
    if (const auto* box = boxFor (setting.control))
        return box->getSelectedId();
    return {};
}

juce::Component* BottomSystemComponent::controlOf (const UserSetting& setting) const
{
    return boxFor (setting.control);
}

void BottomSystemComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    // The notification is synchronous, so comboBoxChanged and any user-edit report run while
    // replay is still in scope.
    const ScopedReplay replay (*this);
    if (auto* box = boxFor (setting.control))
        box->setSelectedId ((int) value, juce::sendNotificationSync);
}
