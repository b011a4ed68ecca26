#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The processing bar's percentage, as the panel shows it beside the bar:
// "0%" to "100%", whole numbers; a finished phase (a fraction just above 1)
// reads "100%".
juce::String processingPercentText (double fraction);

// The measurement workflow without its drawing: five points, each a run of
// timer ticks, then the processing phase. A point may be started when it is
// point 1 or the point before it has been measured.
class MeasureSequence
{
public:
    static constexpr int numPoints = 5;
    static constexpr int processing = 6;   // current test while processing

    // Phase: 1..5 a point, processing, or 0 while nothing runs.
    static int nominalPeriodMs (int phase) noexcept;

    bool isStartable (int point) const noexcept;

    // A click on the panel: starts the point when it is startable (true),
    // and in every case raises max num to the current test.
    bool click (std::optional<int> point);

    void startProcessing();
    void reset();

    // Advances the running phase by one tick; true when it has just ended.
    bool tick();

    int getRunningPhase() const noexcept        { return runningPhase; }
    int getCurrentTest() const noexcept         { return currentTest; }
    int getMaxNum() const noexcept              { return maxNum; }
    bool isDone (int point) const noexcept      { return done[(size_t) point - 1]; }
    bool isUnlocked (int point) const noexcept;

    // The values the progress bars show; their addresses stay fixed.
    double& pointProgress (int point) noexcept  { return progress[(size_t) point - 1]; }
    double& processingProgress() noexcept       { return processingFraction; }
    double pointProgress (int point) const noexcept  { return progress[(size_t) point - 1]; }
    double processingProgress() const noexcept       { return processingFraction; }

private:
    int runningPhase = 0;
    int currentTest = 1;
    int maxNum = 0;
    std::array<bool, numPoints> done {};
    std::array<bool, numPoints> unlocked {};   // [0] unused: point 1 is always startable
    std::array<double, numPoints> progress {};
    double processingFraction = 0.0;
};
