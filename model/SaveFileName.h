#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The name a saved document gets. A chooser's save panel takes whatever the
// user types, but the load chooser lists only the names its filter accepts
// ("*.parameter", "*.curve"): a file saved as "hall" would be there on disk
// and missing from the list. So a name the filter does not accept gets the
// extension appended, before anyone is asked about replacing a file.
namespace SaveFileName
{
    // extension with its dot: ".parameter". A name the load chooser's filter
    // accepts stays as it is ("hall.parameter"); any other gets the extension
    // appended, after dropping trailing dots: "hall" and "hall." become
    // "hall.parameter", "hall.txt" becomes "hall.txt.parameter".
    juce::File withExtension (const juce::File& chosen, const juce::String& extension);

    // What the load chooser's filter for the extension accepts ("*.parameter").
    bool isListedByLoadChooser (const juce::File& file, const juce::String& extension);

    // The file a save writes to, from the file the save chooser returned: the
    // name with its extension and then, when that file exists, only if
    // confirmReplacing agrees. Nothing for an empty choice or a refusal.
    std::optional<juce::File> saveTarget (const juce::File& chosen, const juce::String& extension,
                                          const std::function<bool (const juce::File&)>& confirmReplacing);
}
