/*
 * Compares the spectra measured at several points to find a point that departs from the rest.
 * readPoints loads each point's spectrum from its cache file, smoothedLevels folds it into
 * numBands log-spaced band levels in dB, and check compares every point's bands with the median of
 * the others. Each round, check names only the point with the largest departing run, removes it
 * and compares the rest again while at least minPoints remain. Findings come back sorted by point,
 * with sentences built from sentenceFor, sentenceForTwo and frequencyText.
 */
#include "model/PointCheck.h"

#include "model/CacheFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>

namespace PointCheck
{

namespace
{
    // A spectrum holds this many levels followed by as many frequencies, so it needs at least
    // twice this count of values.
    constexpr int numValues = 700;
    constexpr double floorPower = 1.0e-20;   // -200 dB: a value of 0 has no level

    // Takes its argument by value because sorting reorders it; an even count gives the mean of the
    // two middle values, e.g. {1, 3, 4, 8} gives 3.5.
    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }

    // Band indices are inclusive; the default last of -1 makes length 0, which marks an empty run.
    struct Run
    {
        int first = 0, last = -1;
        double sum = 0;
        int length() const noexcept { return last - first + 1; }
        double mean() const noexcept { return sum / length(); }
    };

    // The run of consecutive bands, all beyond the limit on the same side,
    // that departs the most in total.
    std::optional<Run> largestRun (const std::vector<double>& d, double limit)
    {
        std::optional<Run> best;
        Run current;
        int sign = 0;

        // Keeps the current run only if its absolute sum beats the best so far, so on a tie the
        // earlier run stays.
        const auto close = [&]
        {
            if (current.length() > 0 && (! best || std::abs (current.sum) > std::abs (best->sum)))
                best = current;
            current = {};
            sign = 0;
        };

        for (int i = 0; i < (int) d.size(); ++i)
        {
            // A band that crosses to the other side closes the run and starts a new one. For d =
            // {3, 4, -5, 0} and limit 2 the runs are bands 0..1 (sum 7) and band 2 (sum -5), and
            // the first is returned.
            const auto s = d[(size_t) i] > limit ? 1 : (d[(size_t) i] < -limit ? -1 : 0);
            if (s == 0 || (sign != 0 && s != sign))
                close();
            if (s == 0)
                continue;

            if (current.length() == 0)
                current.first = i;
            current.last = i;
            current.sum += d[(size_t) i];
            sign = s;
        }

        close();
        return best;
    }

    // against: "the others", or "point 1" when there is one other.
    juce::String sentenceFor (int point, double deviation, const juce::String& against, double fromHz, double toHz)
    {
        return "Point " + juce::String (point) + " is " + juce::String (juce::roundToInt (std::abs (deviation))) + " dB "
               + (deviation < 0 ? "below " : "above ") + against + " between " + frequencyText (fromHz) + " and "
               + frequencyText (toHz) + ": measure it again?";
    }

    juce::String sentenceForTwo (int first, int second, double deviation, double fromHz, double toHz)
    {
        return "Points " + juce::String (juce::jmin (first, second)) + " and " + juce::String (juce::jmax (first, second))
               + " differ by " + juce::String (juce::roundToInt (std::abs (deviation))) + " dB between "
               + frequencyText (fromHz) + " and " + frequencyText (toHz)
               + "; with two points the check cannot tell which one departs: measure a third?";
    }
}

double bandCentre (int band) noexcept
{
    // Log-spaced: band 0 is lowestHz and band numBands - 1 is highestHz.
    return lowestHz * std::pow (highestHz / lowestHz, band / (double) (numBands - 1));
}

double bandLow (int band) noexcept
{
    // The edges are geometric means of neighbouring centres, clamped to the measured range at the
    // first and last band.
    return juce::jmax (lowestHz, std::sqrt (bandCentre (band - 1) * bandCentre (band)));
}

double bandHigh (int band) noexcept
{
    return juce::jmin (highestHz, std::sqrt (bandCentre (band) * bandCentre (band + 1)));
}

std::vector<double> smoothedLevels (const std::vector<float>& values)
{
    std::vector<double> levels;
    if ((int) values.size() < 2 * numValues)
        return levels;

    // Half a band step as a ratio, so the windows fc / halfWidth .. fc * halfWidth of neighbouring
    // bands meet at their edges.
    const auto halfWidth = std::pow (highestHz / lowestHz, 0.5 / (numBands - 1));

    for (int b = 0; b < numBands; ++b)
    {
        const auto fc = bandCentre (b);
        double power = 0;
        int count = 0;
        double nearestDistance = std::numeric_limits<double>::max();
        double nearestPower = floorPower;

        for (int i = 0; i < numValues; ++i)
        {
            const auto f = (double) values[(size_t) (numValues + i)];
            // The logarithm below needs a positive, finite frequency.
            if (! (f > 0.0) || ! std::isfinite (f))
                continue;

            const auto v = (double) values[(size_t) i];
            // A value of 0 or a non-finite value counts as floorPower, so the level stays finite
            // at -200 dB.
            const auto p = std::isfinite (v) ? juce::jmax (floorPower, v * v) : floorPower;
            const auto distance = std::abs (std::log (f / fc));

            if (f >= fc / halfWidth && f <= fc * halfWidth)
            {
                power += p;
                ++count;
            }

            if (distance < nearestDistance)
            {
                nearestDistance = distance;
                nearestPower = p;
            }
        }

        // The mean power of the values inside the band; a band that no frequency falls in takes
        // the power of the nearest one.
        levels.push_back (10.0 * std::log10 (count > 0 ? power / count : nearestPower));
    }

    return levels;
}

