/*
 * Builds the messages the virtual unit sends about its UnitState. These are the coded reports
 * answering a selection, the data block sequences, the spectra count and the synthetic level meter
 * reports. Settings that were never set are read with defaults, and out-of-range clock values fall
 * back to 1. The three clock helpers share that fallback, so the SC, OT and CS reports always
 * agree. selectionBlocks sends the point record blocks and RK, then the crossover, amplitude,
 * psdL, psdR and lmt blocks and LK, then each spectrum in key order, then MN when spectraCount
 * gives a count.
 */
#include "Reports.h"

#include "Blocks.h"

#include <algorithm>
#include <cmath>

namespace unit
{

using osc::Arg;

int clockSource (const UnitState& s)
{
    // Sources outside 1..3, including a missing setting, count as source 1.
    const auto source = s.intSetting ("CS", 0, 1);
    return source >= 1 && source <= 3 ? source : 1;
}

int sampleClock (const UnitState& s)
{
    const auto clock = s.intSetting ("SC", 0, 1);
    return clock >= 1 && clock <= 4 ? clock : 1;
}

// Source 2 reports rate value 2 and source 3 reports 1. Source 1 reports the sample clock (1..4)
// chosen for it.
int clockRateForReport (const UnitState& s)
{
    // The external sources are taken as running at 48k; the rate values are
    // those of each source's column "48k Hz".
    switch (clockSource (s))
    {
        case 2:  return 2;
        case 3:  return 1;
        default: return sampleClock (s);
    }
}

// Source 1 maps to its sample clock 1..4, and sources 2 and 3 follow as 5 and 6. For example, CS 3
// reports combo id 6 whatever SC holds.
int clockComboId (const UnitState& s)
{
    switch (clockSource (s))
    {
        case 2:  return 5;
        case 3:  return 6;
        default: return sampleClock (s);
    }
}

int filterTapId (const UnitState& s)
{
    // Tap counts 256 to 2048 become ids 1..4. Any other value, including the default 4096, becomes
    // 5.
    switch (s.intSetting ("AP", 0, 4096))
    {
        case 256:  return 1;
        case 512:  return 2;
        case 1024: return 3;
        case 2048: return 4;
        default:   return 5;
    }
}

std::vector<osc::Message> selectionReports (const UnitState& s, const std::string& ownAddress)
{
    // The address is appended to the reports that echo a setting change (GN, AA, BP, MT, CS).
    const auto addr = [&] { return Arg::string (ownAddress); };

    std::vector<osc::Message> reports;
    reports.push_back (osc::coded ("UN", { Arg::string (s.name) }));
    reports.push_back (osc::coded ("VR", { Arg::string (s.version) }));
    reports.push_back (osc::coded ("SC", { Arg::int32 (clockSource (s)), Arg::int32 (clockRateForReport (s)) }));
    const auto markers = s.markerPositions();
    const auto crossovers = s.crossoverFrequencies();
    // The crossover frequencies derive from the marker positions, which follow in the last three
    // arguments. The sample clock argument is that of source 1 and is 1 for an external source.
    reports.push_back (osc::coded ("OT", {
        Arg::float32 ((float) crossovers[0]),
        Arg::float32 ((float) crossovers[1]),
        Arg::float32 ((float) crossovers[2]),
        Arg::float32 (s.floatSetting ("NL", 0, -20.0f)),
        Arg::int32 (clockSource (s)),
        Arg::int32 (clockSource (s) == 1 ? sampleClock (s) : 1),
        Arg::int32 (filterTapId (s)),
        Arg::int32 (markers[0]),
        Arg::int32 (markers[1]),
        Arg::int32 (markers[2]) }));
    reports.push_back (osc::coded ("GN", { Arg::float32 (s.floatSetting ("GA", 0, 0.0f)), addr() }));
    reports.push_back (osc::coded ("AA", { Arg::int32 (s.intSetting ("SE", 0, 0)), addr() }));
    reports.push_back (osc::coded ("BP", { Arg::int32 (s.intSetting ("OP", 0, 1)), addr() }));
    reports.push_back (osc::coded ("MT", { Arg::int32 (s.intSetting ("MU", 0, 0)), addr() }));
    reports.push_back (osc::coded ("CS", { Arg::int32 (clockComboId (s)), addr() }));
    // Any nonzero CR is reported as 1.
    reports.push_back (osc::coded ("48", { Arg::int32 (s.intSetting ("CR", 0, 0) != 0 ? 1 : 0) }));

    // Level settings hold the band number and then the level, so word 1 is the level. The default
    // is 0 dB.
    for (int band : { 1, 3, 5, 7 })
        reports.push_back (osc::coded ("LV", { Arg::int32 (band),
                                               Arg::float32 (s.floatSetting ("LV/" + std::to_string (band), 1, 0.0f)) }));

    return reports;
}

namespace
{
    void append (std::vector<osc::Message>& out, std::vector<osc::Message> more)
    {
        out.insert (out.end(), std::make_move_iterator (more.begin()), std::make_move_iterator (more.end()));
    }

