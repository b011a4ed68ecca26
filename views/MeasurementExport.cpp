/*
 * Collects the curves the response view shows and writes them as export files. shownInView decides
 * which of the seven paths count as shown. readShownCurves reads each shown path's spectrum cache
 * file and turns its values into ascending (frequency, dB) pairs through measuredLevels. frdText
 * and csvText format those pairs, and write puts the files into a folder made for that one export.
 * chooseAndExport drives this from the menu: it reads the curves first, then asks for the columns
 * and a parent folder in a modal alert, and exportInto writes the files and reports the outcome.
 * The parent folder of the last successful export is kept in a function-local static for the rest
 * of the run.
 */
#include "views/MeasurementExport.h"

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "model/XmlFiles.h"
#include "styles/PanelDialogLookAndFeel.h"
#include "views/FrequencyResponseAndCrossoverComponent.h"

#include <algorithm>
#include <cmath>

namespace MeasurementExport
{

namespace
{
    // One entry per view path: the cache file number, the rule its values are read with, and the
    // title and file stem of the curve it becomes.
    struct Source
    {
        int fileNumber;
        ResponseMath::Rule rule;
        const char* title;
        const char* stem;
    };

    // Indexed by path index. pathIndexFor maps files 1..5 to indices 0..4 and files 11 and 12 to
    // indices 5 and 6, so entry i names the file whose header should map back to i.
    // readShownCurves checks exactly that.
    constexpr Source sources[ResponseMath::numPaths] = {
        { 1, ResponseMath::Rule::level, "Point 1", "point1" },
        { 2, ResponseMath::Rule::level, "Point 2", "point2" },
        { 3, ResponseMath::Rule::level, "Point 3", "point3" },
        { 4, ResponseMath::Rule::level, "Point 4", "point4" },
        { 5, ResponseMath::Rule::level, "Point 5", "point5" },
        { 11, ResponseMath::Rule::leftRight, "Left", "left" },
        { 12, ResponseMath::Rule::leftRight, "Right", "right" },
    };

    const char* const csvName = "measurements.csv";

    juce::String number (double v, int decimals)
    {
        return juce::String (v, decimals);
    }

    juce::String timeText (juce::Time t)
    {
        // The argument true adds milliseconds to the ISO 8601 text in each .frd header.
        return t.toISO8601 (true);
    }
}

// Reads values as numPoints levels followed by numPoints frequencies, so level i pairs with the
// frequency at numPoints + i. A shorter vector gives no levels at all.
std::vector<Level> measuredLevels (const std::vector<float>& values, ResponseMath::Rule rule)
{
    std::vector<Level> levels;
    if ((int) values.size() < 2 * ResponseMath::numPoints)
        return levels;

    for (int i = 0; i < ResponseMath::numPoints; ++i)
    {
        const auto frequency = (double) values[(size_t) (ResponseMath::numPoints + i)];
        const auto level = ResponseMath::levelDb (values[(size_t) i], rule);

        // A value of 0 has no level and a frequency of 0 no place on a
        // logarithmic axis: neither can be written as a number.
        if (frequency > 0.0 && std::isfinite (frequency) && std::isfinite (level))
            levels.push_back ({ frequency, level });
    }

    // A stable sort, so points of equal frequency keep their file order, as the header promises.
    std::stable_sort (levels.begin(), levels.end(),
                      [] (const Level& a, const Level& b) { return a.frequency < b.frequency; });
    return levels;
}

// Curves that come out with no usable points are dropped, so the result can hold fewer curves than
// are marked shown.
std::vector<Curve> readShownCurves (const Shown& shown)
{
    std::vector<Curve> curves;

    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (! shown[i])
            continue;

        const auto& source = sources[i];
        const auto spectrum = CacheFiles::readSpectrum (CacheFiles::spectrumPath (source.fileNumber),
                                                        2 * ResponseMath::numPoints);
        // The header k read from the file must map to this same path index. A file whose header
        // names another path is skipped rather than exported under the wrong title.
        if (! spectrum || ResponseMath::pathIndexFor (source.rule, spectrum->k) != (int) i)
            continue;

        auto levels = measuredLevels (spectrum->values, source.rule);
        if (! levels.empty())
            curves.push_back ({ source.title, source.stem, std::move (levels) });
    }

    return curves;
}

Shown shownInView (const FrequencyResponseAndCrossoverComponent& view)
{
    using V = FrequencyResponseAndCrossoverComponent;
    // Pointers to static members of the view, in the same order as sources and Shown. Reordering
    // either list would export curves under the wrong names.
    const juce::Path* paths[] = { &V::myPath1, &V::myPath2, &V::myPath3, &V::myPath4, &V::myPath5, &V::myPathL, &V::myPathR };

    Shown shown {};
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = view.getIsPrepared() && ! paths[i]->isEmpty();
    return shown;
}

