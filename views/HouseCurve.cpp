#include "views/HouseCurve.h"

#include "link/UserAlerts.h"
#include "views/CurveComponent.h"
#include "views/CurveMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace HouseCurve
{

namespace
{
    // House curves are a few hundred lines; a bigger file is not one.
    constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    constexpr int maxProblemsShown = 8;

    // Smaller than this the editor's scales have no room (it is 698 x 297).
    constexpr int minEditorWidth = 100, minEditorHeight = 60;

    // Where the editor's markers start: the lowest frequency it offers.
    constexpr float lowestMarker = 13.0f;

    // The greedy fit stops a little inside the tolerance, leaving room for
    // the whole-pixel positions of the points.
    constexpr double fitTarget = tolerance - 0.05;

    // The two points of the editor's flat curve; every fit starts from them.
    constexpr int defaultPointsX[] = { 300, 500 };

    constexpr int pointLeftmostX = 15;      // further left a point is deleted
    constexpr int pointMarginY = 5;         // how close to an edge an end point may be dragged

    std::optional<double> toNumber (juce::String token)
    {
        if (token.startsWithChar ('+'))
            token = token.substring (1);

        const auto utf8 = token.toStdString();
        double value = 0;
        const auto* end = utf8.data() + utf8.size();
        const auto [ptr, ec] = std::from_chars (utf8.data(), end, value);

        if (ec != std::errc() || ptr != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    juce::StringArray tokensOf (const juce::String& line)
    {
        juce::StringArray tokens;
        tokens.addTokens (line, " \t,;", {});
        tokens.removeEmptyStrings();
        return tokens;
    }

    juce::String quoted (const juce::String& line)
    {
        constexpr int maxShown = 40;
        const auto shown = line.length() > maxShown ? line.substring (0, maxShown) + "..." : line;
        return "\"" + shown + "\"";
    }

    // Level of the samples at f, linear in log frequency, the end levels
    // held beyond the ends. The samples are sorted and of distinct frequency.
    double levelAt (const std::vector<Sample>& s, double f)
    {
        if (f <= s.front().frequency)
            return s.front().level;
        if (f >= s.back().frequency)
            return s.back().level;

        const auto next = std::upper_bound (s.begin(), s.end(), f,
                                            [] (double v, const Sample& a) { return v < a.frequency; });
        const auto& b = *next;
        const auto& a = *std::prev (next);
        const auto t = std::log (f / a.frequency) / std::log (b.frequency / a.frequency);
        return a.level + t * (b.level - a.level);
    }

    double frequencyOfX (double x, int W) noexcept
    {
        return 20.0 * std::pow (10.0, 3.0 * (x - 10.0) / (W - 40));
    }

    double gainOfY (double y, int H) noexcept
    {
        return ((double) CurveMath::gainZeroY (H) - y) / 16.0;
    }

    int yOfGain (double gain, int H) noexcept
    {
        return juce::jlimit (pointMarginY, H - pointMarginY,
                             juce::roundToInt ((double) CurveMath::gainZeroY (H) - 16.0 * gain));
    }

    // The knots of the curve as the editor takes them: by x, the first of
    // equal x only.
    std::map<int, int> knotsOf (const Fitted& f)
    {
        std::map<int, int> knots;
        knots.emplace (f.p1.x, f.p1.y);
        for (const auto& c : f.centres)
            knots.emplace (c.x, c.y);
        knots.emplace (f.p2.x, f.p2.y);
        return knots;
    }

    // y of one cubic piece at x: control points (x0 + d, y0), (x1 - d, y1)
    // with d = 0.6 (x1 - x0). x grows with t, so t is found by bisection.
    double pieceY (double x0, double y0, double x1, double y1, double x)
    {
        const auto dx = x1 - x0;
        const auto xAt = [] (double t)
        {
            const auto u = 1.0 - t;
            return 3.0 * u * u * t * 0.6 + 3.0 * u * t * t * 0.4 + t * t * t;
        };

        const auto wanted = (x - x0) / dx;
        double lo = 0, hi = 1;
        for (int i = 0; i < 50; ++i)
        {
            const auto mid = 0.5 * (lo + hi);
            (xAt (mid) < wanted ? lo : hi) = mid;
        }

        const auto t = 0.5 * (lo + hi);
        return y0 + (y1 - y0) * (3.0 * (1.0 - t) * t * t + t * t * t);
    }

    double curveYAt (const std::map<int, int>& knots, double x)
    {
        auto next = knots.upper_bound ((int) std::floor (x));
        if (next == knots.begin())
            return knots.begin()->second;
        if (next == knots.end())
            return std::prev (next)->second;

        const auto prev = std::prev (next);
        return pieceY (prev->first, prev->second, next->first, next->second, x);
    }

    struct Check
    {
        double x = 0;
        double level = 0;
    };
}

//==============================================================================
Parsed parse (const juce::String& text)
{
    Parsed parsed;
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        const auto lineNumber = juce::String (i + 1);

        if (line.isEmpty() || line.startsWithChar ('*') || line.startsWithChar ('#') || line.startsWithChar (';'))
            continue;

        const auto tokens = tokensOf (line);
        const auto frequency = tokens.size() >= 2 ? toNumber (tokens[0]) : std::nullopt;
        const auto level = tokens.size() >= 2 ? toNumber (tokens[1]) : std::nullopt;

        if (! frequency || ! level)
        {
            parsed.problems.add ("Line " + lineNumber + " cannot be read as a frequency and a level: " + quoted (line));
            continue;
        }

        if (*frequency <= 0.0)
        {
            parsed.problems.add ("Line " + lineNumber + " has a frequency that is not above 0 Hz: " + quoted (line));
            continue;
        }

        parsed.samples.push_back ({ *frequency, *level });
    }

    return parsed;
}

double pointX (double frequency, int W) noexcept
{
    return 10.0 + (W - 40) * std::log10 (frequency / 20.0) / 3.0;
}

juce::Range<double> gainRange (int H) noexcept
{
    return { gainOfY (H - pointMarginY, H), gainOfY (pointMarginY, H) };
}

double curveGainAt (const Fitted& f, double x, int H)
{
    return gainOfY (curveYAt (knotsOf (f), x), H);
}

std::optional<Fitted> fit (std::vector<Sample> samples, int W, int H)
{
    if (W < minEditorWidth || H < minEditorHeight)
        return std::nullopt;

    std::stable_sort (samples.begin(), samples.end(),
                      [] (const Sample& a, const Sample& b) { return a.frequency < b.frequency; });

    // Of samples at the same frequency the last one in the file counts.
    std::vector<Sample> distinct;
    for (const auto& s : samples)
    {
        if (! distinct.empty() && distinct.back().frequency == s.frequency)
            distinct.back() = s;
        else
            distinct.push_back (s);
    }

    if (distinct.size() < 2)
        return std::nullopt;

    Fitted fitted;
    const auto range = gainRange (H);
    for (auto& s : distinct)
    {
        if (! range.contains (s.level) && s.level != range.getEnd())
        {
            ++fitted.clampedLevels;
            s.level = range.clipValue (s.level);
        }
    }

    const auto lowest = CurveMath::markerFrequency (lowestMarker, W);
    const auto highest = CurveMath::markerFrequency (CurveMath::marker24kX (W), W);
    const auto fMin = juce::jmax (lowest, distinct.front().frequency);
    const auto fMax = juce::jmin (highest, distinct.back().frequency);

    if (! (fMin < fMax))
        return std::nullopt;

    fitted.from = (float) (int) juce::jmax ((double) lowestMarker, CurveMath::markerX (fMin, W));
    fitted.to = (float) (int) juce::jmin ((double) CurveMath::marker24kX (W), CurveMath::markerX (fMax, W));
    if (fMin <= lowest)
        fitted.from = lowestMarker;
    if (fMax >= highest)
        fitted.to = (float) CurveMath::marker24kX (W);

    // The markers keep the distance that dragging them keeps.
    constexpr float markerGap = 5.0f;
    fitted.to = juce::jmin ((float) CurveMath::marker24kX (W), juce::jmax (fitted.to, fitted.from + markerGap));
    fitted.from = juce::jmin (fitted.from, fitted.to - markerGap);

    // Where the curve is checked: the file's own frequencies in range, and
    // every pixel between them (the file's straight pieces count as well).
    std::vector<Check> checks;
    const auto addCheck = [&] (double f) { checks.push_back ({ pointX (f, W), levelAt (distinct, f) }); };

    // A file far finer than the editor's pixels is checked at the pixels
    // alone: its own samples would only repeat them, at great cost.
    constexpr size_t maxSampleChecks = 4000;

    addCheck (fMin);
    if (distinct.size() <= maxSampleChecks)
        for (const auto& s : distinct)
            if (s.frequency > fMin && s.frequency < fMax)
                addCheck (s.frequency);
    addCheck (fMax);

    for (auto x = (int) std::ceil (pointX (fMin, W)); x <= (int) std::floor (pointX (fMax, W)); ++x)
        checks.push_back ({ (double) x, levelAt (distinct, frequencyOfX (x, W)) });

    const auto targetY = [&] (int x) { return yOfGain (levelAt (distinct, frequencyOfX (x, W)), H); };

    fitted.p1 = { 5, targetY (5) };
    fitted.p2 = { W - 10, targetY (W - 10) };
    for (const auto x : defaultPointsX)
        fitted.centres.push_back ({ x, targetY (x) });

    std::vector<std::pair<double, double>> errors;   // (error, x)
    for (;;)
    {
        const auto knots = knotsOf (fitted);
        errors.clear();

        for (const auto& c : checks)
            errors.push_back ({ std::abs (gainOfY (curveYAt (knots, c.x), H) - c.level), c.x });

        std::sort (errors.begin(), errors.end(), std::greater<>());
        fitted.worstDeviation = errors.empty() ? 0.0 : errors.front().first;

        if (fitted.worstDeviation <= fitTarget || (int) fitted.centres.size() >= maxPoints)
            break;

        // The worst place that does not already carry a knot gets one.
        std::optional<int> insertAt;
        for (const auto& [error, x] : errors)
        {
            if (error <= fitTarget)
                break;

            const auto px = juce::roundToInt (x);
            if (px >= pointLeftmostX && px < W - 10 && knots.count (px) == 0)
            {
                insertAt = px;
                break;
            }
        }

        if (! insertAt)
            break;

        const auto where = std::lower_bound (fitted.centres.begin(), fitted.centres.end(), *insertAt,
                                             [] (const juce::Point<int>& p, int x) { return p.x < x; });
        fitted.centres.insert (where, { *insertAt, targetY (*insertAt) });
    }

    // What the user is told is measured where the file has values.
    const auto knots = knotsOf (fitted);
    fitted.worstDeviation = 0;
    for (const auto& c : checks)
        fitted.worstDeviation = juce::jmax (fitted.worstDeviation, std::abs (gainOfY (curveYAt (knots, c.x), H) - c.level));

    return fitted;
}

void apply (CurveComponent& editor, const Fitted& fitted)
{
    {
        const juce::ScopedLock sl (editor.getPointLock());
        editor.removeAllPoints();

        for (const auto& c : fitted.centres)
            editor.addPoint ({ c.x - 6, c.y - 6 });
    }

    editor.setP1Level (fitted.p1.y);
    editor.setP2Level (fitted.p2.y);
    CurveComponent::setCurrentPos (fitted.from);
    CurveComponent::setCurrentPosH (fitted.to);
    editor.repaint();
}

LoadResult load (CurveComponent& editor, const juce::File& file)
{
    LoadResult result;
    const auto name = file.getFileName();

    if (! file.existsAsFile())
    {
        result.message = "The file " + name + " does not exist: the target curve is unchanged.";
        return result;
    }

    if (file.getSize() > maxFileBytes)
    {
        result.message = "The file " + name + " is too large for a house curve: the target curve is unchanged.";
        return result;
    }

    const auto W = editor.getWidth(), H = editor.getHeight();
    if (W < minEditorWidth || H < minEditorHeight)
    {
        result.message = "The target curve editor is not shown: the target curve is unchanged.";
        return result;
    }

    const auto parsed = parse (file.loadFileAsString());
    const auto fitted = fit (parsed.samples, W, H);

    juce::StringArray lines;

    if (! fitted)
    {
        lines.add ("The file " + name + " gives fewer than two points between 20 Hz and 24 kHz: the target curve is unchanged.");
    }
    else
    {
        apply (editor, *fitted);
        result.changed = true;

        if (fitted->clampedLevels > 0)
        {
            const auto range = gainRange (H);
            lines.add (juce::String (fitted->clampedLevels) + (fitted->clampedLevels == 1 ? " level lies" : " levels lie")
                       + " outside the editor's range of " + juce::String (range.getStart(), 1) + " dB to +"
                       + juce::String (range.getEnd(), 1) + " dB and " + (fitted->clampedLevels == 1 ? "was" : "were")
                       + " limited to it.");
        }

        if (fitted->worstDeviation > tolerance)
            lines.add ("With " + juce::String ((int) fitted->centres.size()) + " points the curve departs from the file by up to "
                       + juce::String (fitted->worstDeviation, 1) + " dB.");

        if (! lines.isEmpty() || ! parsed.problems.isEmpty())
            lines.add ("Nothing is sent until APPLY CURVE DESIGN.");
    }

    for (int i = 0; i < juce::jmin (maxProblemsShown, parsed.problems.size()); ++i)
        lines.add (parsed.problems[i]);

    if (parsed.problems.size() > maxProblemsShown)
        lines.add ("... and " + juce::String (parsed.problems.size() - maxProblemsShown) + " more lines that cannot be read.");

    result.message = lines.joinIntoString ("\n");
    return result;
}


void chooseAndLoad (CurveComponent& editor)
{
    const juce::Component::SafePointer<CurveComponent> safeEditor (&editor);
    juce::FileChooser chooser ("Load House Curve",
                               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                               "*.txt;*.csv;*.frd;*.cal;*");

    if (! chooser.browseForFileToOpen() || safeEditor == nullptr)
        return;

    const auto result = load (*safeEditor, chooser.getResult());
    if (result.message.isNotEmpty())
        UserAlerts::show (result.changed ? UserAlerts::Icon::info : UserAlerts::Icon::warning,
                          "Load House Curve", result.message);
}

}
