#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/XmlFiles.h"

#include <optional>
#include <string_view>
#include <vector>

class CurveComponent;

// House curves: text files of "frequency level" pairs, as room measurement
// tools write them, turned into the target curve editor's points. Nothing is
// sent: the unit gets the curve with "APPLY CURVE DESIGN".
namespace HouseCurve
{
    struct Sample
    {
        double frequency = 0;   // Hz
        double level = 0;       // dB
    };

    struct Parsed
    {
        std::vector<Sample> samples;    // in file order
        juce::StringArray problems;     // one sentence per line that cannot be read, the first maxProblemsKept
        int problemLines = 0;           // all lines that cannot be read
        int ambiguousLines = 0;         // lines that can be read two ways (among problemLines)
        juce::int64 pointLines = 0;     // lines that may give a point; over maxPointLines none is read
    };

    // The most lines of points a house curve may have: a measurement
    // exported at every bin of a 2M-point transform still fits, and reading
    // that many takes well under a second.
    inline constexpr juce::int64 maxPointLines = 1000000;

    inline constexpr int maxProblemsKept = 64;

    // Pairs of numbers, frequency then level; further columns, such as a
    // phase, are ignored; lines starting with "*", "#" or ";" and blank lines
    // are skipped. Where fields are separated by ";" or tabs, a comma in a
    // number is its decimal mark ("1000;-6,5"); otherwise fields are separated
    // by blanks or commas and numbers have decimal points. A line that can be
    // read both ways ("1000 -6,5"), or with both marks in its numbers, is
    // named as ambiguous. A number that reads as a thousands group ("1.000",
    // "1,000") takes the decimal mark the file's other numbers show ("-6,5",
    // "1000.000": "1.000" is then 1000 Hz or 1 Hz); where they show none, or
    // both, its line is ambiguous. A number is read whole: "100Hz" is no
    // number. Only a line's first two fields are kept while it is read.
    Parsed parseUtf8 (std::string_view utf8);
    Parsed parse (const juce::String& text);

    // The largest file read: the bound of every document the app reads.
    inline constexpr juce::int64 maxFileBytes = XmlFiles::maxDocumentBytes;

    // The editor's points for a curve, in its pixel coordinates.
    struct Fitted
    {
        juce::Point<int> p1, p2;                 // p1.x = 5, p2.x = W - 10
        std::vector<juce::Point<int>> centres;   // ascending x, at most 62
        float from = 0, to = 0;                  // marker positions
        int clampedLevels = 0;                   // samples limited to the gain range
        double worstDeviation = 0;               // dB, at the file's frequencies in range
    };

    inline constexpr double tolerance = 0.5;     // dB
    inline constexpr int maxPoints = 62;

    // The points of the editor's cubic curve that follow the samples within
    // the tolerance where enough points allow it. Empty when fewer than two
    // samples lie in the editor's frequency range.
    std::optional<Fitted> fit (std::vector<Sample> samples, int W, int H);

    // Gain in dB of the editor's curve through these knots at x (pixels):
    // the cubic pieces with horizontal tangents that the editor draws.
    double curveGainAt (const Fitted&, double x, int H);

    // x of a frequency on the scale the editor's points are sent with.
    double pointX (double frequency, int W) noexcept;

    // Gain range the editor can show: the levels of y = H - 5 and y = 5.
    juce::Range<double> gainRange (int H) noexcept;

    // Replaces the editor's points, end points and markers, and repaints it.
    void apply (CurveComponent& editor, const Fitted& fitted);

    struct LoadResult
    {
        bool changed = false;
        juce::String message;   // what the user is told; empty when nothing
    };

    // Reads the file and, when it gives a curve, applies it to the editor.
    LoadResult load (CurveComponent& editor, const juce::File& file);

    // The menu item "Load House Curve…": asks for a file and loads it.
    void chooseAndLoad (CurveComponent& editor);
}
