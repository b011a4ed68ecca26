/*
 * Holds the response view's geometry and turns the unit's spectrum cache files into drawable
 * curves. x100 and x10k place 100 Hz and 10 kHz from the width W, and frequencyAt and xOf convert
 * along the logarithmic axis between them. markerLabel and layOutMarkerTexts turn marker positions
 * into texts placed clear of the level labels and of each other. filesToRead chooses cache files
 * for a display mode, readCurves and readDrawableCurves read them, and buildSpectrumCurve draws
 * each one using levelDb and heightOfLevel. crossoverCommands maps a configuration number to
 * high-pass entries and an output code.
 */
#include "views/ResponseMath.h"

#include "model/CacheFiles.h"
#include "styles/TextPlacement.h"

#include <algorithm>
#include <cmath>

namespace ResponseMath
{

namespace
{
    constexpr double log5Over3 = 0.23299000144533963;   // log10 (5) / 3

    // Fixed limits of the curves, the right end and the bottom of the plot
    // in the fixed window.
    constexpr float rightLimit = 713.0f;
    constexpr float bottomLimit = 295.0f;

    // Display modes beyond any file the unit numbers.
    constexpr int maxFileNumber = 64;
}

// Worked example for W = 760: x100 = 30 + 720 × 0.233 ≈ 197.75, and x10k adds 720 × 2/3 = 480,
// giving 677.75. That is 240 pixels per decade.
double x100 (int W) noexcept
{
    return 30.0 + (W - 40) * log5Over3;
}

double x10k (int W) noexcept
{
    return x100 (W) + (W - 40) * 0.6666666666666666;
}

// The inverse of xOf. With W = 760, x = 437.75 gives 10^(2 + 2 × 240 / 480) = 1000 Hz.
double frequencyAt (double x, int W) noexcept
{
    return std::pow (10.0, 2.0 + 2.0 * (x - x100 (W)) / (x10k (W) - x100 (W)));
}

double xOf (double frequency, int W) noexcept
{
    // A frequency of 0 or below gives no finite x, so callers filter with isfinite.
    return x100 (W) + std::log10 (frequency / 100.0) * 0.5 * (x10k (W) - x100 (W));
}

juce::String markerLabel (int x, int W)
{
    const auto f = frequencyAt (x, W);
    const auto k = f / 1000.0;

    // At 1 kHz and above the label is in kHz, with two decimals up to 10 kHz and one decimal
    // above, so 12345 Hz becomes "12.3k".
    if (k >= 1.0)
        return juce::String (k, k > 10.0 ? 1 : 2) + "k";

    const auto r = juce::roundToInt (f);
    // Between 100 and 500 Hz the label goes to a multiple of 5 after adding 2.5: 302 Hz gives
    // round(60.9) × 5 = 305. Between 500 and 1000 Hz the step is 10: 742 Hz gives 750. Below 100
    // Hz, 57.3 Hz gives round(57.8) = 58.
    if (r >= 100 && r <= 500)
        return juce::String (juce::roundToInt ((f + 2.5) / 5.0) * 5);
    if (r > 500 && r <= 1000)
        return juce::String (juce::roundToInt ((f + 5.0) / 10.0) * 10);

    return juce::String (juce::roundToInt (f + 0.5));
}

juce::String handOverText (const juce::String& label)
{
    // Turns a kHz label back into whole Hz ("2.50k" becomes "2500"). Plain Hz labels pass through
    // unchanged.
    if (label.endsWith ("k"))
        return juce::String (juce::roundToInt (label.dropLastCharacters (1).getFloatValue() * 1000.0f));

    return label;
}

float levelStep (int H) noexcept
{
    // Divides the plot height less 30 pixels into twelve steps. With H = 330 each step is 25
    // pixels, so the " 90dB" label box starts at y = 22 and the "  0dB" box at y = 247.
    return (float) (H - 30) / 12.0f;
}

std::vector<std::pair<juce::String, juce::Rectangle<float>>> levelLabels (int H)
{
    const auto s = levelStep (H);
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> labels;
    for (const auto& [text, line] : { std::pair { " 90dB", 1 }, { " 60dB", 4 }, { " 30dB", 7 }, { "  0dB", 10 } })
        labels.push_back ({ text, { 0.0f, (float) (int) ((float) line * s - 3.0f), 30.0f, 10.0f } });
    return labels;
}

MarkerTexts layOutMarkerTexts (int blue, int green, int red, int stereoFormat, int W, int H, const juce::Font& font)
{
    using TextPlacement::Direction;

    // stereoFormat 2 adds the green marker, and 3 adds both green and red. Blue is always shown.
    const auto showGreen = stereoFormat == 2 || stereoFormat == 3;
    const auto showRed = stereoFormat == 3;
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) W, (float) H - 30.0f);

    std::vector<juce::Rectangle<float>> taken;
    for (const auto& label : levelLabels (H))
        taken.push_back (label.second);

    MarkerTexts result;

    // Labels: what another text must keep clear of is the label box with
    // its grey box.
    const int positions[] = { blue, green, red };
    const bool shown[] = { true, showGreen, showRed };
    for (size_t i = 0; i < 3; ++i)
    {
        if (! shown[i])
            continue;

        const auto text = markerLabel (positions[i], W) + "Hz";
        const auto width = juce::jmax (40.0f, TextPlacement::lineWidth (font, text) + 4.0f);
        // Placed in the order blue, green, red, so each label moves down around the ones before
        // it. Two extra pixels of width are reserved in taken beyond the stored box.
        const auto box = TextPlacement::placeClear ({ (float) positions[i], 15.0f, width + 2.0f, 20.0f }, area, taken, Direction::down);
        taken.push_back (box);
        result.labels[i] = MarkerText { text, box.withWidth (width) };
    }

    // Names: the box is the text's own line, in the middle of the 20 pixel
    // row. They keep clear of the markers' triangles, so that a name never
    // runs across a marker into the next band's name.
    for (size_t i = 0; i < 3; ++i)
        if (shown[i])
            taken.push_back ({ (float) positions[i] - 6.0f, 0.0f, 12.0f, 10.0f });

    struct Name { const char* text; float x; bool endsThere; };
    // "Sub Woofer" ends 10 pixels left of the blue marker, and each other name starts 10 pixels
    // right of its marker.
    std::vector<Name> wanted { { "Sub Woofer", (float) blue - 10.0f, true }, { "Woofer", (float) blue + 10.0f, false } };
    if (showGreen) wanted.push_back ({ "Middle", (float) green + 10.0f, false });
    if (showRed)   wanted.push_back ({ "Tweeter", (float) red + 10.0f, false });

    const auto rowInset = (20.0f - font.getHeight()) * 0.5f;
    std::vector<juce::Rectangle<float>> preferred;
    for (const auto& n : wanted)
    {
        const auto width = TextPlacement::lineWidth (font, n.text);
        preferred.push_back ({ n.endsThere ? n.x - width : n.x, rowInset, width, font.getHeight() });
    }

    std::vector<juce::Rectangle<float>> placed (wanted.size());
    // Names whose preferred box fits inside the area are placed first, so a name pushed in from an
    // edge cannot take a spot that a fitting name wanted.
    for (const bool insideFirst : { true, false })
    {
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            if (area.contains (preferred[i]) != insideFirst)
                continue;

            placed[i] = TextPlacement::placeClear (preferred[i], area, taken, Direction::down);
            taken.push_back (placed[i]);
        }
    }

    for (size_t i = 0; i < wanted.size(); ++i)
        result.names.push_back ({ wanted[i].text, placed[i].expanded (0.0f, rowInset) });

    return result;
}

