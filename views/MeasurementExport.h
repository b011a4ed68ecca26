#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "views/ResponseMath.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class FrequencyResponseAndCrossoverComponent;

// "Export Measurements…": the curves of the response view as text files that
// room measurement and crossover design tools read: one ".frd" per curve and
// one ".csv" with all curves side by side, in a new folder of their own.
// The levels are the measured values in dB (ResponseMath::levelDb, the scale
// the view draws with), every measured point at its own frequency.
namespace MeasurementExport
{
    struct Level
    {
        double frequency = 0;   // Hz
        double level = 0;       // dB, ResponseMath::levelDb
    };

    // Every point of one spectrum file's values that has a frequency above
    // 0 Hz and a level, in ascending frequency (points of equal frequency in
    // file order), whether or not the view's plot reaches it.
    std::vector<Level> measuredLevels (const std::vector<float>& values, ResponseMath::Rule rule);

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
    std::vector<Curve> readShownCurves (const Shown& shown);

    // The curves the response view shows right now.
    Shown shownInView (const FrequencyResponseAndCrossoverComponent& view);

    struct Header
    {
        juce::String unitAddress;   // empty when no unit is selected
        juce::Time time;
    };

    // Frequency and level, as magnitude-only files are; or with a third
    // column, the phase, written as 0, for tools that read three columns.
    enum class Columns { frequencyLevel, withZeroPhase };

    juce::String frdText (const Curve&, const Header&, Columns = Columns::frequencyLevel);
    juce::String csvText (const std::vector<Curve>&);

    // "VELD72 export 2026-11-12 21-30-00": the folder an export made at that
    // time goes into.
    juce::String folderNameFor (juce::Time);

    // Makes a new folder inside parent, named by the header's time (with
    // " (2)", " (3)" ... when that name is taken), and writes "<stem>.frd"
    // per curve and "measurements.csv" into it. The result names the folder
    // and the files written, or why writing failed.
    struct Written
    {
        juce::Result result = juce::Result::ok();
        juce::File folder;
        juce::Array<juce::File> files;
    };
    Written write (const juce::File& parent, const std::vector<Curve>&, const Header&,
                   Columns = Columns::frequencyLevel);

    juce::String nothingMeasuredMessage();

    // Where the folder chooser starts: the folder of the last export in this
    // run, else the Music folder.
    juce::File chooserStartFolder();
    void rememberExportParent (const juce::File& parent);

    // The question asked before the folder chooser, in the panels' colours:
    // a box "columns" (item 1 two columns, item 2 three) and the buttons
    // "Choose Folder…" (result 1) and "Cancel" (0).
    std::unique_ptr<juce::AlertWindow> makeColumnsQuestion();
    inline constexpr const char* columnsBoxName = "columns";

    // The menu item: nothing measured gives a plain message; otherwise asks
    // for the columns and a folder and writes the files there.
    void chooseAndExport (const FrequencyResponseAndCrossoverComponent& view);
}
