#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// The settings the unit never reports, which VELD72 keeps for it: the 48V
// toggle (sent when measurement mode switches on), the measurement channel
// and the crossover slope. They are kept per unit, by its address, across
// selections and restarts, in a small text file of their own; a unit VELD72
// never drove starts from the defaults.
class UnitOwnSettings
{
public:
    struct Settings
    {
        bool phantomPower = true;   // the "48V" toggle
        char channel = 'S';         // 'L', 'R' or 'S'
        int slope = 2;              // the slope box's id: 1, 2, 3 (12, 24, 36 dB/Oct)

        bool operator== (const Settings& o) const noexcept
        {
            return phantomPower == o.phantomPower && channel == o.channel && slope == o.slope;
        }
    };

    // At most this many units are kept (the ones set last), and a file larger
    // than maxFileBytes is not read.
    static constexpr int maxUnits = 256;
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

    explicit UnitOwnSettings (juce::File file);

    // The unit's settings, or the defaults for a unit never driven.
    Settings get (const juce::String& unitAddress) const;
    bool isKnownUnit (const juce::String& unitAddress) const;

    // Kept and written at once; false if the file could not be written.
    bool set (const juce::String& unitAddress, const Settings&);

    // The file's text, and its reading: lines "address 48V channel slope",
    // for example "192.168.1.20 1 S 2". Lines that do not read whole are skipped.
    static juce::String toText (const std::map<juce::String, Settings>&, const juce::StringArray& order);
    static std::map<juce::String, Settings> fromText (const juce::String&, juce::StringArray* order = nullptr);

private:
    void load();

    juce::File file;
    bool loaded = false;
    std::map<juce::String, Settings> units;
    juce::StringArray order;   // least recently set first
};