juce::String frdText (const Curve& curve, const Header& header, Columns columns)
{
    // Every header line starts with "*", a line prefix that HouseCurve::parse skips, so an
    // exported .frd can be read back as a house curve.
    const auto withPhase = columns == Columns::withZeroPhase;

    juce::MemoryOutputStream text;
    text << "* VELD72 measurement: " << curve.title << "\n"
         << "* Unit: " << (header.unitAddress.isNotEmpty() ? header.unitAddress : juce::String ("none selected")) << "\n"
         << "* Exported: " << timeText (header.time) << "\n"
         << "* Level: dB as the response view draws it, 0 dB at its 0dB grid line\n"
         << (withPhase ? "* Columns: frequency (Hz), level (dB), phase (degrees); the phase is not measured and written as 0\n"
                       : "* Columns: frequency (Hz), level (dB); the phase is not measured\n");

    for (const auto& l : curve.levels)
    {
        text << number (l.frequency, 4) << " " << number (l.level, 4);
        text << (withPhase ? " 0\n" : "\n");
    }

    return text.toString();
}

// Each curve gets two quoted header cells, and there are as many rows as the longest curve has
// points. For example, curves of 3 and 5 points give 5 rows, and the first curve's two cells are
// empty in rows 4 and 5.
juce::String csvText (const std::vector<Curve>& curves)
{
    juce::StringArray header;
    size_t rows = 0;
    for (const auto& c : curves)
    {
        header.add ("\"" + c.title + " frequency (Hz)\"");
        header.add ("\"" + c.title + " level (dB)\"");
        rows = std::max (rows, c.levels.size());
    }

    juce::MemoryOutputStream text;
    text << header.joinIntoString (",") << "\n";
    for (size_t r = 0; r < rows; ++r)
    {
        juce::StringArray cells;
        for (const auto& c : curves)
        {
            const auto have = r < c.levels.size();
            cells.add (have ? number (c.levels[r].frequency, 4) : juce::String());
            cells.add (have ? number (c.levels[r].level, 4) : juce::String());
        }
        text << cells.joinIntoString (",") << "\n";
    }

    return text.toString();
}

juce::String folderNameFor (juce::Time t)
{
    // The time is written with hyphens instead of colons, because colons are not allowed in
    // Windows file names.
    return "VELD72 export " + t.formatted ("%Y-%m-%d %H-%M-%S");
}

Written write (const juce::File& parent, const std::vector<Curve>& curves, const Header& header, Columns columns)
{
    Written written;

    if (curves.empty())
    {
        written.result = juce::Result::fail (nothingMeasuredMessage());
        return written;
    }

    if (! parent.isDirectory())
    {
        written.result = juce::Result::fail ("The folder " + parent.getFullPathName() + " does not exist.");
        return written;
    }

    // A folder of its own: files of an earlier export never mix with these.
    constexpr int maxTries = 100;
    const auto name = folderNameFor (header.time);
    // Tries the bare name first, then " (2)" up to " (100)", and stops at the first name it can
    // create. The exists() check keeps an existing folder of the same name from being reused.
    for (int n = 1; n <= maxTries && written.folder == juce::File(); ++n)
    {
        const auto candidate = parent.getChildFile (n == 1 ? name : name + " (" + juce::String (n) + ")");
        if (! candidate.exists() && candidate.createDirectory().wasOk())
            written.folder = candidate;
    }

    if (written.folder == juce::File())
    {
        written.result = juce::Result::fail ("Could not make a folder for the export in " + parent.getFullPathName() + ".");
        return written;
    }

    // Records the first failure in written.result and returns false. Files already written stay on
    // disk and stay listed in written.files.
    const auto writeOne = [&written] (const juce::File& file, const juce::String& text)
    {
        const auto bytes = text.toStdString();
        const auto r = XmlFiles::writeBytesSafely (bytes.data(), bytes.size(), file);
        if (r.failed())
            written.result = juce::Result::fail ("Could not write " + file.getFullPathName() + ": " + r.getErrorMessage());
        else
            written.files.add (file);
        return r.wasOk();
    };

    // The .frd files are written one per curve, and the first failure stops the rest. The CSV
    // comes last and only after every .frd was written; its own failure is recorded the same way.
    for (const auto& c : curves)
        if (! writeOne (written.folder.getChildFile (c.stem + ".frd"), frdText (c, header, columns)))
            return written;

    writeOne (written.folder.getChildFile (csvName), csvText (curves));
    return written;
}

