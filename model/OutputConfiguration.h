#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

// One of the nine output configurations: a stereo format ("Full Band",
// "2 Way", "3 Way") with or without a sub.
struct OutputConfiguration
{
    std::uint8_t mode;                      // 1..9
    int code;                               // sent with FO
    std::array<bool, 4> activeBands;        // bands 1..4 of the output bands panel
    std::array<bool, 3> editableCrossovers; // freq1..freq3
};

// The configuration of a stereo format id (1..3) and sub id (1..3), if the
// pair is one.
std::optional<OutputConfiguration> findOutputConfiguration (int stereoFormatId, int subId);

// The commands of a clock source id: the clock source, and for the master
// clocks the sample clock.
struct ClockSourceCommands
{
    int source;
    std::optional<int> sampleClock;
};
std::optional<ClockSourceCommands> clockSourceCommands (int clockSourceId);

// The version line's text from the unit's version string: "abcdefg" reads
// "e.fg/ abcd"; a short string gives shorter pieces.
juce::String formatVersionText (const juce::String& version);
