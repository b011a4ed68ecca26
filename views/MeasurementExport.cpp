#include "views/MeasurementExport.h"

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "model/XmlFiles.h"
#include "views/FrequencyResponseAndCrossoverComponent.h"

#include <algorithm>
#include <cmath>

namespace MeasurementExport
{

namespace
{
    struct Source
    {
        int fileNumber;
        ResponseMath::Rule rule;
        const char* title;
        const char* stem;
    };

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
        return t.toISO8601 (true);
    }
}

double gridLevel (double y, int H) noexcept
{
    const auto step = (double) ResponseMath::levelStep (H);
    return (10.0 * step - y) / step * 10.0;
}

std::vector<Level> drawnLevels (const std::vector<float>& values, ResponseMath::Rule rule, int W, int H)
{
    std::vector<Level> levels;
    if ((int) values.size() < 2 * ResponseMath::numPoints)
        return levels;

    // The drawn curve itself gives the heights; each of its points belongs
    // to the next value whose x it has (the view leaves some values out).
    const auto curve = ResponseMath::buildSpectrumCurve (values, rule, W, H);
    const auto left = ResponseMath::x100 (W);
    const auto d = (float) (ResponseMath::x10k (W) - left);
    int next = 0;

    for (juce::Path::Iterator it (curve); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::lineTo)
            continue;

        for (; next < ResponseMath::numPoints; ++next)
        {
            const auto frequency = (double) values[(size_t) (ResponseMath::numPoints + next)];
            const auto x = (float) (left + std::log10 (frequency / 100.0) * 0.5 * d);

            if (x == it.x1)
            {
                levels.push_back ({ frequency, gridLevel (it.y1, H) });
                ++next;
                break;
            }
        }
    }

    std::stable_sort (levels.begin(), levels.end(),
                      [] (const Level& a, const Level& b) { return a.frequency < b.frequency; });
    return levels;
}

std::vector<Curve> readShownCurves (const Shown& shown, int W, int H)
{
    std::vector<Curve> curves;

    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (! shown[i])
            continue;

        const auto& source = sources[i];
        const auto spectrum = CacheFiles::readSpectrum (CacheFiles::spectrumPath (source.fileNumber),
                                                        2 * ResponseMath::numPoints);
        if (! spectrum || ResponseMath::pathIndexFor (source.rule, spectrum->k) != (int) i)
            continue;

        auto levels = drawnLevels (spectrum->values, source.rule, W, H);
        if (! levels.empty())
            curves.push_back ({ source.title, source.stem, std::move (levels) });
    }

    return curves;
}

Shown shownInView (const FrequencyResponseAndCrossoverComponent& view)
{
    using V = FrequencyResponseAndCrossoverComponent;
    const juce::Path* paths[] = { &V::myPath1, &V::myPath2, &V::myPath3, &V::myPath4, &V::myPath5, &V::myPathL, &V::myPathR };

    Shown shown {};
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = view.getIsPrepared() && ! paths[i]->isEmpty();
    return shown;
}

juce::String frdText (const Curve& curve, const Header& header)
{
    juce::MemoryOutputStream text;
    text << "* VELD72 measurement: " << curve.title << "\n"
         << "* Unit: " << (header.unitAddress.isNotEmpty() ? header.unitAddress : juce::String ("none selected")) << "\n"
         << "* Exported: " << timeText (header.time) << "\n"
         << "* Columns: frequency (Hz), level (dB on the response view's grid), phase (degrees; not measured, 0)\n";

    for (const auto& l : curve.levels)
        text << number (l.frequency, 4) << " " << number (l.level, 4) << " 0\n";

    return text.toString();
}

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

Written write (const juce::File& folder, const std::vector<Curve>& curves, const Header& header)
{
    Written written;

    if (curves.empty())
    {
        written.result = juce::Result::fail (nothingMeasuredMessage());
        return written;
    }

    if (! folder.isDirectory())
    {
        written.result = juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist.");
        return written;
    }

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

    for (const auto& c : curves)
        if (! writeOne (folder.getChildFile (c.stem + ".frd"), frdText (c, header)))
            return written;

    writeOne (folder.getChildFile (csvName), csvText (curves));
    return written;
}

juce::String nothingMeasuredMessage()
{
    return "Nothing has been measured yet: there is no curve to export.";
}


void chooseAndExport (const FrequencyResponseAndCrossoverComponent& view)
{
    const auto curves = readShownCurves (shownInView (view), view.getWidth(), view.getHeight());

    if (curves.empty())
    {
        UserAlerts::show (UserAlerts::Icon::info, "Export Measurements", nothingMeasuredMessage());
        return;
    }

    juce::FileChooser chooser ("Export Measurements to",
                               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    if (! chooser.browseForDirectory())
        return;

    const auto written = write (chooser.getResult(), curves, { sendCommand.getCurrentIpAddr(), juce::Time::getCurrentTime() });

    if (written.result.failed())
    {
        WarningAlerts::show ("Export Measurements", written.result.getErrorMessage());
        return;
    }

    juce::StringArray names;
    for (const auto& f : written.files)
        names.add (f.getFileName());

    UserAlerts::show (UserAlerts::Icon::info, "Export Measurements",
                      "Written to " + chooser.getResult().getFullPathName() + ":\n" + names.joinIntoString (", "));
}

}
