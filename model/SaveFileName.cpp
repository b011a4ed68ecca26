/*
 * Decides which file a save writes to: withExtension gives the name one the load chooser lists,
 * then saveTarget drops an empty choice and asks before replacing an existing file.
 */
#include "model/SaveFileName.h"

namespace SaveFileName
{

namespace
{
    juce::String filterFor (const juce::String& extension)
    {
        return "*" + extension;
    }
}

bool isListedByLoadChooser (const juce::File& file, const juce::String& extension)
{
    return juce::WildcardFileFilter (filterFor (extension), {}, {}).isFileSuitable (file);
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    // An empty File passes through unchanged, which saveTarget then turns into nothing.
    if (chosen == juce::File() || isListedByLoadChooser (chosen, extension))
        return chosen;

    auto name = chosen.getFileName();
    // Trailing dots go first, so "hall." becomes "hall.parameter" rather than "hall..parameter".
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

    // Without a confirmReplacing callback an existing file is never replaced.
    if (file.exists() && ! (confirmReplacing && confirmReplacing (file)))
        return std::nullopt;

    return file;
}

}
