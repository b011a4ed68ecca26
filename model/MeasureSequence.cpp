/*
 * Steps the measurement through its points and then processing, one tick at a time: click starts a
 * startable point; tick adds that point's step to its progress until it passes 1, then marks it
 * done and unlocks the next; startProcessing runs the final phase the same way.
 */
#include "model/MeasureSequence.h"

namespace
{
    // With the nominal periods, each point lasts about ten seconds (0.04 per 400 ms tick is 25
    // ticks; 0.0025 per 25 ms tick is 400 ticks), and processing about a minute (2500 ticks of 24
    // ms).
    constexpr double pointSteps[MeasureSequence::numPoints] = { 0.04, 0.02, 0.01, 0.005, 0.0025 };
    constexpr double processingStep = 0.0004;
}

int MeasureSequence::nominalPeriodMs (int phase) noexcept
{
    switch (phase)
    {
        case 1: return 400;
        case 2: return 200;
        case 3: return 100;
        case 4: return 50;
        case 5: return 25;
        case processing: return 24;
        default: return 0;
    }
}

bool MeasureSequence::isUnlocked (int point) const noexcept
{
    return point >= 2 && point <= numPoints && unlocked[(size_t) point - 1];
}

bool MeasureSequence::isStartable (int point) const noexcept
{
    return point == 1 || isUnlocked (point);
}

bool MeasureSequence::click (std::optional<int> point)
{
    const bool starts = point.has_value() && isStartable (*point);

    if (starts)
    {
        currentTest = *point;
        progress[(size_t) *point - 1] = 0.0;
        runningPhase = *point;
    }

    maxNum = juce::jmax (maxNum, currentTest);
    return starts;
}

void MeasureSequence::startProcessing()
{
    processingFraction = 0.0;
    currentTest = processing;
    runningPhase = processing;
}

void MeasureSequence::reset()
{
    unlocked = {};
    done = {};
    progress = {};
    processingFraction = 0.0;
    currentTest = 1;
    maxNum = 0;
}

bool MeasureSequence::tick()
{
    if (runningPhase >= 1 && runningPhase <= numPoints)
    {
        const auto index = (size_t) runningPhase - 1;
        progress[index] += pointSteps[index];

        if (progress[index] <= 1.0)
            return false;

        done[index] = true;
        // unlocked[index + 1] is the next point's entry; point 5 unlocks nothing.
        if (runningPhase < numPoints)
            unlocked[index + 1] = true;
        runningPhase = 0;
        return true;
    }

    if (runningPhase == processing)
    {
        processingFraction += processingStep;

        if (processingFraction <= 1.0)
            return false;

        runningPhase = 0;
        return true;
    }

    return false;
}

juce::String processingPercentText (double fraction)
{
    // Clamping makes a fraction just past 1 read 100%.
    return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 100.0)) + "%";
}