std::optional<int> pathIndexFor (Rule rule, int header) noexcept
{
    // Maps header 1..5 to indices 0..4 and header 11 or 12 to 5 or 6. A header that does not match
    // its rule gives no index.
    if (rule == Rule::level && header >= 1 && header <= 5)
        return header - 1;
    if (rule == Rule::leftRight && (header == 11 || header == 12))
        return header - 11 + 5;
    return std::nullopt;
}

double levelDb (float value, Rule rule) noexcept
{
    // Under the level rule, a value of 0 gives minus infinity dB, and callers drop it with
    // isfinite.
    if (rule == Rule::level)
        return 20.0 * std::log10 (std::abs ((double) value)) + levelFileOffsetDb;

    return ((double) value + leftRightOffset) / pixelsPerDb;
}

double heightOfLevel (double db, Rule rule, int H) noexcept
{
    // Moves y up by pixelsPerDb for each dB, with the file offset taken back out, so a level
    // file's magnitude lands H − 400 − pixelsPerDb × 20·log10|value| pixels down.
    if (rule == Rule::level)
        return H - 400.0 - pixelsPerDb * (db - levelFileOffsetDb);

    return leftRightOffset - 55.0 - pixelsPerDb * db;
}

juce::Path buildSpectrumCurve (const std::vector<float>& v, Rule rule, int W, int H)
{
    juce::Path curve;
    if ((int) v.size() < 2 * numPoints)
        return curve;

    const auto left = x100 (W);
    const auto d = (float) (x10k (W) - left);
    bool started = false;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto value = v[(size_t) i];
        const auto frequency = (double) v[(size_t) (numPoints + i)];

        const auto x = (float) (left + std::log10 (frequency / 100.0) * 0.5 * d);
        auto y = (float) heightOfLevel (levelDb (value, rule), rule, H);

        // The first point is exempt from both limits. A later point at or right of rightLimit is
        // dropped rather than ending the loop. Since y grows downward, jmin keeps a point no lower
        // than the bottom line.
        if (i > 0)
        {
            if (! (x < rightLimit))
                continue;
            y = juce::jmin (y, bottomLimit);
        }

        // A frequency of 0 or a value of 0 has no logarithm; a file of
        // garbage must not put infinities into a path.
        if (! std::isfinite (x) || ! std::isfinite (y))
            continue;

        if (started)
            curve.lineTo (x, y);
        else
            curve.startNewSubPath (x, y);

        started = true;
    }

    return curve;
}

