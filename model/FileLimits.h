#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// What a file may give the panels: no more than they can show and the user
// can use. Every file the app writes lies far within these; a file beyond
// one is refused whole, with a sentence that names what it holds.
namespace FileLimits
{
    // Curve points of a curve file or a parameter file. The editor adds no
    // more than 64 by double clicks; twice that still repaints and follows
    // the mouse smoothly.
    inline constexpr int maxCurvePoints = 128;

    // The measurement note, in characters; the note editor takes no more
    // from the user's typing either.
    inline constexpr int maxNoteCharacters = 4000;

    // The sample clock text the unit reports ("48000"); the panel shows no
    // more either.
    inline constexpr int maxSampleClockCharacters = 32;

    // "The file holds 300 curve points; the curve editor takes at most 128".
    juce::String tooManyCurvePoints (juce::int64 count);

    // "The file's measurement note has 5000 characters; a note holds at most 4000".
    juce::String noteTooLong (juce::int64 characters);
    juce::String sampleClockTooLong (juce::int64 characters);

    // The characters of a UTF-8 text: its bytes that start one.
    juce::int64 charactersOf (std::string_view utf8);
}
