/*
 * Maps system panel ids to the values built from them: a stereo format and sub pair to an output
 * configuration, a clock source id to its commands, and the unit's version string to display text.
 * Ids outside a lookup's range give nothing.
 */
#include "model/OutputConfiguration.h"

std::optional<OutputConfiguration> findOutputConfiguration (int stereoFormatId, int subId)
{
    if (stereoFormatId < 1 || stereoFormatId > 3 || subId < 1 || subId > 3)
        return std::nullopt;

    static constexpr int wayCodes[] = { 0, 1, 3 };
    // For example, format 2 with sub 2 gives 1 + 4 + 8 = 13, and with sub 3 gives 5.
    const auto code = wayCodes[stereoFormatId - 1] + (subId != 1 ? 4 : 0) + (subId == 2 ? 8 : 0);
    const auto hasSub = subId != 1;

    OutputConfiguration c {};
    // Format 2, sub 2 gives mode (2 - 1) * 3 + 2 = 5, so modes run 1..9.
    c.mode = (std::uint8_t) ((stereoFormatId - 1) * 3 + subId);
    c.code = code;
    c.activeBands = { hasSub, true, stereoFormatId >= 2, stereoFormatId == 3 };
    c.editableCrossovers = { hasSub || stereoFormatId >= 2, stereoFormatId >= 2, stereoFormatId == 3 };
    return c;
}

std::optional<ClockSourceCommands> clockSourceCommands (int clockSourceId)
{
    switch (clockSourceId)
    {
        // Ids 1..4 all use source 1, with the id itself as the sample clock.
        case 1: case 2: case 3: case 4: return ClockSourceCommands { 1, clockSourceId };
        case 5: return ClockSourceCommands { 2, std::nullopt };
        case 6: return ClockSourceCommands { 3, std::nullopt };
        default: return std::nullopt;
    }
}

juce::String formatVersionText (const juce::String& v)
{
    return v.substring (4, 5) + "." + v.substring (5, 7) + "/ " + v.substring (0, 4);
}
