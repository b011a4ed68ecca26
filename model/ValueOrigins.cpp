/*
 * Records, for each setting, who last vouched for its value and the selection it was noted under,
 * and answers whether a value may be sent. Entries are never cleared when the selection changes;
 * note and originOf instead treat an entry stored under another selection as unknown. The
 * UnitValueTexts functions turn a list of unknown settings into one sentence for the user.
 */
#include "model/ValueOrigins.h"

ValueOrigins::ValueOrigins (std::function<Selection()> current)
    : currentSelection (std::move (current))
{
}

std::uint32_t ValueOrigins::keyOf (const UserSetting& s) noexcept
{
    // Control in the high 16 bits, index in the low 16: control 2 with index 3 gives 0x20003.
    return ((std::uint32_t) s.control << 16) | ((std::uint32_t) s.index & 0xffffu);
}

void ValueOrigins::note (const UserSetting& s, Origin origin)
{
    const auto selection = currentSelection();
    auto& entry = entries[keyOf (s)];
    // An entry from an earlier selection counts as unknown, so noting a unit value under a new
    // selection reports a change even if the stored origin was already unit.
    const auto before = entry.selection == selection ? entry.origin : Origin::unknown;

    // Nothing is vouched for while no unit is selected.
    entry = { selection != 0 ? origin : Origin::unknown, selection };

    // onChange fires only when the origin as originOf would give it changes: noting the same
    // origin twice, or forgetting an unknown value, stays silent.
    if (before != entry.origin && onChange)
        onChange (s);
}

void ValueOrigins::noteFromUnit (const UserSetting& s) { note (s, Origin::unit); }
void ValueOrigins::noteFromUser (const UserSetting& s) { note (s, Origin::user); }
void ValueOrigins::forget (const UserSetting& s)       { note (s, Origin::unknown); }

ValueOrigins::Origin ValueOrigins::originOf (const UserSetting& s) const
{
    const auto selection = currentSelection();
    // With no selection nothing is known, whatever is stored.
    if (selection == 0)
        return Origin::unknown;

    const auto found = entries.find (keyOf (s));
    if (found == entries.end() || found->second.selection != selection)
        return Origin::unknown;

    return found->second.origin;
}

bool ValueOrigins::allKnown (const std::vector<UserSetting>& settings) const
{
    // An empty list counts as all known.
    return unknownAmong (settings).empty();
}

std::vector<UserSetting> ValueOrigins::unknownAmong (const std::vector<UserSetting>& settings) const
{
    std::vector<UserSetting> unknown;
    // The input's order and duplicates are kept.
    for (const auto& s : settings)
        if (! isKnown (s))
            unknown.push_back (s);
    return unknown;
}

//==============================================================================
namespace UnitValueTexts
{
    juce::String describe (const UserSetting& s)
    {
        const auto n = juce::String (s.index);

        switch (s.control)
        {
            case UserControl::micGain:             return "mic gain";
            case UserControl::signalLevel:         return "signal level";
            case UserControl::measureMode:         return "measurement mode";
            case UserControl::phantomPower:        return "48V setting";
            case UserControl::inputChannel:        return "measurement channel";
            case UserControl::inputSource:         return "input source";
            case UserControl::masterLevel:         return "master level";
            case UserControl::bypass:              return "bypass setting";
            case UserControl::mute:                return "mute setting";
            case UserControl::clockSource:         return "clock source";
            case UserControl::stereoFormat:        return "stereo format";
            case UserControl::sub:                 return "sub setting";
            case UserControl::filterTap:           return "filter taps";
            case UserControl::bandLevel:           return "band " + n + " level";
            case UserControl::bandMute:            return "band " + n + " mute";
            case UserControl::crossoverFrequency:  return "crossover " + n + " frequency";
            case UserControl::compressorParameter: return "compressor settings";
            case UserControl::compressorOnOff:     return "compressor on/off setting";
            case UserControl::compressorBand:      return "compressor band";
            case UserControl::crossoverMarkers:    return "crossover markers";
            case UserControl::crossoverSlope:      return "crossover slope";
            case UserControl::crossoverApply:      return "crossover";
            case UserControl::curveShape:          return "target curve";
            // curveReset and curveApply share one name, so waitsFor lists it once; a control value
            // not listed here gives an empty string.
            case UserControl::curveReset:
            case UserControl::curveApply:          return "applied curve";
            case UserControl::unitName:            return "unit name";
        }

        return {};
    }

    juce::String waitsFor (const juce::String& action, const std::vector<UserSetting>& unknown)
    {
        juce::StringArray names;
        for (const auto& s : unknown)
            names.addIfNotAlreadyThere (describe (s));

        // With no names the result is empty, not a sentence.
        if (names.isEmpty())
            return {};

        auto list = names[0];
        // Three names give "mic gain, signal level and mute setting": all but the last joined by
        // commas, then " and " and the last.
        if (names.size() > 1)
            list = names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];

        return action + " waits for the unit's " + list + ": "
             + (names.size() > 1 ? "they show" : "it shows") + " once the unit reports "
             + (names.size() > 1 ? "them." : "it.");
    }
}
