#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A check of the measured points against each other before "Compute": each
// point's smoothed response over 100 Hz to 10 kHz is compared with the median
// of the other points. It only advises; nothing it finds is sent or blocks
// anything.
//
// Thresholds. Points of one listening area, smoothed to a third of an octave,
// differ by a few decibels: distance to the speakers changes the level by
// 6 dB only when it doubles, and seat-to-seat room effects stay within about
// 5 to 8 dB in single third-octave bands. So a point is named when
//   - its level over the whole range lies more than 6 dB from the others
//     (microphone moved far away or knocked over, a gain changed), or
//   - it departs by more than 10 dB over at least a third of an octave
//     (microphone covered or pointing away, a noise burst, a dropout).
//
// With two points each is compared with the other, and the departures are
// the same on both sides; the point below the other is named, as what the
// check looks for (a microphone moved away, knocked over or covered, a
// dropout) lowers the level.
namespace PointCheck
{
    inline constexpr double lowestHz = 100.0;
    inline constexpr double highestHz = 10000.0;
    inline constexpr int numBands = 41;                 // centres about a sixth of an octave apart
    inline constexpr double offsetThresholdDb = 6.0;
    inline constexpr double bandThresholdDb = 10.0;
    inline constexpr int minBandRun = 3;                // centres: a third of an octave
    inline constexpr int minPoints = 2;

    struct Spectrum
    {
        int point = 0;               // 1..5
        std::vector<float> values;   // as in the cache file: 700 values, then their 700 frequencies
    };

    // Levels in dB, smoothed over a third of an octave, at the band centres.
    std::vector<double> smoothedLevels (const std::vector<float>& values);
    double bandCentre (int band) noexcept;

    struct Finding
    {
        int point = 0;
        double deviationDb = 0;      // negative: below the others
        double fromHz = 0, toHz = 0;
        juce::String sentence;       // "Point 3 is 9 dB below the others between 200 Hz and 2 kHz: measure it again?",
                                     // with two points "... below point 1 between ..."
    };

    std::vector<Finding> check (const std::vector<Spectrum>& spectra);

    // "200 Hz", "1.3 kHz", "10 kHz".
    juce::String frequencyText (double hz);

    // The spectra of these points from the cache files: those that read and
    // whose header names the point of their file.
    std::vector<Spectrum> readPoints (const std::vector<int>& points);
}
