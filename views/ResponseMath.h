#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// Scales, labels, curves and the crossover commands of the frequency response
// and crossover view. W and H are the view's width and height (723 x 327 in
// the fixed window).
namespace ResponseMath
{
    //==========================================================================
    // 20 Hz at x = 30, 20 kHz at x = W - 10.
    double x100 (int W) noexcept;
    double x10k (int W) noexcept;
    double frequencyAt (double x, int W) noexcept;
    double xOf (double frequency, int W) noexcept;

    // "21", "850", "6.38k", "20.0k": the label of a crossover marker at x.
    juce::String markerLabel (int x, int W);

    // What a marker label hands to the output bands panel: "6.38k" gives
    // "6380", "850" stays "850".
    juce::String handOverText (const juce::String& markerLabel);

    // Spacing of the thirteen level grid lines.
    float levelStep (int H) noexcept;

    // The boxes of the level labels (" 90dB" on line 1 down to "  0dB" on
    // line 10), 30 wide and 10 high at the view's left edge.
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> levelLabels (int H);

    //==========================================================================
    // Where the texts of the crossover markers stand. A name stands in the top
    // row: "Sub Woofer" ending 10 pixels left of the blue marker, "Woofer",
    // "Middle" and "Tweeter" beginning 10 pixels right of the blue, green and
    // red marker. A marker's frequency label (its label and "Hz") is centred
    // in a box from the marker, 40 wide (wider when the text needs it) at
    // y = 15, on a grey box 2 pixels further right. Where that place would cut
    // a text at the view's edge or put it on another text (or a name on a
    // marker's triangle), the text moves by the least that keeps it whole:
    // sideways into the view, then down past what is in its way. Names move only after every label has its place,
    // and names that need no sideways move before those that do.
    struct MarkerText
    {
        juce::String text;
        juce::Rectangle<float> box;   // the text is drawn centred in it, in one line
    };

    struct MarkerTexts
    {
        std::vector<MarkerText> names;                       // "Sub Woofer", "Woofer", then "Middle", "Tweeter" when shown
        std::array<std::optional<MarkerText>, 3> labels;     // blue, green, red: shown markers only

        // The grey box behind a label.
        static juce::Rectangle<float> greyBoxOf (juce::Rectangle<float> labelBox) { return labelBox.translated (2.0f, 0.0f); }
    };

    // font: the font the texts are drawn in; stereoFormat 2 ("2 Way") shows
    // the green marker, 3 ("3 Way") the green and the red one.
    MarkerTexts layOutMarkerTexts (int blue, int green, int red, int stereoFormat, int W, int H, const juce::Font& font);

    //==========================================================================
    // Spectrum cache files hold 700 values then the 700 frequencies they
    // belong to. The level files (numbers 1 to 5) and the left/right files
    // (11, 12) map values to heights by different rules.
    enum class Rule { level, leftRight };

    inline constexpr int numPoints = 700;
    inline constexpr int numPaths = 7;   // points 1 to 5, left, right

    // The level of one spectrum value in dB, on the scale the view draws
    // its curves with: 2.5 pixels a decibel, 0 dB at the grid's "0dB" line
    // of the fixed window (y = 247.5). A level file's value v is
    // 20 log10 |v| + levelFileOffsetDb; a left/right file's value v is a
    // height in pixels below y = -55, (v + leftRightOffset) / 2.5 dB. A value
    // of 0 has no level (minus infinity).
    inline constexpr double pixelsPerDb = 2.5;
    inline constexpr double levelFileOffsetDb = 128.2;   // (400 - 327 + 247.5) / 2.5
    inline constexpr double leftRightOffset = 302.5;     // 247.5 + 55
    double levelDb (float value, Rule) noexcept;

    // Where the view draws a level: for the level files
    // y = H - 400 - 2.5 (dB - levelFileOffsetDb), for the left/right files
    // y = 247.5 - 2.5 dB, that is y = -55 - v for either value v.
    double heightOfLevel (double db, Rule, int H) noexcept;

    // Which of the seven curves a file with this header number replaces.
    std::optional<int> pathIndexFor (Rule, int headerNumber) noexcept;

    // The curve of one file's values (at least 2 * numPoints of them). Points
    // that do not give finite coordinates are left out.
    juce::Path buildSpectrumCurve (const std::vector<float>& values, Rule, int W, int H);

    struct FileToRead
    {
        int number;
        Rule rule;
        bool operator== (const FileToRead& o) const noexcept { return number == o.number && rule == o.rule; }
    };

    // The files a preparation reads, in order and each once, for the display
    // mode (1..5: level files up to it; 11, 12: left/right files up to it)
    // and the full reload request (then also the level files up to the mode
    // and both left/right files).
    std::vector<FileToRead> filesToRead (int displayMode, bool fullReload);

    // The curves that the files give; an entry is empty when no file
    // replaced that curve (missing, short, or with a header number that does
    // not fit its rule).
    using Curves = std::array<std::optional<juce::Path>, numPaths>;
    Curves readCurves (const std::vector<FileToRead>& files, int W, int H);

    // The same for the files whose number is drawable (every file when none
    // is given); each other file's curve is empty: a spectrum that did not
    // arrive whole is not drawn, and no earlier curve stays in its place.
    Curves readDrawableCurves (const std::vector<FileToRead>& files, const std::optional<std::vector<int>>& drawable,
                               int W, int H);

    //==========================================================================
    struct HighPass
    {
        int pair, one, frequency, slope;
        bool operator== (const HighPass& o) const noexcept
        {
            return pair == o.pair && one == o.one && frequency == o.frequency && slope == o.slope;
        }
    };

    struct CrossoverCommands
    {
        std::vector<HighPass> highPasses;   // HI, in order
        std::optional<int> outputCode;      // FO
    };

    // The HI and FO commands "Apply CrossOver" sends for an output
    // configuration number and the three crossover frequencies.
    CrossoverCommands crossoverCommands (int configuration, int f1, int f2, int f3, int slope);
}