juce::String nothingMeasuredMessage()
{
    return "Nothing has been measured yet: there is no curve to export.";
}

namespace
{
    // A default File until the first successful export, so chooserStartFolder falls back to the
    // Music folder.
    juce::File& lastExportParent()
    {
        static juce::File parent;
        return parent;
    }

    juce::String chooseFolderText()
    {
        return juce::String (juce::CharPointer_UTF8 ("Choose Folder\xe2\x80\xa6"));
    }

    void exportInto (const juce::File& parent, const std::vector<Curve>& curves, Columns columns)
    {
        // The header's unit address is the address sendCommand currently targets, and its time is
        // taken now.
        const auto written = write (parent, curves, { sendCommand.getCurrentIpAddr(), juce::Time::getCurrentTime() }, columns);

        if (written.result.failed())
        {
            WarningAlerts::show ("Export Measurements", written.result.getErrorMessage());
            return;
        }

        // Remembered only after a successful write, so a failed attempt does not move the
        // chooser's start folder.
        rememberExportParent (parent);

        juce::StringArray names;
        for (const auto& f : written.files)
            names.add (f.getFileName());

        UserAlerts::show (UserAlerts::Icon::info, "Export Measurements",
                          "Written to " + written.folder.getFullPathName() + ":\n" + names.joinIntoString (", "));
    }
}

juce::File chooserStartFolder()
{
    // Also falls back if the remembered folder has been deleted since.
    if (const auto& last = lastExportParent(); last.isDirectory())
        return last;

    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void rememberExportParent (const juce::File& parent)
{
    lastExportParent() = parent;
}

namespace
{
    // An alert window that keeps the style it is drawn in.
    class StyledQuestion : public juce::AlertWindow
    {
    public:
        // The base window is built before the style member exists, so the look and feel is set in
        // the body, once style is constructed.
        StyledQuestion (const juce::String& title, const juce::String& message)
            : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon)
        {
            setLookAndFeel (&style);
        }

        // Detaches the look and feel in the destructor body, which runs before the style member is
        // destroyed, so the window never points at a destroyed style.
        ~StyledQuestion() override { setLookAndFeel (nullptr); }

    private:
        PanelDialogLookAndFeel style;
    };
}

std::unique_ptr<juce::AlertWindow> makeColumnsQuestion()
{
    auto window = std::make_unique<StyledQuestion> ("Export Measurements",
                                                    "Each curve goes into a .frd file, all of them into measurements.csv, "
                                                    "in a new folder named by the date and time inside the folder you choose. "
                                                    "The phase is not measured.");
    // The combo box numbers its items 1 and 2 in this order. The callback in chooseAndExport reads
    // item 2 as the three-column choice.
    window->addComboBox (columnsBoxName,
                         { "Frequency and level (magnitude only)",
                           "Frequency, level and phase 0 (for tools that need three columns)" },
                         "Columns:");
    window->getComboBoxComponent (columnsBoxName)->setSelectedId (1, juce::dontSendNotification);
    // Return triggers "Choose Folder…" with result 1, and Escape triggers Cancel with result 0.
    window->addButton (chooseFolderText(), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void chooseAndExport (const FrequencyResponseAndCrossoverComponent& view)
{
    // The curves are read before anything is asked, so an empty view gets its message without a
    // dialog, and the export holds what was shown when the item was chosen.
    auto curves = readShownCurves (shownInView (view));

    if (curves.empty())
    {
        UserAlerts::show (UserAlerts::Icon::info, "Export Measurements", nothingMeasuredMessage());
        return;
    }

    // Released because the final true passed to enterModalState makes JUCE delete the window once
    // it is dismissed. The callback reaches the combo box through the captured pointer.
    auto* question = makeColumnsQuestion().release();
    question->enterModalState (true,
                               juce::ModalCallbackFunction::create ([question, curves = std::move (curves)] (int result)
                               {
                                   // The column choice is read before the result is checked. Any
                                   // result other than 1 (Cancel or Escape) ends the export here.
                                   const auto columns = question->getComboBoxComponent (columnsBoxName)->getSelectedId() == 2
                                                            ? Columns::withZeroPhase : Columns::frequencyLevel;
                                   if (result != 1)
                                       return;

                                   juce::FileChooser chooser ("Export Measurements to", chooserStartFolder());
                                   if (chooser.browseForDirectory())
                                       exportInto (chooser.getResult(), curves, columns);
                               }),
                               true);
}

}
