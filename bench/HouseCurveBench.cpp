// House curves at the largest size read (32 MB, the bound of every document
// the app reads): the whole file read line by line, and the fit of its
// samples to the editor's points.

#include "views/HouseCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
    constexpr int editorWidth = 698, editorHeight = 297;

    // "frequency level" lines of a -1 dB per octave tilt from 20 Hz to
    // 20 kHz, ascending, as fine as it takes to fill the bound.
    const std::string& largestFile()
    {
        static const std::string text = []
        {
            std::string t;
            t.reserve ((size_t) HouseCurve::maxFileBytes);
            char line[64];
            for (long i = 0;; ++i)
            {
                const auto f = 20.0 * std::pow (1000.0, (double) (i % 1500000) / 1500000.0);
                const auto n = std::snprintf (line, sizeof (line), "%.4f\t%.3f\n", f, -std::log2 (f / 1000.0));
                if ((juce::int64) (t.size() + (size_t) n) > HouseCurve::maxFileBytes)
                    break;
                t.append (line, (size_t) n);
            }
            return t;
        }();
        return text;
    }

    void HouseCurveParseLargest (benchmark::State& state)
    {
        const auto& text = largestFile();
        size_t samples = 0;
        for (auto _ : state)
        {
            const auto parsed = HouseCurve::parseUtf8 (std::string_view (text));
            samples = parsed.samples.size();
            benchmark::DoNotOptimize (samples);
        }
        state.counters["lines"] = (double) samples;
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }
    BENCHMARK (HouseCurveParseLargest)->Unit (benchmark::kMillisecond);

    void HouseCurveFitLargest (benchmark::State& state)
    {
        const auto parsed = HouseCurve::parseUtf8 (std::string_view (largestFile()));
        for (auto _ : state)
        {
            auto fitted = HouseCurve::fit (parsed.samples, editorWidth, editorHeight);
            benchmark::DoNotOptimize (fitted);
        }
        state.counters["samples"] = (double) parsed.samples.size();
    }
    BENCHMARK (HouseCurveFitLargest)->Unit (benchmark::kMillisecond);
}