    // A missing block returns a static empty vector, so the returned reference stays valid and the
    // block is still sent, empty.
    const std::vector<std::uint8_t>& stored (const UnitState& s, std::uint32_t word)
    {
        static const std::vector<std::uint8_t> none;
        const auto it = s.blocks.find (word);
        return it == s.blocks.end() ? none : it->second;
    }
}

std::vector<osc::Message> spectrumBlock (const UnitState& s, std::int32_t number)
{
    const auto it = s.spectra.find (number);
    // A number with no stored spectrum yields no messages.
    if (it == s.spectra.end())
        return {};
    return blocks::spectrumBlock (number, blocks::fromFloats (it->second));
}

std::vector<osc::Message> pointRecordBlocks (const UnitState& s)
{
    std::vector<osc::Message> out;
    append (out, blocks::block (blocks::reg, stored (s, blocks::reg)));
    append (out, blocks::block (blocks::despoint, stored (s, blocks::despoint)));
    // RK closes the point record blocks and follows both of them, even when they are empty.
    out.push_back (osc::coded ("RK"));
    return out;
}

std::vector<osc::Message> selectionBlocks (const UnitState& s)
{
    std::vector<osc::Message> out = pointRecordBlocks (s);

    for (auto word : { blocks::cross, blocks::amplitude, blocks::psdL, blocks::psdR })
        append (out, blocks::block (word, stored (s, word)));

    append (out, blocks::block (blocks::lmt, stored (s, blocks::lmt)));
    out.push_back (osc::coded ("LK"));

    // The measured points, then the results.
    for (const auto& entry : s.spectra)
        append (out, spectrumBlock (s, entry.first));

    // MN follows the spectra only when there is a count. With no spectra it is left out.
    if (const auto count = spectraCount (s))
        out.push_back (osc::coded ("MN", { Arg::int32 (*count) }));

    return out;
}

std::optional<std::int32_t> spectraCount (const UnitState& s)
{
    if (s.spectra.empty())
        return std::nullopt;

    const bool results = s.spectra.count (11) != 0 || s.spectra.count (12) != 0;
    // The map keeps its keys in order, so begin() is the smallest key. Measured points are the
    // keys below 11.
    const bool points = s.spectra.begin()->first < 11;

    // {2, 11, 12} gives 13, and {11, 12} gives 12.
    if (results)
        return points ? 13 : 12;

    // With no results, the count is the highest point number. For example, {1, 2, 3} gives 3.
    return s.spectra.rbegin()->first;
}

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // A smooth pseudo-random wobble in [-1, 1] for a channel at a moment.
    double wobble (double seconds, int channel)
    {
        // Seven steps a second, with the channel offsetting the phase so channels do not move
        // together.
        const double t = seconds * 7.0 + channel * 13.1;
        const auto step = (std::uint32_t) std::floor (t);
        const double frac = t - std::floor (t);
        // Noise generators seeded from this step and the next give the values at the two step
        // ends. The smoothstep frac² (3 − 2 frac) blends them, so the wobble is continuous across
        // steps.
        synth::Noise a (step * 31u + (std::uint32_t) channel), b ((step + 1) * 31u + (std::uint32_t) channel);
        const double x = a.next(), y = b.next();
        return x + (y - x) * frac * frac * (3 - 2 * frac);
    }

