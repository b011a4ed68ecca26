/*
 * Tests the measurement export and the level scale it shares with the drawn curves. The tests
 * write synthetic spectra to the cache files and have MeasurementExport read the shown curves and
 * write them into a new folder. A Python script then reads the export back as JSON, and its rows
 * are compared with levels computed here from the raw values. Each fixture test runs in a new
 * temporary folder and clears the cache files it may touch, both before and after. Further tests
 * cover folder naming, the nothing-measured failure, the chooser's start folder and the colours of
 * the column question; the last runs only with a display.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "styles/PanelDialogLookAndFeel.h"
#include "styles/PanelStyle.h"
#include "views/MeasurementExport.h"
#include "views/ResponseMath.h"

#include <cmath>
#include <dlfcn.h>
#include <functional>

namespace
{
    constexpr int W = 723, H = 327;   // the response view in the fixed window
    constexpr int numPoints = ResponseMath::numPoints;
    using Rule = ResponseMath::Rule;

    // 700 values then 700 frequencies, 20 Hz to 20 kHz as the unit measures.
    std::vector<float> spectrum (const std::function<float (int)>& value,
                                 const std::function<float (int)>& frequency = {})
    {
        // The values fill the first half of the vector and the frequencies the second half. With
        // the default, point 0 is at 20 Hz and point numPoints - 1 at 20 * 1000 = 20000 Hz, evenly
        // spaced on a log scale.
        std::vector<float> v ((size_t) (2 * numPoints));
        for (int i = 0; i < numPoints; ++i)
        {
            v[(size_t) i] = value (i);
            v[(size_t) (numPoints + i)] = frequency ? frequency (i)
                                                    : (float) (20.0 * std::pow (1000.0, i / (double) (numPoints - 1)));
        }
        return v;
    }

    // Turns a level in dB into a linear amplitude: -60 dB gives 0.001 and -80 dB gives 0.0001.
    float amplitudeOfDb (double db) { return (float) std::pow (10.0, db / 20.0); }

    // Writes the header the way the unit would: k is the file's own number and n is the full value
    // count, 1400 for a spectrum from this file's helper.
    void writeCache (int number, const std::vector<float>& values)
    {
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        CacheFiles::Spectrum s;
        s.k = number;
        s.n = (int) values.size();
        s.values = values;
        ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (number), s));
    }

    // Runs the reader script on an export folder and parses its standard output as JSON. The tests
    // index the result as ["frd"][file name] with "rows" and "comments", and ["csv"]["rows"]. The
    // script must exit with 0 within 30 seconds.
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
            // createTempFile only picks an unused name, so the folder is then created under that
            // name.
            folder = juce::File::createTempFile ("export");
            ASSERT_TRUE (folder.createDirectory());
            // readShownCurves reads every shown curve from the cache, so leftover files from other
            // tests would add curves; every file number these tests write is cleared.
            for (const auto n : { 1, 2, 3, 4, 5, 11, 12 })
                juce::File (CacheFiles::spectrumPath (n)).deleteFile();
        }

        void TearDown() override
        {
            folder.deleteRecursively();
            for (const auto n : { 1, 2, 3, 4, 5, 11, 12 })
                juce::File (CacheFiles::spectrumPath (n)).deleteFile();
        }

        juce::Array<juce::File> exportFolders() const
        {
            // Only direct subfolders whose names match the export folder pattern are listed.
            return folder.findChildFiles (juce::File::findDirectories, false, "VELD72 export *");
        }
    };

    //==========================================================================
    // What the spectrum file holds, computed here from its raw values: the
    // level of a level file's value v is 20 log10 |v| + 128.2 dB, of a
    // left/right file's value (v + 302.5) / 2.5 dB; every point at its own
    // frequency, ascending, equal frequencies in file order.
    std::vector<std::pair<double, double>> fromTheFile (const std::vector<float>& v, Rule rule)
    {
        std::vector<std::pair<double, double>> rows;
        for (int i = 0; i < numPoints; ++i)
        {
            const auto value = (double) v[(size_t) i];
            // For example, a level-file value of 0.001 (-60 dB) gives -60 + 128.2 = 68.2, and a
            // left/right value of -215 gives 87.5 / 2.5 = 35.0.
            const auto level = rule == Rule::level ? 20.0 * std::log10 (std::abs (value)) + 128.2 : (value + 302.5) / 2.5;
            rows.emplace_back ((double) v[(size_t) (numPoints + i)], level);
        }
        // A stable sort keeps points with equal frequencies in file order, as the export is
        // expected to.
        std::stable_sort (rows.begin(), rows.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        return rows;
    }

    struct ExportCase
    {
        const char* name;
        int fileNumber;
        Rule rule;
        // Captureless lambdas in the instantiation convert to this plain function pointer.
        std::vector<float> (*values)();
        // Rows i and j of the export, and the level difference between them.
        int i, j;
        // The expected level of row j minus that of row i, in dB.
        double difference;
    };

    class MeasurementExportCases : public MeasurementExportFiles,
                                   public ::testing::WithParamInterface<ExportCase> {};

    TEST_P (MeasurementExportCases, EveryPointIsWrittenAsTheSpectrumFileHoldsIt)
    {
        const auto& c = GetParam();
        const auto values = c.values();
        writeCache (c.fileNumber, values);

        MeasurementExport::Shown shown {};
        // Every curve is shown. Only one file was written, so exactly one curve is expected.
        shown.fill (true);
        const auto curves = MeasurementExport::readShownCurves (shown);
        ASSERT_EQ (curves.size(), 1u);

        // JUCE's Time counts months from zero; the header time is used here only as a header.
        const auto written = MeasurementExport::write (folder, curves, { "10.20.30.40", juce::Time (2026, 11, 12, 21, 30, 0, 0, false) });
        ASSERT_TRUE (written.result.wasOk()) << written.result.getErrorMessage();

        const auto read = readWithPython (written.folder);
        const auto entry = read["frd"][juce::Identifier (curves[0].stem + ".frd")];
        const auto* rows = entry["rows"].getArray();
        ASSERT_NE (rows, nullptr);

        const auto expected = fromTheFile (values, c.rule);
        // Row count first, so the row loop below cannot index past either side.
        ASSERT_EQ ((size_t) rows->size(), expected.size()) << "every measured point, none clipped or left out";

        const auto& csvRows = *read["csv"]["rows"].getArray();
        for (int r = 0; r < rows->size(); ++r)
        {
            const auto& row = (*rows)[r];
            ASSERT_EQ (row.size(), 2) << "frequency and level";
            // The frequency tolerance is relative (1e-4 of the value), while the level tolerance
            // is an absolute 1e-3 dB.
            EXPECT_NEAR ((double) row[0], expected[(size_t) r].first, 1e-4 * expected[(size_t) r].first) << r;
            EXPECT_NEAR ((double) row[1], expected[(size_t) r].second, 1e-3) << r;
            // The CSV must carry the same numbers as the FRD file, compared exactly.
            EXPECT_EQ ((double) csvRows[r][0], (double) row[0]);
            EXPECT_EQ ((double) csvRows[r][1], (double) row[1]);
        }

        // Checks the spacing between two chosen rows, so a whole-curve shift cannot hide a scaling
        // error.
        EXPECT_NEAR ((double) (*rows)[c.j][1] - (double) (*rows)[c.i][1], c.difference, 2e-3);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, MeasurementExportCases, ::testing::Values (
        // A 30 dB step from point 349 to 350: 30 dB in the file, not 30.3.
        ExportCase { "step", 1, Rule::level,
                     [] { return spectrum ([] (int i) { return amplitudeOfDb (i < 350 ? -80.0 : -50.0); }); }, 349, 350, 30.0 },
        // 80 dB down at one point, far below the plot's bottom.
        ExportCase { "dropBelowTheFloor", 3, Rule::level,
                     [] { return spectrum ([] (int i) { return amplitudeOfDb (i == 200 ? -140.0 : -60.0); }); }, 199, 200, -80.0 },
        // The first point at 20 Hz and the last at 20 kHz, where the plot ends.
        ExportCase { "firstAndLastPoint", 5, Rule::level,
                     [] { return spectrum ([] (int i) { return amplitudeOfDb (i == 0 ? -30.0 : (i == numPoints - 1 ? -90.0 : -60.0)); }); },
                     0, numPoints - 1, -60.0 },
        // Two points at one frequency: both, in file order.
        ExportCase { "equalFrequencies", 2, Rule::level,
                     [] { return spectrum ([] (int i) { return amplitudeOfDb (i == 101 ? -40.0 : -60.0); },
                                          [] (int i) { return (float) (20.0 * std::pow (1000.0, (i == 101 ? 100 : i) / 699.0)); }); },
                     100, 101, 20.0 },
        // Left and right: 2.5 value units a decibel, as they are drawn.
        ExportCase { "leftRightStep", 11, Rule::leftRight,
                     [] { return spectrum ([] (int i) { return i < 400 ? -215.0f : -140.0f; }); }, 399, 400, 30.0 }
    ), [] (const auto& info) { return std::string (info.param.name); });

    // One function gives the level and the height it is drawn at: the
    // grid's "0dB" line is 0 dB, 2.5 pixels a decibel above it.
    TEST (MeasurementExport, LevelsAreOnTheScaleTheCurvesAreDrawnWith)
    {
        // With H = 327, levelStep is 24.75, so the 0 dB line lies ten steps down at 247.5.
        const auto zeroLine = 10.0 * ResponseMath::levelStep (H);
        EXPECT_DOUBLE_EQ (zeroLine, 247.5);

        // The amplitude that 20 log10 |v| + 128.2 maps to exactly 0 dB.
        const auto atZero = (float) std::pow (10.0, -128.2 / 20.0);
        EXPECT_NEAR (ResponseMath::levelDb (atZero, Rule::level), 0.0, 1e-5);
        EXPECT_NEAR (ResponseMath::heightOfLevel (0.0, Rule::level, H), zeroLine, 1e-9);
        EXPECT_NEAR (ResponseMath::levelDb (-302.5f, Rule::leftRight), 0.0, 1e-9);
        EXPECT_NEAR (ResponseMath::heightOfLevel (0.0, Rule::leftRight, H), zeroLine, 1e-9);
        // 10 dB at 2.5 pixels per decibel is 25 pixels higher on screen, meaning a smaller y.
        EXPECT_NEAR (ResponseMath::heightOfLevel (10.0, Rule::level, H), zeroLine - 25.0, 1e-9);

        // The drawn curve's heights are those of the exported levels.
        const auto values = spectrum ([] (int i) { return amplitudeOfDb (-60.0 + 20.0 * std::sin (i * 0.05)); });
        // The exported levels and the drawn path are built from the same values, so point k of the
        // path must match level k.
        const auto levels = MeasurementExport::measuredLevels (values, Rule::level);
        const auto curve = ResponseMath::buildSpectrumCurve (values, Rule::level, W, H);
        size_t k = 0;
        for (juce::Path::Iterator it (curve); it.next(); ++k)
        {
            ASSERT_LT (k, levels.size());
            EXPECT_NEAR (it.x1, ResponseMath::xOf (levels[k].frequency, W), 1e-3);
            // Drawn heights are clamped at 295 while the exported level is not, so the comparison
            // applies the same clamp.
            EXPECT_NEAR (it.y1, juce::jmin (295.0, ResponseMath::heightOfLevel (levels[k].level, Rule::level, H)), 1e-3);
        }
        // Each path element advances k, so k counts the drawn points. The view may drop one point,
        // never more.
        EXPECT_GE (k + 1, levels.size()) << "the view leaves out at most the point at its right end";
    }

    //==========================================================================
    TEST_F (MeasurementExportFiles, TwoColumnsByDefaultAndThreeWhenChosen)
    {
        // File 1 holds a level curve and file 12 a left/right curve, which the export names
        // right.frd.
        writeCache (1, spectrum ([] (int) { return amplitudeOfDb (-60.0); }));
        writeCache (12, spectrum ([] (int) { return -215.0f; }));
        MeasurementExport::Shown shown {};
        shown.fill (true);
        const auto curves = MeasurementExport::readShownCurves (shown);
        ASSERT_EQ (curves.size(), 2u);

        const MeasurementExport::Header header { "10.20.30.40", juce::Time (2026, 11, 12, 21, 30, 0, 0, false) };
        const auto two = MeasurementExport::write (folder, curves, header);
        // Both writes use the same header, so they land in two separate folders.
        const auto three = MeasurementExport::write (folder, curves, header, MeasurementExport::Columns::withZeroPhase);
        ASSERT_TRUE (two.result.wasOk() && three.result.wasOk());

        // Each written result is checked against the column count it was asked for.
        for (const auto& [written, columns] : { std::pair { two, 2 }, std::pair { three, 3 } })
        {
            SCOPED_TRACE (columns);
            const auto read = readWithPython (written.folder);
            for (const auto* name : { "point1.frd", "right.frd" })
            {
                const auto entry = read["frd"][name];
                const auto comments = entry["comments"];
                juce::StringArray lines;
                for (int i = 0; i < comments.size(); ++i)
                    lines.add (comments[i].toString());
                const auto all = lines.joinIntoString ("|");
                EXPECT_TRUE (all.contains ("10.20.30.40")) << all;
                EXPECT_TRUE (all.contains (header.time.toISO8601 (true))) << all;
                EXPECT_TRUE (all.contains ("phase is not measured")) << all;
                // The comment lines must carry the unit's address, the ISO time, and notes on
                // phase and on the 0 dB reference.
                EXPECT_TRUE (all.contains ("0 dB at its 0dB grid line")) << all;

                const auto& rows = *entry["rows"].getArray();
                ASSERT_EQ (rows.size(), numPoints);
                for (const auto& row : rows)
                {
                    ASSERT_EQ (row.size(), columns);
                    if (columns == 3)
                    {
                        // The third column, when chosen, is a phase of zero.
                        EXPECT_EQ ((double) row[2], 0.0);
                    }
                }
                // -60 dB in a level file gives 68.2; -215 in a left/right file gives 35.0.
                EXPECT_NEAR ((double) rows[0][1], juce::String (name) == "point1.frd" ? 68.2 : 35.0, 1e-3);
            }
        }
    }

    // Each export has a folder of its own, named by its time: files of an
    // earlier export never mix with those of a later one.
    TEST_F (MeasurementExportFiles, EachExportGoesIntoANewFolder)
    {
        writeCache (1, spectrum ([] (int) { return amplitudeOfDb (-60.0); }));
        writeCache (3, spectrum ([] (int) { return amplitudeOfDb (-50.0); }));
        MeasurementExport::Shown shown {};
        shown.fill (true);
        const auto both = MeasurementExport::readShownCurves (shown);
        ASSERT_EQ (both.size(), 2u);

        // useLocalTime is true and months count from zero, so 11 gives the 12 in the folder name
        // below.
        const auto time = juce::Time (2026, 11, 12, 21, 30, 5, 0, true);
        const auto first = MeasurementExport::write (folder, both, { {}, time });
        // Same time as the first export, so a " (2)" suffix keeps its folder separate.
        const auto second = MeasurementExport::write (folder, { both[0] }, { {}, time });
        ASSERT_TRUE (first.result.wasOk() && second.result.wasOk());

        EXPECT_EQ (first.folder, folder.getChildFile ("VELD72 export 2026-12-12 21-30-05"));
        EXPECT_EQ (second.folder, folder.getChildFile ("VELD72 export 2026-12-12 21-30-05 (2)"));
        EXPECT_EQ (exportFolders().size(), 2);

        const auto namesIn = [] (const juce::File& dir)
        {
            juce::StringArray names;
            for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
                names.add (f.getFileName());
            // A case-sensitive sort, so the expected order is fixed.
            names.sort (false);
            return names.joinIntoString (" ");
        };
        EXPECT_EQ (namesIn (first.folder), "measurements.csv point1.frd point3.frd");
        EXPECT_EQ (namesIn (second.folder), "measurements.csv point1.frd");
        // The parent holds only the two export folders, with no loose files.
        EXPECT_EQ (namesIn (folder), "") << "nothing beside the folders";
    }

    TEST_F (MeasurementExportFiles, NothingMeasuredGivesTheMessageAndNoFiles)
    {
        MeasurementExport::Shown shown {};
        shown.fill (true);
        EXPECT_TRUE (MeasurementExport::readShownCurves (shown).empty());

        // A file on disk that the view does not show is not exported either.
        writeCache (2, spectrum ([] (int) { return amplitudeOfDb (-60.0); }));
        // With every slot hidden, even a file on disk gives no curves.
        EXPECT_TRUE (MeasurementExport::readShownCurves (MeasurementExport::Shown {}).empty());

        // Writing no curves fails with the nothing-measured message and creates nothing in the
        // folder.
        const auto written = MeasurementExport::write (folder, {}, { {}, juce::Time::getCurrentTime() });
        EXPECT_TRUE (written.result.failed());
        EXPECT_EQ (written.result.getErrorMessage(), MeasurementExport::nothingMeasuredMessage());
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }

    TEST_F (MeasurementExportFiles, AFileWhoseNumberDoesNotFitItsCurveIsLeftOut)
    {
        CacheFiles::Spectrum s;
        // The header claims curve 7 but is written to file 4's path.
        s.k = 7;
        s.n = 1400;
        s.values = spectrum ([] (int) { return amplitudeOfDb (-60.0); });
        ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (4), s));

        MeasurementExport::Shown shown {};
        // Only slot 3, the one this test expects for file 4, is shown; the mismatched header keeps
        // its curve out.
        shown[3] = true;
        EXPECT_TRUE (MeasurementExport::readShownCurves (shown).empty());
    }

    //==========================================================================
    TEST_F (MeasurementExportFiles, TheChooserStartsWhereTheLastExportWent)
    {
        // With nothing remembered, the chooser starts in the user's music folder.
        MeasurementExport::rememberExportParent ({});
        EXPECT_EQ (MeasurementExport::chooserStartFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory));

        MeasurementExport::rememberExportParent (folder);
        EXPECT_EQ (MeasurementExport::chooserStartFolder(), folder);

        // A remembered folder that no longer exists also falls back to the music folder.
        MeasurementExport::rememberExportParent (folder.getChildFile ("gone"));
        EXPECT_EQ (MeasurementExport::chooserStartFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory));
        // Clears the remembered parent, so it does not carry into other tests.
        MeasurementExport::rememberExportParent ({});
    }

    TEST (MeasurementExport, TheQuestionsStyleIsThePanels)
    {
        // Checks the look-and-feel itself, without a window, so this test runs without a display.
        const PanelDialogLookAndFeel style;
        EXPECT_EQ (style.findColour (juce::AlertWindow::backgroundColourId), PanelStyle::background);
        EXPECT_EQ (style.findColour (juce::AlertWindow::textColourId), juce::Colours::white);
        EXPECT_EQ (style.findColour (juce::ComboBox::backgroundColourId), juce::Colours::black);
        EXPECT_EQ (style.findColour (juce::ComboBox::textColourId), juce::Colours::white);
        EXPECT_EQ (style.findColour (juce::TextButton::buttonColourId), juce::Colours::black);
        EXPECT_EQ (style.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    }

    // An alert window needs a display: run under Xvfb
    // (tests/scripts/export_question_under_xvfb.sh) and skipped elsewhere.
    bool haveDisplay()
    {
        // Without a primary display, no alert window can be made.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        // A test process has Xlib's default error handler, which ends the
        // process on a request a server without a window manager refuses.
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        // RTLD_NOLOAD returns a handle only if libX11 is already loaded. The installed handler
        // returns 0, so refused requests are ignored and the process continues.
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }

    TEST (MeasurementExport, WindowTheColumnsAreAskedInThePanelsColours)
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display";

        const auto question = MeasurementExport::makeColumnsQuestion();
        auto* box = question->getComboBoxComponent (MeasurementExport::columnsBoxName);
        ASSERT_NE (box, nullptr);
        // Two choices, with item ID 1 (two columns) selected. The second item, index 1 in
        // getItemText, names the zero phase column.
        EXPECT_EQ (box->getNumItems(), 2);
        EXPECT_EQ (box->getSelectedId(), 1) << "two columns unless chosen";
        EXPECT_TRUE (box->getItemText (1).contains ("phase 0"));
        EXPECT_EQ (question->getNumButtons(), 2);
        juce::TextButton* button = nullptr;
        // Takes the last text button among the children; any one will do for the colour checks.
        for (auto* c : question->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                button = b;
        ASSERT_NE (button, nullptr);

        // The window, the combo box and the button each show the panel's colours, not the
        // defaults.
        EXPECT_EQ (question->findColour (juce::AlertWindow::backgroundColourId), PanelStyle::background);
        EXPECT_EQ (question->findColour (juce::AlertWindow::textColourId), juce::Colours::white);
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), juce::Colours::black);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colours::black);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    }
}
