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
// The departure is looked for in narrow bands (a twenty-fourth of an
// octave), so that one just a third of an octave wide is seen whole, and the
// range named is that of the bands that depart.
//
// With two points each is compared with the other, and the departures are
// the same on both sides. Over the whole range the point below the other is
// named, as a microphone moved away or knocked over lowers the level; over
// part of the range a dip in one is a bump in the other (a dropout, a noise
// burst), so neither is named and the finding says so.
namespace PointCheck
{
    inline constexpr double lowestHz = 100.0;
    inline constexpr double highestHz = 10000.0;
    inline constexpr int numBands = 161;                // about a twenty-fourth of an octave apart, each as wide
    inline constexpr double offsetThresholdDb = 6.0;
    inline constexpr double bandThresholdDb = 10.0;
    inline constexpr int minBandRun = 8;                // bands: a third of an octave
    inline constexpr int minPoints = 2;

    struct Spectrum
    {
        int point = 0;               // 1..5
        std::vector<float> values;   // as in the cache file: 700 values, then their 700 frequencies
    };

    // Levels in dB, the power averaged over each band.
    std::vector<double> smoothedLevels (const std::vector<float>& values);
    double bandCentre (int band) noexcept;

    // The edges of a band, within lowestHz .. highestHz.
    double bandLow (int band) noexcept;
    double bandHigh (int band) noexcept;

    struct Finding
    {
        int point = 0;               // 0: two points differ and neither can be named
        int otherPoint = 0;          // with two points, the other one
        double deviationDb = 0;      // negative: below the others
        double fromHz = 0, toHz = 0;
        juce::String sentence;       // "Point 3 is 9 dB below the others between 200 Hz and 2 kHz: measure it again?",
                                     // with two points "... below point 1 between ...", or "Points 1 and 2
                                     // differ by 18 dB between 700 Hz and 1.4 kHz; with two points the check
                                     // cannot tell which one departs: measure a third?"
    };

    std::vector<Finding> check (const std::vector<Spectrum>& spectra);

    // "200 Hz", "1.3 kHz", "10 kHz".
    juce::String frequencyText (double hz);

    // The spectra of these points from the cache files: those that read and
    // whose header names the point of their file.
    std::vector<Spectrum> readPoints (const std::vector<int>& points);
}
