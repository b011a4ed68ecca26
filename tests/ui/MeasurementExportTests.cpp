#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "views/MeasurementExport.h"
#include "views/ResponseMath.h"

#include <cmath>

namespace
{
    constexpr int W = 723, H = 327;   // the response view in the fixed window
    using Rule = ResponseMath::Rule;

    // 700 values then 700 frequencies from 10 Hz to 30 kHz: some left of the
    // plot, some beyond its right end, one value so small that the view
    // limits it to the bottom.
    std::vector<float> spectrum (const std::function<float (int, double)>& value)
    {
        std::vector<float> v ((size_t) (2 * ResponseMath::numPoints));
        for (int i = 0; i < ResponseMath::numPoints; ++i)
        {
            const auto f = 10.0 * std::pow (3000.0, i / (double) (ResponseMath::numPoints - 1));
            v[(size_t) (ResponseMath::numPoints + i)] = (float) f;
            v[(size_t) i] = value (i, f);
        }
        return v;
    }

    std::vector<float> levelSpectrum (double offsetDb)
    {
        return spectrum ([offsetDb] (int i, double f)
        {
            if (i == 350)
                return 1.0e-9f;
            const auto db = -60.0 + offsetDb + 6.0 * std::sin (std::log (f));
            return (float) std::pow (10.0, db / 20.0);
        });
    }

    std::vector<float> leftRightSpectrum()
    {
        return spectrum ([] (int, double f) { return (float) (-250.0 + 10.0 * std::cos (std::log (f))); });
    }

