#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/ResponseMath.h"

#include <array>
#include <vector>

class FrequencyResponseAndCrossoverComponent;

// "Export Measurements…": the curves of the response view as text files that
// room measurement and crossover design tools read: one ".frd" per curve
// (frequency, level, phase) and one ".csv" with all curves side by side. The
// levels are those the view draws, on the level scale its grid shows.
namespace MeasurementExport
{
    struct Level
    {
        double frequency = 0;   // Hz
        double level = 0;       // dB on the view's grid
    };

    // dB that the view's level grid gives to a height y (line 10 is 0 dB,
    // one line step 10 dB).
    double gridLevel (double y, int H) noexcept;

    // The points of one spectrum file's values that the view draws, with the
    // grid's level at each, in ascending frequency.
    std::vector<Level> drawnLevels (const std::vector<float>& values, ResponseMath::Rule rule, int W, int H);

    struct Curve
    {
        juce::String title;   // "Point 1", "Left", "Right"
        juce::String stem;    // "point1", "left", "right"
        std::vector<Level> levels;
    };

    // Index 0..4 points 1..5, 5 left, 6 right: as the view's seven curves.
    using Shown = std::array<bool, ResponseMath::numPaths>;

    // The curves that are shown, read from the spectrum cache files the view
    // reads them from.
    std::vector<Curve> readShownCurves (const Shown& shown, int W, int H);

    // The curves the response view shows right now.
    Shown shownInView (const FrequencyResponseAndCrossoverComponent& view);

    struct Header
    {
        juce::String unitAddress;   // empty when no unit is selected
        juce::Time time;
    };

    juce::String frdText (const Curve&, const Header&);
    juce::String csvText (const std::vector<Curve>&);

    // Writes "<stem>.frd" per curve and "measurements.csv" into the folder.
    // The result names the files written, or why writing failed.
    struct Written
    {
        juce::Result result = juce::Result::ok();
        juce::Array<juce::File> files;
    };
    Written write (const juce::File& folder, const std::vector<Curve>&, const Header&);

    juce::String nothingMeasuredMessage();

    // The menu item: nothing measured gives a plain message; otherwise asks
    // for a folder and writes the files there.
    void chooseAndExport (const FrequencyResponseAndCrossoverComponent& view);
}
