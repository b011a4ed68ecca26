/*
 * Turns the file a save chooser returns into the file to write. The extension is appended unless
 * the load chooser's wildcard already matches the name, and an existing file is used only after
 * the user confirms. chooseFileToSave runs the chooser and then saveTarget, which also accepts any
 * confirmation function.
 */
#include "app/SaveFileName.h"

namespace SaveFileName
{

namespace
{
    juce::String filterFor (const juce::String& extension)
    {
        return "*" + extension;
    }

    bool confirmReplacing (const juce::File& file)
    {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                                   TRANS ("File already exists"),
                                                   TRANS ("There's already a file called: FLNM")
                                                           .replace ("FLNM", file.getFullPathName())
                                                       + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                                                   TRANS ("Overwrite"), TRANS ("Cancel"));
    }
}

bool isListedByLoadChooser (const juce::File& file, const juce::String& extension)
{
    // Uses the same "*" + extension wildcard as the choosers, so a saved file is one the load
    // chooser lists. For extension ".x", "a.x" matches and "a.y" does not.
    return juce::WildcardFileFilter (filterFor (extension), {}, {}).isFileSuitable (file);
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || isListedByLoadChooser (chosen, extension))
        return chosen;

    auto name = chosen.getFileName();
    // Trailing dots are dropped before the extension is appended, so "name." with ".x" becomes
    // "name.x" rather than "name..x".
    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1);

    return chosen.getSiblingFile (name + extension);
}

std::optional<juce::File> saveTarget (const juce::File& chosen, const juce::String& extension,
                                      const std::function<bool (const juce::File&)>& confirmReplacing)
{
    const auto file = withExtension (chosen, extension);
    if (file == juce::File())
        return std::nullopt;

    // With no confirmation function, an existing file is refused rather than overwritten.
    if (file.exists() && ! (confirmReplacing && confirmReplacing (file)))
        return std::nullopt;

    return file;
}

std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                            const juce::String& extension)
{
    juce::FileChooser chooser (title, startFolder, filterFor (extension));
    // The chooser's own overwrite warning is off because saveTarget asks only after the extension
    // is settled, and the final file may differ from the chosen one.
    if (! chooser.browseForFileToSave (false))
        return std::nullopt;

    return saveTarget (chooser.getResult(), extension, confirmReplacing);
}

}