std::vector<FileToRead> filesToRead (int mode, bool fullReload)
{
    std::vector<FileToRead> files;

    // A full reload asks again for files the display mode has already read;
    // reading one twice in a row only gives the same curve again.
    const auto add = [&files] (FileToRead f)
    {
        if (std::find (files.begin(), files.end(), f) == files.end())
            files.push_back (f);
    };

    const auto levelsUpTo = [&add] (int last)
    {
        for (int n = 1; n <= juce::jmin (last, maxFileNumber); ++n)
            add ({ n, Rule::level });
    };

    // Mode 1..5 asks for level files 1 to mode. Mode 11 asks for file 11, and mode 12 for files 11
    // and 12.
    if (mode >= 1 && mode <= 5)
        levelsUpTo (mode);

    if (mode == 11 || mode == 12)
        for (int n = 11; n <= mode; ++n)
            add ({ n, Rule::leftRight });

    // On a full reload any mode of 1 or more adds level files 1 to mode, capped at 64, and both
    // left/right files are always added. For mode 3 the result is {1, 2, 3, 11, 12}; for mode 12
    // level files 1 to 12 are added as well.
    if (fullReload)
    {
        if (mode >= 1)
            levelsUpTo (mode);

        add ({ 11, Rule::leftRight });
        add ({ 12, Rule::leftRight });
    }

    return files;
}

Curves readCurves (const std::vector<FileToRead>& files, int W, int H)
{
    Curves curves;

    for (const auto& file : files)
    {
        const auto spectrum = CacheFiles::readSpectrum (CacheFiles::spectrumPath (file.number), 2 * numPoints);
        if (! spectrum)
            continue;

        // The slot comes from the file's header, not its number. A file whose header does not
        // match leaves its slot as it was, and a later file for the same slot overwrites an
        // earlier one.
        if (const auto index = pathIndexFor (file.rule, spectrum->k))
            curves[(size_t) *index] = buildSpectrumCurve (spectrum->values, file.rule, W, H);
    }

    return curves;
}

Curves readDrawableCurves (const std::vector<FileToRead>& files, const std::optional<std::vector<int>>& drawable,
                           int W, int H)
{
    // No list means every file may be drawn.
    if (! drawable)
        return readCurves (files, W, H);

    std::vector<FileToRead> toRead;
    std::vector<FileToRead> toEmpty;
    for (const auto& f : files)
        (std::find (drawable->begin(), drawable->end(), f.number) != drawable->end() ? toRead : toEmpty).push_back (f);

    auto curves = readCurves (toRead, W, H);

    // Files that are not drawable are never read, so their slot is taken from the file number and
    // cleared.
    for (const auto& f : toEmpty)
        if (const auto index = pathIndexFor (f.rule, f.number))
            curves[(size_t) *index] = juce::Path();

    return curves;
}

CrossoverCommands crossoverCommands (int configuration, int f1, int f2, int f3, int slope)
{
    CrossoverCommands c;

    // A configuration outside 1..9 gives no high-passes and leaves outputCode at its default.
    if (configuration < 1 || configuration > 9)
        return c;

    if (configuration == 1)
    {
        c.highPasses.push_back ({ 1, 1, 20, slope });
        c.outputCode = 0;
        return c;
    }

    // From configuration 2 upward, a first high-pass at f1 is always added, a second at f2 from 4,
    // and a third at f3 from 7.
    c.highPasses.push_back ({ 1, 1, f1, slope });
    if (configuration >= 4)
        c.highPasses.push_back ({ 3, 1, f2, slope });
    if (configuration >= 7)
        c.highPasses.push_back ({ 5, 1, f3, slope });

    // Indexed directly by configuration. Entries 0 and 1 are never reached here, because
    // configuration 1 returns earlier.
    static constexpr int codes[] = { 0, 0, 12, 4, 1, 13, 5, 3, 15, 7 };
    c.outputCode = codes[configuration];
    return c;
}

}
