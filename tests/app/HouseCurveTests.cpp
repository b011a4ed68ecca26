/*
 * Exercises the house-curve import from three sides: reading text files of frequency and level
 * pairs under the separators, decimal marks and thousands groups people write, fitting the read
 * samples to editor points on a W by H editor, and loading a file into the curve editor of a whole
 * window and checking what APPLY then sends. Samples flow from HouseCurve::parse into
 * HouseCurve::fit. The fit's end points and centres are rebuilt into a path by
 * CurveMath::buildCurve, and drawnGainAt samples that path so each file level is checked against
 * what is actually drawn. The load fixture builds a MainContentComponent, points the global
 * sendCommand at loopback and captures the command port, so a test must load first and then click
 * APPLY to see messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/Globals.h"
#include "support/CpuTime.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"
#include "views/CurveComponent.h"
#include "views/CurveMath.h"
#include "views/HouseCurve.h"

#include <cmath>
#include <filesystem>

namespace
{
    // These must equal the curve editor's size in the main window: HouseCurveLoad::SetUp asserts
    // it, and the fit tests pass the same numbers so their pixel positions match the loaded
    // editor's.
    constexpr int W = 698, H = 297;

    // Samples the level function geometrically, each frequency being the last times
    // 2^(1/perOctave). For example, 20 to 20000 Hz at 12 per octave gives n = 0..119, that is 120
    // lines. The factor 1.0001 lets the last step reach `to` despite rounding in the repeated
    // product.
    juce::String fileOf (const std::function<double (double)>& level, double from, double to, int perOctave)
    {
        juce::MemoryOutputStream text;
        // The header starts with "*", which parse skips as a comment (see commentsAndBlanks), so
        // fileOf's output reads without problems.
        text << "* made by the test\n";
        for (auto f = from; f <= to * 1.0001; f *= std::pow (2.0, 1.0 / perOctave))
            text << juce::String (f, 3) << " " << juce::String (level (f), 4) << "\n";
        return text.toString();
    }

    // The gain of the curve the editor draws at x, read off the drawn path
    // itself rather than from the fitter's own arithmetic.
    double drawnGainAt (const juce::Path& curve, double x)
    {
        // A flatness of 0.01 keeps the straight segments within a hundredth of a pixel of the
        // curve, so reading a segment linearly adds no visible error.
        juce::PathFlatteningIterator it (curve, {}, 0.01f);
        while (it.next())
        {
            const auto x1 = (double) it.x1, x2 = (double) it.x2;
            // Takes the first segment whose x-span holds x; vertical segments are skipped so the
            // interpolation below never divides by zero.
            if (x >= juce::jmin (x1, x2) && x <= juce::jmax (x1, x2) && x1 != x2)
            {
                const auto y = it.y1 + (x - x1) / (x2 - x1) * (it.y2 - it.y1);
                // The result is compared with file levels in decibels, so the height above the
                // zero-gain row is scaled by 16 pixels per decibel.
                return ((double) CurveMath::gainZeroY (H) - y) / 16.0;
            }
        }
        // ADD_FAILURE marks the test failed but lets it go on; the 0 returned then also fails the
        // caller's EXPECT_NEAR.
        ADD_FAILURE() << "the curve does not reach x = " << x;
        return 0;
    }

    // The path passes through both end points and the centres, in that order, exactly as the
    // editor is given them.
    juce::Path drawnCurve (const HouseCurve::Fitted& f)
    {
        return CurveMath::buildCurve (f.p1, f.centres, f.p2);
    }

    //==========================================================================
    struct ParseCase
    {
        // Becomes the test name through the instantiation's lambda, so it must be a valid gtest
        // name and unique among the cases.
        const char* name;
        const char* text;
        // Expected frequency and level pairs, in file order; parse keeps descending files as
        // written.
        std::vector<std::pair<double, double>> samples;
        // One-based line numbers of the expected problems, in order; each problem text must start
        // with "Line N ".
        std::vector<int> problemLines;
        int ambiguousLines = 0;
        const char* problemContains = "";   // in the first problem
    };

    class HouseCurveParse : public ::testing::TestWithParam<ParseCase> {};

    TEST_P (HouseCurveParse, ReadsPairsAndNamesTheLinesItCannotRead)
    {
        const auto& c = GetParam();
        const auto parsed = HouseCurve::parse (juce::String (c.text));

        std::vector<std::pair<double, double>> samples;
        for (const auto& s : parsed.samples)
            samples.emplace_back (s.frequency, s.level);
        EXPECT_EQ (samples, c.samples);

        // ASSERT rather than EXPECT, so the indexing below stays in range; on failure it prints
        // every problem, separated by "|".
        ASSERT_EQ (parsed.problems.size(), (int) c.problemLines.size()) << parsed.problems.joinIntoString ("|");
        // problemLines is a count kept by parse, and here it must equal the number of problems
        // kept.
        EXPECT_EQ (parsed.problemLines, (int) c.problemLines.size());
        EXPECT_EQ (parsed.ambiguousLines, c.ambiguousLines);
        for (size_t i = 0; i < c.problemLines.size(); ++i)
            EXPECT_TRUE (parsed.problems[(int) i].startsWith ("Line " + juce::String (c.problemLines[i]) + " "))
                << parsed.problems[(int) i];
        if (! c.problemLines.empty())
        {
            // Only the first problem is checked for the phrase; later ones are checked just for
            // their line numbers.
            EXPECT_TRUE (parsed.problems[0].contains (juce::CharPointer_UTF8 (c.problemContains))) << parsed.problems[0];
        }
    }

    // Some cases read a group of three digits after "." or "," by the file's other numbers. In
    // thousandsOfADecimalCommaFile, "-6,5" shows the comma as the decimal mark, so "1.000" is 1000
    // and "20.000" is 20000. In decimalPointsOfADecimalPointFile, "20.5" makes "1.000" read as 1.
    // In notAThousandsGroup, "1.0000" has four digits after the mark and so is no group.
    INSTANTIATE_TEST_SUITE_P (Cases, HouseCurveParse, ::testing::Values (
        ParseCase { "spaces", "100 1.5\n1000 -2\n", { { 100, 1.5 }, { 1000, -2 } }, {} },
        ParseCase { "tabsAndPhase", "100\t1\t45\n200\t2\t-30\n", { { 100, 1 }, { 200, 2 } }, {} },
        ParseCase { "tabsDecimalPoints", "100\t1.5\n2000.5\t-0.25\n", { { 100, 1.5 }, { 2000.5, -0.25 } }, {} },
        ParseCase { "tabsDecimalCommas", "100\t1,5\t45,5\n2000,5\t-0,25\n", { { 100, 1.5 }, { 2000.5, -0.25 } }, {} },
        ParseCase { "commas", "100,1\n1000, -0.5\n20,3.5,90\n", { { 100, 1 }, { 1000, -0.5 }, { 20, 3.5 } }, {} },
        ParseCase { "semicolons", "100;1\r\n1000;+2\r\n", { { 100, 1 }, { 1000, 2 } }, {} },
        ParseCase { "semicolonsDecimalCommas", "1000;-6,5\n20,5 ; 3,25;\n31,5;0\n", { { 1000, -6.5 }, { 20.5, 3.25 }, { 31.5, 0 } }, {} },
        ParseCase { "ambiguousBlankAndComma", "100 1\n1000 -6,5\n", { { 100, 1 } }, { 2 }, 1, "as 1000 Hz and -6 dB or as 1000 Hz and -6.5 dB" },
        ParseCase { "ambiguousCommaThenBlank", "1,5 2\n", {}, { 1 }, 1, "\";\" or a tab" },
        ParseCase { "ambiguousBothMarks", "1.000;-6,5\n2000;-3\n", { { 2000, -3 } }, { 1 }, 1, "both \".\" and \",\"" },
        ParseCase { "unitsAfterNumbers", "100Hz 3\n200 3dB\n1kHz;2\n500 1\n", { { 500, 1 } }, { 1, 2, 3 }, 0, "\"Hz\" after its number" },
        ParseCase { "commentsAndBlanks", "* a\n# b\n; c\n\n   \n50 3\n", { { 50, 3 } }, {} },
        ParseCase { "descending", "1000 0\n100 2\n20 3\n", { { 1000, 0 }, { 100, 2 }, { 20, 3 } }, {} },
        ParseCase { "oldMacLineEnds", "100 1\r200 2\r", { { 100, 1 }, { 200, 2 } }, {} },
        ParseCase { "malformed", "Freq SPL\n100 1\n200\n300 x\n0 1\n-10 1\n400 nan\n500 2\n",
                    { { 100, 1 }, { 500, 2 } }, { 1, 3, 4, 5, 6, 7 }, 0, "cannot be read as a frequency and a level" },
        // A number that reads as a thousands group takes the decimal mark the
        // file's other numbers show; where they show none, its line is read two ways.
        ParseCase { "germanThousandsUnsettled", "20;-3\n1.000;-6\n", { { 20, -3 } }, { 2 }, 1,
                    "Line 2 can be read two ways, as 1 Hz and -6 dB or as 1000 Hz and -6 dB: \"1.000;-6\"; no other line shows whether "
                    "\".\" is a decimal mark or a thousands separator" },
        ParseCase { "usThousandsUnsettled", "1,000\t-6\n", {}, { 1 }, 1, "as 1 Hz and -6 dB or as 1000 Hz and -6 dB" },
        ParseCase { "blankSeparatedThousands", "1.000 -6\n20 -3\n", { { 20, -3 } }, { 1 }, 1, "as 1 Hz and -6 dB or as 1000 Hz and -6 dB" },
        ParseCase { "levelThousands", "20;-1.500\n", {}, { 1 }, 1, "as 20 Hz and -1.5 dB or as 20 Hz and -1500 dB" },
        ParseCase { "thousandsOfADecimalCommaFile", "20;-6,5\n1.000;-3\n20.000;0\n", { { 20, -6.5 }, { 1000, -3 }, { 20000, 0 } }, {} },
        ParseCase { "decimalPointsOfADecimalPointFile", "20.5;1\n1.000;2\n", { { 20.5, 1 }, { 1, 2 } }, {} },
        ParseCase { "decimalCommasOfADecimalCommaFile", "1,000\t2\n3\t4,25\n", { { 1, 2 }, { 3, 4.25 } }, {} },
        ParseCase { "threeDecimalsEverywhere", "20.000 -6.000\n1000.000 0.000\n", { { 20, -6 }, { 1000, 0 } }, {} },
        ParseCase { "bothMarksShownByTheFile", "20,5;1\n30.5;1\n1.000;2\n", { { 20.5, 1 }, { 30.5, 1 } }, { 3 }, 1, "as 1 Hz and 2 dB or as 1000 Hz and 2 dB" },
        ParseCase { "notAThousandsGroup", "0.500;1\n1.0000;2\n10000.5;3\n", { { 0.5, 1 }, { 1, 2 }, { 10000.5, 3 } }, {} }
    ), [] (const auto& info) { return std::string (info.param.name); });

    //==========================================================================
    TEST (HouseCurveFit, TooFewUsablePointsGiveNothing)
    {
        using S = HouseCurve::Sample;
        // No fit for no samples, one sample, two samples at one frequency, or two samples whose
        // frequencies (30 and 40 kHz, or 5 and 10 Hz) both lie outside what the fit uses.
        EXPECT_FALSE (HouseCurve::fit ({}, W, H));
        EXPECT_FALSE (HouseCurve::fit ({ S { 1000, 1 } }, W, H));
        EXPECT_FALSE (HouseCurve::fit ({ S { 1000, 1 }, S { 1000, 2 } }, W, H));
        EXPECT_FALSE (HouseCurve::fit ({ S { 30000, 1 }, S { 40000, 2 } }, W, H));
        EXPECT_FALSE (HouseCurve::fit ({ S { 5, 1 }, S { 10, 2 } }, W, H));
    }

    TEST (HouseCurveFit, DescendingFileGivesTheSameCurveAsAscending)
    {
        const auto parsedUp = HouseCurve::parse ("20 3\n100 3\n1000 0\n10000 -3\n20000 -3\n");
        const auto parsedDown = HouseCurve::parse ("20000 -3\n10000 -3\n1000 0\n100 3\n20 3\n");
        const auto up = HouseCurve::fit (parsedUp.samples, W, H);
        const auto down = HouseCurve::fit (parsedDown.samples, W, H);
        ASSERT_TRUE (up && down);
        // The five comparisons cover the centres, both end points and both marker positions, so
        // input order must leave no trace in the fit.
        EXPECT_EQ (up->centres, down->centres);
        EXPECT_EQ (up->p1, down->p1);
        EXPECT_EQ (up->p2, down->p2);
        EXPECT_EQ (up->from, down->from);
        EXPECT_EQ (up->to, down->to);
    }

    TEST (HouseCurveFit, LevelsOutsideTheGainRangeAreClampedAndCounted)
    {
        const auto parsed = HouseCurve::parse ("20 12\n100 12\n1000 0\n5000 -20\n20000 -20\n");
        const auto f = HouseCurve::fit (parsed.samples, W, H);
        ASSERT_TRUE (f);
        // Both 12 dB levels and both -20 dB levels lie beyond the editor's gain range, giving 4;
        // the level at 1000 Hz, 0 dB, is within it.
        EXPECT_EQ (f->clampedLevels, 4);
        // Clamped levels land at y 5 for the top and H - 5 for the bottom, and every centre stays
        // between these rows.
        EXPECT_EQ (f->p1.y, 5);
        EXPECT_EQ (f->p2.y, H - 5);
        for (const auto& c : f->centres)
        {
            EXPECT_GE (c.y, 5);
            EXPECT_LE (c.y, H - 5);
        }
    }

    TEST (HouseCurveFit, MarkersSpanTheFilesRangeWithinTheEditors)
    {
        const auto wide = HouseCurve::fit (HouseCurve::parse ("10 0\n40000 0\n").samples, W, H);
        ASSERT_TRUE (wide);
        // A file reaching beyond both ends of the editor puts its markers at x 13 and 688, the
        // same pair that appears in the DP message of the flat-file load test.
        EXPECT_EQ (wide->from, 13.0f);
        EXPECT_EQ (wide->to, 688.0f);

        const auto narrow = HouseCurve::fit (HouseCurve::parse ("100 0\n1000 0\n").samples, W, H);
        ASSERT_TRUE (narrow);
        // Within the editor's range the markers sit at markerX of the file's end frequencies, cut
        // to whole pixels by the int cast.
        EXPECT_EQ (narrow->from, (float) (int) CurveMath::markerX (100.0, W));
        EXPECT_EQ (narrow->to, (float) (int) CurveMath::markerX (1000.0, W));
    }

    struct ShapeCase
    {
        const char* name;
        // A plain function pointer, so only captureless lambdas, like those of the instantiation
        // below, convert to it.
        double (*level) (double);
    };

    class HouseCurveShapes : public ::testing::TestWithParam<ShapeCase> {};

    TEST_P (HouseCurveShapes, TheDrawnCurveFollowsTheFileWithinHalfADecibel)
    {
        const auto text = fileOf (GetParam().level, 20.0, 20000.0, 12);
        const auto parsed = HouseCurve::parse (text);
        ASSERT_TRUE (parsed.problems.isEmpty());

        const auto f = HouseCurve::fit (parsed.samples, W, H);
        ASSERT_TRUE (f);
        // The fit may reduce the 120 samples to at most 62 centres, and with levels inside the
        // range none is clamped.
        EXPECT_LE ((int) f->centres.size(), 62);
        EXPECT_EQ (f->clampedLevels, 0);

        const auto curve = drawnCurve (*f);
        // Each file point is checked at its own x from pointX, not only at the fit's centres, so
        // the curve must stay within half a decibel between them as well.
        for (const auto& s : parsed.samples)
            EXPECT_NEAR (drawnGainAt (curve, HouseCurve::pointX (s.frequency, W)), s.level, 0.5) << s.frequency << " Hz";
    }

    // The tilt falls 1 dB per octave through 0 dB at 1000 Hz (+1 at 500, -1 at 2000). The shelf is
    // 2 dB at 150 Hz and approaches 4 dB far below it.
    INSTANTIATE_TEST_SUITE_P (Cases, HouseCurveShapes, ::testing::Values (
        ShapeCase { "tiltMinusOneDbPerOctave", [] (double f) { return -std::log2 (f / 1000.0); } },
        ShapeCase { "bassShelf4Db", [] (double f) { return 4.0 / (1.0 + std::pow (f / 150.0, 2.0)); } },
        ShapeCase { "flat", [] (double) { return 0.0; } }
    ), [] (const auto& info) { return std::string (info.param.name); });

    TEST (HouseCurveFit, FewerPointsWhereFewerSuffice)
    {
        const auto flat = HouseCurve::fit (HouseCurve::parse ("20 0\n20000 0\n").samples, W, H);
        ASSERT_TRUE (flat);
        // A flat two-line file needs only two centres.
        EXPECT_EQ (flat->centres.size(), 2u);

        const auto tilt = HouseCurve::fit (HouseCurve::parse (fileOf ([] (double f) { return -std::log2 (f / 1000.0); },
                                                                       20.0, 20000.0, 12)).samples, W, H);
        ASSERT_TRUE (tilt);
        // The smooth tilt needs fewer than 30 centres, though it is sampled 120 times.
        EXPECT_LT (tilt->centres.size(), 30u);
    }

    TEST (HouseCurveFit, AFileFinerThanThePixelsIsFollowed)
    {
        const auto tilt = [] (double f) { return -std::log2 (f / 1000.0); };
        // At 2000 points per octave, 20 Hz to 20 kHz is about 19,900 lines, far more than the 698
        // pixel columns.
        const auto parsed = HouseCurve::parse (fileOf (tilt, 20.0, 20000.0, 2000));
        ASSERT_GT (parsed.samples.size(), 19000u);

        const auto f = HouseCurve::fit (parsed.samples, W, H);
        ASSERT_TRUE (f);
        EXPECT_LE (f->worstDeviation, 0.5);
        const auto curve = drawnCurve (*f);
        // Every 97th sample is checked, which still spreads the checks over the whole range.
        for (size_t i = 0; i < parsed.samples.size(); i += 97)
            EXPECT_NEAR (drawnGainAt (curve, HouseCurve::pointX (parsed.samples[i].frequency, W)), parsed.samples[i].level, 0.5);

        // With a zero size there are no scales to place the points on, so no fit is returned.
        EXPECT_FALSE (HouseCurve::fit (parsed.samples, 0, 0)) << "an editor without a size has no scales";
    }

    // Reading time grows with the file: ten times the file in far less than a
    // hundred times the processor time, whatever its shape.
    TEST (HouseCurveParse, ReadingTimeGrowsLinearlyWithTheFile)
    {
        struct Case
        {
            const char* name;
            const char* first;
            const char* unit;   // repeated
            int count;          // in the smaller file
        };

        // The shapes cover many short lines, lines that are each read two ways, one long line of
        // many fields (two of them blank-separated with decimal commas), and lines that yield only
        // problems.
        const Case cases[] = {
            { "lines of a spreadsheet", "", "1000;-6,5\n", 20000 },
            { "lines of thousands groups", "", "1.000;-6\n", 20000 },
            { "one line of many fields", "1000;-6", ";1", 50000 },
            { "one line of many blank-separated fields", "1000 -6", " 1,5", 50000 },
            { "lines that cannot be read", "", "x y z\n", 20000 },
        };

        const auto fastestRun = [] (const std::string& text)
        {
            return fastestCpuSeconds ([&text]
            {
                const auto parsed = HouseCurve::parseUtf8 (text);
                // However many lines fail, the problems kept stay bounded by maxProblemsKept.
                EXPECT_LE (parsed.problems.size(), HouseCurve::maxProblemsKept);
            }, 5);
        };

        for (const auto& c : cases)
        {
            const auto file = [&c] (int count)
            {
                std::string text (c.first);
                for (int i = 0; i < count; ++i)
                    text += c.unit;
                return text;
            };

            // The large text repeats the unit ten times as often as the small, after the same
            // first part.
            const auto small = file (c.count), large = file (10 * c.count);
            const auto smallTime = fastestRun (small), largeTime = fastestRun (large);
            // Linear growth gives about 10 times the time and quadratic growth 100 times; 30
            // allows for noise while still catching quadratic growth.
            EXPECT_LT (largeTime, 30 * smallTime) << c.name << ": " << small.size() << " bytes in " << smallTime * 1e3 << " ms, "
                                                  << large.size() << " bytes in " << largeTime * 1e3 << " ms";
        }
    }

    //==========================================================================
    // Loading into the editor of a whole window, and what APPLY then sends.
    class HouseCurveLoad : public ::testing::Test
    {
    protected:
        // Listens on the port commands are sent to, so the test sees what the app sends to a unit
        // at 127.0.0.1.
        UdpCapture unit { Command::commandPort };
        std::unique_ptr<MainContentComponent> content;
        // Points into content; it is invalid once TearDown resets content.
        CurveComponent* editor = nullptr;
        // Rewritten by each load call, so every load reads only the text it was given.
        juce::TemporaryFile file { ".txt" };

        void SetUp() override
        {
            // An ASSERT in SetUp stops the test before its body runs.
            ASSERT_TRUE (unit.isOpen());
            content = std::make_unique<MainContentComponent>();
            editor = &content->getCenter().getCurveEditor();
            ASSERT_EQ (editor->getWidth(), W);
            ASSERT_EQ (editor->getHeight(), H);
            // Lets the window's start-up work run before the address is set, so it reaches no
            // unit.
            pump();
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            // Discards anything captured so far, so later drains hold only what the test caused.
            unit.drain (50);
        }

        void TearDown() override
        {
            // Clears the global address so later tests do not send to this capture.
            sendCommand.setCurrentIpAddr ({});
            content.reset();
        }

        // Runs the JUCE message loop for 30 ms so queued sends and updates happen.
        static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

        HouseCurve::LoadResult load (const juce::String& text)
        {
            EXPECT_TRUE (file.getFile().replaceWithText (text));
            // Goes through the same HouseCurve::load as the app, with the fixture's editor and the
            // rewritten file.
            return HouseCurve::load (*editor, file.getFile());
        }

        std::vector<DecodedMessage> applyAndReceive()
        {
            editor->getApplyButton().triggerClick();
            pump();
            std::vector<DecodedMessage> messages;
            // Keeps only DP and AT messages that liblo can decode; other codes and undecodable
            // packets are dropped.
            for (const auto& d : unit.drain (100))
                if (auto m = decodeWithLiblo (d); m && (m->code() == "DP" || m->code() == "AT"))
                    messages.push_back (*m);
            return messages;
        }
    };

    TEST_F (HouseCurveLoad, FlatFileGivesTheFlatCurvesMessages)
    {
        // The level of the editor's own flat line.
        const auto result = load ("10 -0.75\n1000 -0.75\n30000 -0.75\n");
        EXPECT_TRUE (result.changed);
        EXPECT_TRUE (result.message.isEmpty()) << result.message;
        // Loading only changes the editor; nothing is sent until APPLY.
        EXPECT_TRUE (unit.drain (50).empty()) << "loading sends nothing";

        const auto messages = applyAndReceive();
        ASSERT_EQ (messages.size(), 2u);
        // Builds 120 trailing " 0" arguments, one for each i from 8 to 127.
        const std::string zeros = [] { std::string z; for (int i = 8; i < 128; ++i) z += " 0"; return z; }();
        EXPECT_EQ (messages[0].describe(), "DP 4 13 688 1 1 300 500 24000 112 112 112 112" + zeros);

        const auto& at = messages[1];
        EXPECT_EQ (at.code(), "AT");
        // The four AT gains are compared exactly as floats, the flat file's level being the
        // editor's own flat line.
        EXPECT_EQ (at.args[2].i, 4);
        for (size_t i = 10; i < 14; ++i)
            EXPECT_FLOAT_EQ (at.args[i].f, -0.7421875f);
    }

    TEST_F (HouseCurveLoad, FlatFileAtZeroDecibelsSendsZeroGain)
    {
        ASSERT_TRUE (load ("20 0\n20000 0\n").changed);
        const auto messages = applyAndReceive();
        ASSERT_EQ (messages.size(), 2u);
        const auto& at = messages[1];
        ASSERT_EQ (at.args[2].i, 4);
        for (size_t i = 10; i < 14; ++i)
            EXPECT_NEAR (at.args[i].f, 0.0f, 1.0f / 16);
    }

    TEST_F (HouseCurveLoad, UnreadableLinesAreNamedAndTooFewPointsChangeNothing)
    {
        const auto before = editor->getPointCentres();
        const auto p1 = editor->getP1();

        const auto one = load ("# one point\n1000 2\n");
        // One readable point is fewer than two, so nothing changes and the message says why.
        EXPECT_FALSE (one.changed);
        EXPECT_TRUE (one.message.contains ("fewer than two points")) << one.message;
        EXPECT_EQ (editor->getPointCentres(), before);
        EXPECT_EQ (editor->getP1(), p1);

        const auto broken = load ("100 1\nhello\n1000 2\n");
        EXPECT_TRUE (broken.changed);
        EXPECT_TRUE (broken.message.contains ("Line 2 ")) << broken.message;

        const auto clamped = load ("100 10\n1000 0\n");
        EXPECT_TRUE (clamped.changed);
        // 10 dB lies outside the gain range; the level is clamped and counted, and the load still
        // changes the curve.
        EXPECT_TRUE (clamped.message.contains ("1 level lies outside")) << clamped.message;

        // A missing file is reported through the result and leaves the curve as it was.
        EXPECT_FALSE (HouseCurve::load (*editor, juce::File ("/nonexistent/house.txt")).changed);
    }

    TEST_F (HouseCurveLoad, AFileWithALineReadTwoWaysChangesNothing)
    {
        const auto before = editor->getPointCentres();
        const auto result = load ("20 0\n1000 -6,5\n20000 0\n");
        EXPECT_FALSE (result.changed);
        EXPECT_TRUE (result.message.contains ("Line 2 can be read two ways")) << result.message;
        EXPECT_TRUE (result.message.contains ("unchanged")) << result.message;
        EXPECT_EQ (editor->getPointCentres(), before);
    }

    // A German spreadsheet's 1000 Hz, in a file that shows no decimal mark
    // elsewhere: the line is named with both readings and nothing changes.
    TEST_F (HouseCurveLoad, AThousandsGroupTheFileDoesNotSettleChangesNothing)
    {
        const auto before = editor->getPointCentres();
        // No line shows a decimal comma, so both "1.000" and "20.000" read two ways and the
        // message names both lines.
        const auto result = load ("20;0\n1.000;-6\n20.000;0\n");
        EXPECT_FALSE (result.changed);
        EXPECT_TRUE (result.message.startsWith ("The file " + file.getFile().getFileName() + " has 2 lines that can be read two ways: "
                                                "the target curve is unchanged.\n"
                                                "Line 2 can be read two ways, as 1 Hz and -6 dB or as 1000 Hz and -6 dB: \"1.000;-6\"; "
                                                "no other line shows whether \".\" is a decimal mark or a thousands separator: "
                                                "write the numbers without thousands separators.\n"
                                                "Line 3 can be read two ways, as 20 Hz and 0 dB or as 20000 Hz and 0 dB")) << result.message;
        EXPECT_EQ (editor->getPointCentres(), before);

        // One decimal comma in the file settles it: 1000 Hz and 20 kHz.
        ASSERT_TRUE (load ("20;0,5\n1.000;-6\n20.000;0\n").changed);
        // With the comma settling "." as a thousands separator, the upper marker lands within a
        // pixel of markerX for 20 kHz.
        EXPECT_NEAR (CurveComponent::getCurrentPosH(), CurveMath::markerX (20000.0, W), 1.0);
    }

    TEST_F (HouseCurveLoad, DecimalCommasOfASpreadsheetLoadAsWritten)
    {
        // The "Frequency;Level" header does not block the load, and "-6,5" reads as -6.5 dB.
        ASSERT_TRUE (load ("Frequency;Level\n20;-6,5\n20000;-6,5\n").changed);
        const auto messages = applyAndReceive();
        ASSERT_EQ (messages.size(), 2u);
        for (size_t i = 10; i < 14; ++i)
            EXPECT_NEAR (messages[1].args[i].f, -6.5f, 1.0f / 16);
    }

    // Files as large as the documents the app reads are read, and their
    // points reduced to what the editor takes; larger ones are refused.
    TEST_F (HouseCurveLoad, LargeFilesUpToTheDocumentBound)
    {
        const auto tilt = [] (double f) { return -std::log2 (f / 1000.0); };
        // 40000 points per octave gives about 400,000 lines, over 5 MB of text.
        const auto text = fileOf (tilt, 20.0, 20000.0, 40000);
        ASSERT_GT (text.getNumBytesAsUTF8(), (size_t) 5 * 1024 * 1024) << "beyond the old bound of 4 MB";

        const auto result = load (text);
        EXPECT_TRUE (result.changed) << result.message;
        // The fit reduces that many samples to no more than maxPoints editor points.
        EXPECT_LE ((int) editor->getPointCentres().size(), HouseCurve::maxPoints);

        juce::TemporaryFile big (".txt");
        {
            juce::FileOutputStream out (big.getFile());
            ASSERT_TRUE (out.openedOk());
            out << "100 1\n1000 2\n";
        }
        // std::filesystem::resize_file extends the file with zero bytes, so it is refused by its
        // size alone, one byte over maxFileBytes.
        std::filesystem::resize_file (big.getFile().getFullPathName().toStdString(), (std::uintmax_t) HouseCurve::maxFileBytes + 1);
        const auto refused = HouseCurve::load (*editor, big.getFile());
        EXPECT_FALSE (refused.changed);
        EXPECT_TRUE (refused.message.contains ("larger than 32 MB")) << refused.message;

        // Within the size, more lines of points than a house curve has: none
        // is read, and the editor keeps its curve.
        for (const auto lineCount : { HouseCurve::maxPointLines, HouseCurve::maxPointLines + 1 })
        {
            SCOPED_TRACE (lineCount);
            std::string text;
            text.reserve ((size_t) lineCount * 4);
            for (juce::int64 i = 0; i < lineCount; ++i)
                text += i % 2 == 0 ? "1 1\n" : "2 2\n";
            const auto parsed = HouseCurve::parseUtf8 (text);
            EXPECT_EQ (parsed.pointLines, lineCount);
            EXPECT_EQ ((juce::int64) parsed.samples.size(), lineCount > HouseCurve::maxPointLines ? 0 : lineCount);
        }

        juce::TemporaryFile many (".txt");
        {
            juce::FileOutputStream out (many.getFile());
            ASSERT_TRUE (out.openedOk());
            // The <= writes maxPointLines + 1 lines, one over the bound the message names.
            for (juce::int64 i = 0; i <= HouseCurve::maxPointLines; ++i)
                out << "100 1\n";
        }
        const auto before = editor->getPointCentres();
        const auto tooMany = HouseCurve::load (*editor, many.getFile());
        EXPECT_FALSE (tooMany.changed);
        EXPECT_EQ (tooMany.message, "The file " + many.getFile().getFileName() + " has 1000001 lines of points; a house curve has at most 1000000: the target curve is unchanged.");
        EXPECT_EQ (editor->getPointCentres(), before);
    }
}
