/*
 * Checks PointCheck::check, which compares the spectra of several measuring points of one room and
 * names a point whose level departs from the others over a frequency range. Spectra come from
 * unit::synth, with at most one point given an offset or a notch. Each case runs over several
 * takes, so a result does not hang on one noise pattern. Findings are checked for the point, the
 * range, the deviation and the sentence's exact wording, including the two-point case that cannot
 * tell which point departs. The cache-file reader and the virtual unit's fault options are checked
 * too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "model/CacheFiles.h"
#include "model/PointCheck.h"

#include "Synthesis.h"

namespace
{
    using Fault = unit::synth::PointFault;

    // Five points of one room as the virtual unit makes them: room modes
    // and ripple that change from place to place, and noise of their own.
    std::vector<PointCheck::Spectrum> room (int take, std::optional<Fault> fault = {})
    {
        // Points are numbered 1 to 5, so spectra[p - 1] is point p.
        std::vector<PointCheck::Spectrum> spectra;
        for (int p = 1; p <= 5; ++p)
        {
            auto values = unit::synth::pointSpectrum (p, take);
            // withFault is applied to every point, but only the point named in the fault changes,
            // as the last test shows.
            if (fault)
                values = unit::synth::withFault (std::move (values), p, *fault);
            spectra.push_back ({ p, std::move (values) });
        }
        return spectra;
    }

    TEST (PointCheck, ConsistentPointsAreNotFlagged)
    {
        for (int take = 1; take <= 6; ++take)
        {
            const auto findings = PointCheck::check (room (take));
            // The message after << is evaluated only when the expectation fails, so front() is
            // reached only on a non-empty list.
            EXPECT_TRUE (findings.empty()) << "take " << take << ": " << findings.front().sentence;
        }
    }

    struct FaultCase
    {
        const char* name;
        Fault fault;
        // The finding may name a wider range than the fault's but must reach at least from
        // fromAtMost to toAtLeast.
        double fromAtMost, toAtLeast;   // Hz: the range named covers at least this
        // The word the sentence uses, "below" or "above".
        const char* side;
    };

    class PointCheckFaults : public ::testing::TestWithParam<FaultCase> {};

    TEST_P (PointCheckFaults, OnlyTheFaultyPointIsNamed)
    {
        const auto& c = GetParam();
        for (int take = 1; take <= 3; ++take)
        {
            SCOPED_TRACE (take);
            const auto findings = PointCheck::check (room (take, c.fault));
            // Exactly one finding: the healthy points must never be named alongside the faulty
            // one.
            ASSERT_EQ (findings.size(), 1u);

            const auto& f = findings.front();
            EXPECT_EQ (f.point, c.fault.point);
            EXPECT_LE (f.fromHz, c.fromAtMost);
            EXPECT_GE (f.toHz, c.toAtLeast);
            // The sentence is checked in three pieces so that the numbers between them may vary
            // with the take.
            EXPECT_TRUE (f.sentence.startsWith ("Point " + juce::String (c.fault.point) + " is ")) << f.sentence;
            EXPECT_TRUE (f.sentence.contains (juce::String ("dB ") + c.side + " the others between ")) << f.sentence;
            EXPECT_TRUE (f.sentence.endsWith (": measure it again?")) << f.sentence;
        }
    }

    // A notch lowers the level only near its centre, so both notch cases read "below" and their
    // range need only cover the centre frequency.
    INSTANTIATE_TEST_SUITE_P (Cases, PointCheckFaults, ::testing::Values (
        FaultCase { "nineDecibelsLow", { 3, Fault::Kind::offset, -9.0f }, 200.0, 2000.0, "below" },
        FaultCase { "nineDecibelsHigh", { 1, Fault::Kind::offset, 9.0f }, 200.0, 2000.0, "above" },
        FaultCase { "deepNotch", { 2, Fault::Kind::notch, 1000.0f }, 1000.0, 1000.0, "below" },
        FaultCase { "deepNotchHigh", { 5, Fault::Kind::notch, 5000.0f }, 5000.0, 5000.0, "below" }
    ), [] (const auto& info) { return std::string (info.param.name); });

    // A -9 dB offset on point 3 of take 1 is reported over 100 Hz to 10 kHz, rounded to 9 dB in
    // the sentence.
    TEST (PointCheck, TheSentenceNamesLevelAndRange)
    {
        const auto findings = PointCheck::check (room (1, Fault { 3, Fault::Kind::offset, -9.0f }));
        ASSERT_EQ (findings.size(), 1u);
        EXPECT_NEAR (findings[0].deviationDb, -9.0, 1.0);
        EXPECT_EQ (findings[0].sentence, "Point 3 is 9 dB below the others between 100 Hz and 10 kHz: measure it again?");
    }

    TEST (PointCheck, SmallDeparturesAndASinglePointAreNotFlagged)
    {
        // A 4 dB offset stays under the threshold and gives no finding.
        EXPECT_TRUE (PointCheck::check (room (1, Fault { 4, Fault::Kind::offset, -4.0f })).empty());

        auto one = room (1, Fault { 1, Fault::Kind::offset, -20.0f });
        // With a single point there is nothing to compare against, so even a -20 dB offset is not
        // named.
        one.resize (1);
        EXPECT_TRUE (PointCheck::check (one).empty());

        auto three = room (1, Fault { 2, Fault::Kind::offset, -20.0f });
        // Three points are enough to name the one that departs.
        three.resize (3);
        const auto findings = PointCheck::check (three);
        ASSERT_EQ (findings.size(), 1u);
        EXPECT_EQ (findings[0].point, 2);
    }

    // A spectrum with its level changed by `db` between two frequencies.
    std::vector<float> withBand (std::vector<float> values, double fromHz, double toHz, double db)
    {
        // The vector holds levels in its first half and the matching frequencies in its second
        // half. Levels whose frequency lies within [fromHz, toHz] are scaled by 10^(db/20); for
        // example, db = -30 scales them by about 0.0316.
        const auto half = values.size() / 2;
        for (size_t i = 0; i < half; ++i)
            if (const auto f = (double) values[half + i]; f >= fromHz && f <= toHz)
                values[i] *= (float) std::pow (10.0, db / 20.0);
        return values;
    }

    // Departures over part of the range: more than 10 dB over at least a
    // third of an octave is named, with the range it covers (to within a
    // twelfth of an octave at each end), narrow ones included; less deep or
    // less wide is not.
    TEST (PointCheck, ADepartureOfMoreThanTenDecibelsOverAThirdOfAnOctaveIsNamedWithItsRange)
    {
        struct Case
        {
            const char* name;
            double centreHz, octaves, db;
            bool named;
        };

        // The named flag marks the boundary: 12 dB over an octave and 15 dB over 0.4 octave are
        // named, while 30 dB over a fifth of an octave, 60 dB over a quarter, and 8 dB over an
        // octave are not.
        const Case cases[] = {
            { "30 dB dip, half an octave", 1000, 0.5, -30, true },
            { "60 dB dip, half an octave", 2500, 0.5, -60, true },
            { "30 dB dip, 0.4 octave", 400, 0.4, -30, true },
            { "15 dB dip, 0.4 octave", 1500, 0.4, -15, true },
            { "12 dB dip, an octave", 1000, 1.0, -12, true },
            { "20 dB noise burst, half an octave", 3000, 0.5, 20, true },
            { "40 dB dip, two octaves", 800, 2.0, -40, true },
            { "30 dB dip, a fifth of an octave", 1000, 0.2, -30, false },
            { "60 dB dip, a quarter of an octave", 2000, 0.25, -60, false },
            { "8 dB dip, an octave", 1000, 1.0, -8, false },
        };

        // A twelfth of an octave is a ratio of 2^(1/12), about 1.0595, so 1059 Hz still counts as
        // 1000 Hz.
        const auto within = [] (double value, double expected) { return std::abs (std::log2 (value / expected)) <= 1.0 / 12; };

        for (const auto& c : cases)
        {
            // The band is centred on centreHz in octaves; for example, 1000 Hz and half an octave
            // give about 840.9 Hz to 1189.2 Hz.
            const auto fromHz = c.centreHz / std::pow (2.0, c.octaves / 2), toHz = c.centreHz * std::pow (2.0, c.octaves / 2);

            for (int take = 1; take <= 3; ++take)
            {
                auto spectra = room (take);
                // spectra[2] is point 3, which is why findings must name point 3.
                spectra[2].values = withBand (std::move (spectra[2].values), fromHz, toHz, c.db);
                const auto findings = PointCheck::check (spectra);
                const auto what = std::string (c.name) + ", take " + std::to_string (take);

                if (! c.named)
                {
                    EXPECT_TRUE (findings.empty()) << what << ": " << findings.front().sentence;
                    continue;
                }

                ASSERT_EQ (findings.size(), 1u) << what;
                const auto& f = findings.front();
                EXPECT_EQ (f.point, 3) << what;
                EXPECT_TRUE (within (f.fromHz, fromHz)) << what << ": from " << f.fromHz << " Hz, the departure from " << fromHz;
                EXPECT_TRUE (within (f.toHz, toHz)) << what << ": to " << f.toHz << " Hz, the departure to " << toHz;
                // The tolerance grows with the depth: a 30 dB dip may be reported anywhere from
                // 20.5 to 39.5 dB.
                EXPECT_NEAR (std::abs (f.deviationDb), std::abs (c.db), std::abs (c.db) * 0.25 + 2) << what;
                // The sentence rounds the magnitude of the deviation and prints the reported
                // bounds through frequencyText, so it is rebuilt from the finding itself.
                EXPECT_TRUE (f.sentence.startsWith (juce::String ("Point 3 is ") + juce::String (juce::roundToInt (std::abs (f.deviationDb)))
                                                    + " dB " + (c.db < 0 ? "below" : "above") + " the others between "
                                                    + PointCheck::frequencyText (f.fromHz) + " and " + PointCheck::frequencyText (f.toHz)))
                    << f.sentence;
            }
        }
    }

    // Two points: each against the other. Over the whole range the one below
    // is named, in either order of measuring; over part of the range neither
    // is, and the finding says that two points cannot tell; a consistent pair
    // gives nothing.
    struct TwoPointCase
    {
        const char* name;
        int first, second;          // the two points measured
        std::optional<Fault> fault;
        // The point expected to be named; 0 expects a finding that names neither.
        int named;                  // -1: no finding; 0: a finding that names neither
        const char* sentenceStart;
        double burstDb = 0;         // a burst of noise in the second point, over 2 .. 2.8 kHz
    };

    class PointCheckTwoPoints : public ::testing::TestWithParam<TwoPointCase> {};

    TEST_P (PointCheckTwoPoints, ThePointBelowTheOtherIsNamed)
    {
        const auto& c = GetParam();
        for (int take = 1; take <= 3; ++take)
        {
            SCOPED_TRACE (take);
            const auto all = room (take, c.fault);
            // The two points are copied from the five by their 1-based numbers, in the order
            // given, so the tests cover either order.
            std::vector<PointCheck::Spectrum> two { all[(size_t) c.first - 1], all[(size_t) c.second - 1] };
            if (c.burstDb != 0)
                two[1].values = withBand (std::move (two[1].values), 2000, 2800, c.burstDb);
            const auto findings = PointCheck::check (two);

            if (c.named < 0)
            {
                EXPECT_TRUE (findings.empty()) << findings.front().sentence;
                continue;
            }

            ASSERT_EQ (findings.size(), 1u);
            EXPECT_EQ (findings[0].point, c.named);
            // Even when neither point is named, the deviation is negative, as with the +20 dB
            // burst in the second point.
            EXPECT_LT (findings[0].deviationDb, 0.0);
            EXPECT_TRUE (findings[0].sentence.startsWith (c.sentenceStart)) << findings[0].sentence;
            // A finding that names no point asks for a third measurement instead of a repeat.
            EXPECT_TRUE (findings[0].sentence.endsWith (c.named == 0 ? ": measure a third?" : ": measure it again?")) << findings[0].sentence;
        }
    }

    // In otherTooLoud the +12 dB fault is on point 1, yet point 2 is the one named as below.
    INSTANTIATE_TEST_SUITE_P (Cases, PointCheckTwoPoints, ::testing::Values (
        TwoPointCase { "consistent", 1, 2, std::nullopt, -1, "" },
        TwoPointCase { "consistentFarApart", 1, 5, std::nullopt, -1, "" },
        TwoPointCase { "secondKnockedOver", 1, 2, Fault { 2, Fault::Kind::offset, -12.0f }, 2, "Point 2 is 12 dB below point 1 between " },
        TwoPointCase { "firstKnockedOver", 3, 4, Fault { 3, Fault::Kind::offset, -9.0f }, 3, "Point 3 is 9 dB below point 4 between " },
        TwoPointCase { "otherTooLoud", 1, 2, Fault { 1, Fault::Kind::offset, 12.0f }, 2, "Point 2 is 12 dB below point 1 between " },
        TwoPointCase { "notch", 2, 5, Fault { 5, Fault::Kind::notch, 1000.0f }, 0, "Points 2 and 5 differ by " },
        TwoPointCase { "noiseBurstInTheSecond", 1, 2, std::nullopt, 0, "Points 1 and 2 differ by 19 dB between 2 kHz and 2.9 kHz; "
                                                                      "with two points the check cannot tell which one departs", 20.0 }
    ), [] (const auto& info) { return std::string (info.param.name); });

    // The spectra come from the cache files; a file whose header names
    // another point than its name is not that point's measurement.
    TEST (PointCheck, ReadsOnlyFilesWhoseHeaderNamesTheirPoint)
    {
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        const auto write = [] (int file, int header, const std::vector<float>& values)
        {
            CacheFiles::Spectrum s;
            // k is the point number the header records, and n is the count of values.
            s.k = header;
            s.n = (int) values.size();
            s.values = values;
            ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (file), s));
        };

        const auto points = room (1, Fault { 2, Fault::Kind::offset, -12.0f });
        write (1, 1, points[0].values);
        // Point 2's values are written with header 3, so its file must not be read as point 2.
        write (2, 3, points[1].values);    // point 2's file, but the header says 3
        write (3, 3, points[2].values);

        const auto read = PointCheck::readPoints ({ 1, 2, 3 });
        std::vector<int> numbers;
        for (const auto& s : read)
            numbers.push_back (s.point);
        EXPECT_EQ (numbers, (std::vector<int> { 1, 3 }));
        // After point 2 is skipped, read[1] holds point 3, whose values must be exactly those
        // written.
        EXPECT_EQ (read[1].values, points[2].values);

        // Read as point 2 it would be named as far below the others.
        EXPECT_TRUE (PointCheck::check (read).empty());

        for (const auto n : { 1, 2, 3 })
            juce::File (CacheFiles::spectrumPath (n)).deleteFile();
    }

    TEST (PointCheck, FrequencyTexts)
    {
        // Below 1 kHz values are rounded to whole hertz (199.5 gives 200); from 1 kHz they are
        // shown in kHz to one decimal, with a trailing .0 dropped (1995.3 gives 2 kHz).
        EXPECT_EQ (PointCheck::frequencyText (100.0), "100 Hz");
        EXPECT_EQ (PointCheck::frequencyText (199.5), "200 Hz");
        EXPECT_EQ (PointCheck::frequencyText (1258.9), "1.3 kHz");
        EXPECT_EQ (PointCheck::frequencyText (1995.3), "2 kHz");
        EXPECT_EQ (PointCheck::frequencyText (10000.0), "10 kHz");
    }

    TEST (VirtualUnitFaultyPoint, OptionTexts)
    {
        using unit::synth::parsePointFault;
        // The option text is point:kind:value.
        const auto offset = parsePointFault ("3:offset:-9");
        ASSERT_TRUE (offset);
        EXPECT_EQ (offset->point, 3);
        EXPECT_EQ (offset->kind, Fault::Kind::offset);
        EXPECT_EQ (offset->value, -9.0f);

        const auto notch = parsePointFault ("2:notch:1000");
        ASSERT_TRUE (notch);
        EXPECT_EQ (notch->kind, Fault::Kind::notch);
        EXPECT_EQ (notch->value, 1000.0f);

        // Refused are missing fields, points outside 1 to 5 or not whole, values that do not read
        // whole, an offset of 100, notch frequencies of 5 and 30000, and unknown kinds.
        for (const auto* bad : { "", "3", "3:offset", "0:offset:1", "6:offset:1", "2.5:offset:1", "3:offset:x",
                                 "3:offset:100", "3:notch:5", "3:notch:30000", "3:gain:1", "3:offset:1x" })
            EXPECT_FALSE (parsePointFault (bad)) << bad;
    }

    TEST (VirtualUnitFaultyPoint, OnlyThatPointChanges)
    {
        const Fault fault { 3, Fault::Kind::notch, 1000.0f };
        const auto clean = unit::synth::pointSpectrum (2, 1);
        // The fault names point 3, so point 2's spectrum comes back unchanged.
        EXPECT_EQ (unit::synth::withFault (clean, 2, fault), clean);

        const auto three = unit::synth::pointSpectrum (3, 1);
        const auto faulty = unit::synth::withFault (three, 3, fault);
        ASSERT_EQ (faulty.size(), three.size());
        // The first 700 entries are levels and the next 700 their frequencies; frequencies must
        // not change, and each level's change in dB must equal faultDb at that frequency.
        for (int i = 0; i < 700; ++i)
        {
            const auto hz = three[(size_t) (700 + i)];
            EXPECT_EQ (faulty[(size_t) (700 + i)], hz);
            EXPECT_NEAR (20.0 * std::log10 (faulty[(size_t) i] / three[(size_t) i]), unit::synth::faultDb (fault, hz), 1e-3);
        }
        // At its centre frequency, the notch is 30 dB deep.
        EXPECT_NEAR (unit::synth::faultDb (fault, 1000.0f), -30.0f, 1e-4);
    }
}