    float linear (double db)
    {
        // Full scale is 2^24. Levels above 0 dB are clipped to 0 dB, so for example −20 dB gives
        // 1677721.6.
        return (float) (16777216.0 * std::pow (10.0, std::min (0.0, db) / 20.0));
    }
}

osc::Message levelReport (const UnitState& s, double seconds, bool testSignal, const std::string& ownAddress)
{
    const int code = s.outputConfigurationCode();
    const bool sub = (code & 4) != 0;
    // Bit 4 of the configuration code adds the sub. The low two bits give 3 ways for 3, 2 ways for
    // 1, and one way otherwise.
    const int ways = (code & 3) == 3 ? 3 : ((code & 3) == 1 ? 2 : 1);
    const bool bandUsed[4] = { sub, true, ways >= 2, ways >= 3 };
    const double bandTilt[4] = { 2.0, 0.0, -3.0, -7.0 };

    const bool masterMuted = s.intSetting ("MU", 0, 0) != 0;
    const double master = s.floatSetting ("GA", 0, 0.0f);

    double levels[10], peaks[10];
    // Channels 0..7 are two per band (c / 2 + 1 is 1..4). Channels 8 and 9 take only the program
    // and the master gain and mute.
    for (int c = 0; c < 10; ++c)
    {
        const double program = testSignal ? -14.0 + 0.5 * wobble (seconds, c)
                                          : -20.0 + 5.0 * std::sin (twoPi * 0.21 * seconds + 0.7 * c)
                                                  + 3.0 * std::sin (twoPi * 1.3 * seconds + c) + 2.0 * wobble (seconds, c);
        double level = program + master;
        bool silent = masterMuted;

        if (c < 8)
        {
            const int band = c / 2 + 1;
            // Band b takes its level from LV/(2b − 1), that is LV/1, /3, /5 and /7, the keys
            // selectionReports reports.
            level += bandTilt[band - 1] + s.floatSetting ("LV/" + std::to_string (2 * band - 1), 1, 0.0f);
            silent = silent || ! bandUsed[band - 1] || s.intSetting ("MT/" + std::to_string (band), 1, 0) != 0;
        }

        // −1000 marks a silent channel. The < −900 checks below turn it into 0.0f instead of a
        // tiny linear value.
        levels[c] = silent ? -1000.0 : level;
        peaks[c] = silent ? -1000.0 : level + 4.0 + 2.0 * std::abs (wobble (seconds + 0.5, c + 20));
    }

    std::vector<Arg> args;
    for (double l : levels) args.push_back (Arg::float32 (l < -900 ? 0.0f : linear (l)));
    for (double p : peaks)  args.push_back (Arg::float32 (p < -900 ? 0.0f : linear (p)));
    // The twenty floats are the ten levels and then the ten peaks, followed by the unit's address.
    args.push_back (Arg::string (ownAddress));
    return osc::coded ("VA", std::move (args));
}

osc::Message inputLevelReport (const UnitState& s, double seconds, bool testSignal)
{
    // The room's sound pressure, and the level the microphone input shows
    // for it at the gain set.
    const double spl = testSignal ? 86.0 + 1.5 * wobble (seconds, 40)
                                  : 48.0 + 4.0 * std::sin (twoPi * 0.13 * seconds) + 2.0 * wobble (seconds, 41);
    // With the default ML of 190 this is spl − 97. For example, the test signal's 86 shows as
    // about −11.
    const double v = spl - 192.0 + 0.5 * s.floatSetting ("ML", 0, 190.0f);
    return osc::coded ("IL", { Arg::float32 ((float) v) });
}

} // namespace unit