    void writeCache (int number, const std::vector<float>& values)
    {
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        CacheFiles::Spectrum s;
        s.k = number;
        s.n = (int) values.size();
        s.values = values;
        ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (number), s));
    }

    // The drawn curve's points, as (x, level on the grid): y read off the
    // path the view strokes, the level from the grid's labels (line 1 is
    // 90 dB, line 10 is 0 dB).
    std::vector<std::pair<double, double>> drawnPoints (const std::vector<float>& values, Rule rule)
    {
        const auto step = (H - 30) / 12.0;
        std::vector<std::pair<double, double>> points;
        const auto curve = ResponseMath::buildSpectrumCurve (values, rule, W, H);
        for (juce::Path::Iterator it (curve); it.next();)
            points.emplace_back (it.x1, 90.0 - (it.y1 - step) / step * 10.0);
        std::sort (points.begin(), points.end());
        return points;
    }

    juce::var readWithPython (const juce::File& folder)
    {
        const auto script = juce::File (VELD72_SOURCE_DIR).getChildFile ("tests/support/read_export.py");
        juce::ChildProcess python;
        EXPECT_TRUE (python.start (juce::StringArray { "python3", script.getFullPathName(), folder.getFullPathName() }));
        const auto out = python.readAllProcessOutput();
        EXPECT_TRUE (python.waitForProcessToFinish (30000));
        EXPECT_EQ (python.getExitCode(), 0u) << out;
        return juce::JSON::parse (out);
    }

    class MeasurementExportFiles : public ::testing::Test
    {
    protected:
        juce::File folder;

        void SetUp() override
        {
            folder = juce::File::createTempFile ("export");
            ASSERT_TRUE (folder.createDirectory());
            for (const auto n : { 1, 2, 3, 4, 5, 11, 12 })
                juce::File (CacheFiles::spectrumPath (n)).deleteFile();
        }

        void TearDown() override { folder.deleteRecursively(); }
    };

    TEST_F (MeasurementExportFiles, FilesReadBackByPythonHoldTheDrawnLevels)
    {
        const auto point1 = levelSpectrum (0.0), point3 = levelSpectrum (-9.0), left = leftRightSpectrum();
        writeCache (1, point1);
        writeCache (3, point3);
        writeCache (11, left);

        MeasurementExport::Shown shown {};
        shown.fill (true);
        const auto curves = MeasurementExport::readShownCurves (shown, W, H);
        ASSERT_EQ (curves.size(), 3u);

        const auto time = juce::Time (2026, 11, 12, 21, 30, 0, 0, false);
        const auto written = MeasurementExport::write (folder, curves, { "10.20.30.40", time });
        ASSERT_TRUE (written.result.wasOk()) << written.result.getErrorMessage();
        EXPECT_EQ (written.files.size(), 4);

        const auto read = readWithPython (folder);
        auto* frd = read["frd"].getDynamicObject();
        ASSERT_NE (frd, nullptr);
        EXPECT_EQ (frd->getProperties().size(), 3);

        struct Expected { const char* file; const std::vector<float>* values; Rule rule; int csvColumn; };
        const Expected expected[] = { { "point1.frd", &point1, Rule::level, 0 },
                                      { "point3.frd", &point3, Rule::level, 2 },
                                      { "left.frd", &left, Rule::leftRight, 4 } };

        const auto& csvRows = *read["csv"]["rows"].getArray();

        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.file);
            const auto entry = frd->getProperty (e.file);
            const auto comments = entry["comments"];
            ASSERT_GE (comments.size(), 3);
            const auto allComments = juce::StringArray { comments[0].toString(), comments[1].toString(), comments[2].toString() }
                                         .joinIntoString ("|");
            EXPECT_TRUE (allComments.contains ("10.20.30.40")) << allComments;
            EXPECT_TRUE (allComments.contains (time.toISO8601 (true))) << allComments;

            const auto drawn = drawnPoints (*e.values, e.rule);
            const auto& rows = *entry["rows"].getArray();
            ASSERT_EQ ((size_t) rows.size(), drawn.size());
            EXPECT_GE (csvRows.size(), rows.size());

            double previous = 0;
            for (int i = 0; i < rows.size(); ++i)
            {
                const auto frequency = (double) rows[i][0], level = (double) rows[i][1];
                EXPECT_GT (frequency, previous);
                previous = frequency;
                EXPECT_NEAR (ResponseMath::xOf (frequency, W), drawn[(size_t) i].first, 1e-3) << frequency;
                EXPECT_NEAR (level, drawn[(size_t) i].second, 1e-4) << frequency;
                EXPECT_EQ ((double) rows[i][2], 0.0);

                EXPECT_EQ ((double) csvRows[i][e.csvColumn], frequency);
                EXPECT_EQ ((double) csvRows[i][e.csvColumn + 1], level);
            }
        }

        // The 9 dB lower point is 9 dB lower on the grid where it is not
        // limited to the bottom of the plot.
        const auto& rows1 = *frd->getProperty ("point1.frd")["rows"].getArray();
        const auto& rows3 = *frd->getProperty ("point3.frd")["rows"].getArray();
        EXPECT_NEAR ((double) rows1[100][1] - (double) rows3[100][1], 9.0 * 2.5 * 10.0 / ((H - 30) / 12.0), 1e-3);
    }

    TEST_F (MeasurementExportFiles, NothingMeasuredGivesTheMessageAndNoFiles)
    {
        MeasurementExport::Shown shown {};
        shown.fill (true);
        EXPECT_TRUE (MeasurementExport::readShownCurves (shown, W, H).empty());

        // A file on disk that the view does not show is not exported either.
        writeCache (2, levelSpectrum (0.0));
        EXPECT_TRUE (MeasurementExport::readShownCurves (MeasurementExport::Shown {}, W, H).empty());

        const auto written = MeasurementExport::write (folder, {}, { {}, juce::Time::getCurrentTime() });
        EXPECT_TRUE (written.result.failed());
        EXPECT_EQ (written.result.getErrorMessage(), MeasurementExport::nothingMeasuredMessage());
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());
    }

    TEST (MeasurementExport, AFileWhoseNumberDoesNotFitItsCurveIsLeftOut)
    {
        CacheFiles::Spectrum s;
        s.k = 7;
        s.n = 1400;
        s.values = levelSpectrum (0.0);
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (4), s));

        MeasurementExport::Shown shown {};
        shown[3] = true;
        EXPECT_TRUE (MeasurementExport::readShownCurves (shown, W, H).empty());
        juce::File (CacheFiles::spectrumPath (4)).deleteFile();
    }
}
