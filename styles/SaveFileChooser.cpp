/*
 * Runs the save chooser with its own overwrite warning turned off. saveTarget then settles the
 * final name and extension, and asks through confirmReplacing before an existing file is replaced.
 */
#include "styles/SaveFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    bool confirmReplacing (const juce::File& file)
    {
        // Blocks until the user answers; true only when Overwrite is pressed.
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                                   TRANS ("File already exists"),
                                                   TRANS ("There's already a file called: FLNM")
                                                           .replace ("FLNM", file.getFullPathName())
                                                       + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                                   TRANS ("Overwrite"), TRANS ("Cancel"));
    }
}

std::optional<juce::File> SaveFileName::chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                                          const juce::String& extension)
{
    juce::FileChooser chooser (title, startFolder, "*" + extension);
    // False here means the user cancelled the chooser, so no file is returned.
    if (! chooser.browseForFileToSave (false))
        return std::nullopt;

    return saveTarget (chooser.getResult(), extension, confirmReplacing);
}
