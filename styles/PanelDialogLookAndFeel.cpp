/*
 * Sets the colours of dialogs drawn with this look and feel once, in the constructor. Alert
 * windows get the panel background, a grey outline and white text. Text buttons, combo boxes and
 * popup menus are black with white text.
 */
#include "styles/PanelDialogLookAndFeel.h"

#include "styles/PanelStyle.h"

PanelDialogLookAndFeel::PanelDialogLookAndFeel()
{
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;
    const auto grey = juce::Colours::grey;

    setColour (juce::AlertWindow::backgroundColourId, PanelStyle::background);
    setColour (juce::AlertWindow::textColourId, white);
    setColour (juce::AlertWindow::outlineColourId, grey);

    setColour (juce::TextButton::buttonColourId, black);
    setColour (juce::TextButton::buttonOnColourId, black);
    setColour (juce::TextButton::textColourOffId, white);
    setColour (juce::TextButton::textColourOnId, white);

    setColour (juce::ComboBox::backgroundColourId, black);
    setColour (juce::ComboBox::textColourId, white);
    setColour (juce::ComboBox::arrowColourId, white);
    setColour (juce::ComboBox::outlineColourId, grey);

    setColour (juce::PopupMenu::backgroundColourId, black);
    setColour (juce::PopupMenu::textColourId, white);
    // A highlighted menu row takes the panel background, so the item under the mouse stands out
    // from the black menu around it.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, PanelStyle::background);
    setColour (juce::PopupMenu::highlightedTextColourId, white);

    setColour (juce::Label::textColourId, white);
}
