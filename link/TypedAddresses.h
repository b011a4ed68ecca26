#pragma once

#include <juce_core/juce_core.h>

// The addresses the user typed to reach units, kept across runs in a small
// settings file of the user's (newest first, at most maxCount). A missing
// file is an empty list; a file that cannot be read is ignored and left as
// it is, and the reason is given for the user.
class TypedAddresses
{
public:
    static constexpr int maxCount = 16;
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

    explicit TypedAddresses (juce::File settingsFile);

    // VELD72/addresses.settings in the user's application-data folder.
    static juce::File defaultFile();

    struct Loaded
    {
        juce::StringArray addresses;
        juce::String problem;   // empty when the file was read or is missing
    };

    Loaded load() const;

    // Puts address first (once); an empty result, or the reason it could not
    // be kept.
    juce::String remember (const juce::String& address) const;

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};