std::vector<Finding> check (const std::vector<Spectrum>& spectra)
{
    std::vector<Finding> findings;

    std::vector<std::pair<int, std::vector<double>>> active;
    // Spectra too short for smoothedLevels are left out of the comparison.
    for (const auto& s : spectra)
        if (auto levels = smoothedLevels (s.values); ! levels.empty())
            active.emplace_back (s.point, std::move (levels));

    // A faulty point pulls the median of the others that it belongs to, so
    // only the point that departs the most is taken each round; the rest are
    // then compared again without it.
    while ((int) active.size() >= minPoints)
    {
        std::optional<std::tuple<size_t, Run, bool>> worst;

        for (size_t p = 0; p < active.size(); ++p)
        {
            std::vector<double> deviation;
            for (int b = 0; b < numBands; ++b)
            {
                std::vector<double> others;
                for (size_t q = 0; q < active.size(); ++q)
                    if (q != p)
                        others.push_back (active[q].second[(size_t) b]);
                deviation.push_back (active[p].second[(size_t) b] - median (others));
            }

            const auto meanOffset = std::accumulate (deviation.begin(), deviation.end(), 0.0) / numBands;
            std::optional<Run> run;
            // A mean offset beyond the threshold marks a departure over the whole range; it is
            // then reported with a run at half the threshold.
            const bool offset = std::abs (meanOffset) > offsetThresholdDb;

            if (offset)
                run = largestRun (deviation, offsetThresholdDb / 2);
            else if (auto band = largestRun (deviation, bandThresholdDb); band && band->length() >= minBandRun)
                run = band;

            // Two points depart from each other alike: over the whole range
            // the lower one is named; over part of it, neither (below).
            const auto eachOther = active.size() == 2;
            // With two points each departs from the other by the mirrored amount, so the point
            // above is dropped and only the lower one can be named.
            if (run && eachOther && run->sum > 0)
                run.reset();

            // Across all points, the run with the largest absolute sum wins.
            if (run && (! worst || std::abs (run->sum) > std::abs (std::get<1> (*worst).sum)))
                worst = std::make_tuple (p, *run, offset);
        }

        if (! worst)
            break;

        const auto& [index, run, offset] = *worst;
        Finding f;
        f.point = active[index].first;
        // The mean of the run's deviations, in dB.
        f.deviationDb = run.mean();
        f.fromHz = bandLow (run.first);
        f.toHz = bandHigh (run.last);

        if (active.size() == 2)
        {
            f.otherPoint = active[1 - index].first;
            f.sentence = offset ? sentenceFor (f.point, f.deviationDb, "point " + juce::String (f.otherPoint), f.fromHz, f.toHz)
                                : sentenceForTwo (f.point, f.otherPoint, f.deviationDb, f.fromHz, f.toHz);
            // A part-range difference between two points names neither, so the point is set to 0.
            if (! offset)
                f.point = 0;
        }
        else
        {
            f.sentence = sentenceFor (f.point, f.deviationDb, "the others", f.fromHz, f.toHz);
        }

        findings.push_back (f);
        // Removed so that it no longer pulls the medians of the next round.
        active.erase (active.begin() + (std::ptrdiff_t) index);
    }

    std::sort (findings.begin(), findings.end(), [] (const Finding& a, const Finding& b) { return a.point < b.point; });
    return findings;
}

juce::String frequencyText (double hz)
{
    // For example, 345 Hz gives "350 Hz", 1240 Hz gives "1.2 kHz" and 2000 Hz gives "2 kHz".
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz / 10.0) * 10) + " Hz";

    const auto tenths = juce::roundToInt (hz / 100.0);
    return (tenths % 10 == 0 ? juce::String (tenths / 10) : juce::String (tenths / 10.0, 1)) + " kHz";
}

std::vector<Spectrum> readPoints (const std::vector<int>& points)
{
    std::vector<Spectrum> spectra;
    // A point whose file fails to read, or holds another point's number, is skipped.
    for (const auto point : points)
        if (auto s = CacheFiles::readSpectrum (CacheFiles::spectrumPath (point), 2 * numValues); s && s->k == point)
            spectra.push_back ({ point, std::move (s->values) });
    return spectra;
}

}
