#pragma once

#include "model/SaveFileName.h"

namespace SaveFileName
{
    // The save chooser (no overwrite question of its own), then the name with
    // its extension, then, when that file exists, the question whether to
    // replace it. Nothing when the user cancels either.
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                                const juce::String& extension);
}
