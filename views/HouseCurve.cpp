#include "views/HouseCurve.h"

#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "views/CurveComponent.h"
#include "views/CurveMath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace HouseCurve
{

namespace
{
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

    constexpr std::string_view blanks = " \t";

    std::string_view trimmed (std::string_view s)
    {
        const auto first = s.find_first_not_of (blanks);
        if (first == std::string_view::npos)
            return {};
        return s.substr (first, s.find_last_not_of (blanks) - first + 1);
    }

    // The first two fields of a line (the frequency and the level); further
    // columns are never read, so they are not kept.
    struct Fields
    {
        std::array<std::string_view, 2> at;
        size_t count = 0;

        size_t size() const noexcept                          { return count; }
        const std::string_view& operator[] (size_t i) const   { return at[i]; }
        const std::string_view* begin() const noexcept        { return at.data(); }
        const std::string_view* end() const noexcept          { return at.data() + count; }
    };

    Fields fieldsOf (std::string_view line, std::string_view separators)
    {
        Fields fields;
        size_t start = 0;
        while (start <= line.size() && fields.count < 2)
        {
            const auto end = std::min (line.find_first_of (separators, start), line.size());
            if (const auto field = trimmed (line.substr (start, end - start)); ! field.empty())
                fields.at[fields.count++] = field;
            start = end + 1;
        }
        return fields;
    }

    // The whole token as a number, with decimalMark as its decimal mark.
    std::optional<double> toNumber (std::string_view token, char decimalMark)
    {
        if (! token.empty() && token.front() == '+')
            token.remove_prefix (1);

        constexpr size_t longest = 64;
        const char otherMark = decimalMark == '.' ? ',' : '.';
        if (token.empty() || token.size() > longest || token.find (otherMark) != std::string_view::npos)
            return std::nullopt;

        char text[longest];
        std::copy (token.begin(), token.end(), text);
        std::replace (text, text + token.size(), decimalMark, '.');

        double value = 0;
        const auto* end = text + token.size();
        const auto [ptr, ec] = std::from_chars (text, end, value);

        if (ec != std::errc() || ptr != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    // "Hz" of "100Hz": letters after a number.
    std::string_view unitAfterNumber (std::string_view token)
    {
        double value = 0;
        const auto [ptr, ec] = std::from_chars (token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || ptr == token.data() + token.size())
            return {};

        const auto rest = token.substr ((size_t) (ptr - token.data()));
        const auto letters = std::all_of (rest.begin(), rest.end(),
                                          [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
        return letters ? rest : std::string_view();
    }

    // The mark of a number written like a thousands group ("1.000",
    // "-20,000": one to three digits, the first not 0, the mark, three
    // digits), or 0.
    char groupMarkOf (std::string_view token)
    {
        if (! token.empty() && (token.front() == '+' || token.front() == '-'))
            token.remove_prefix (1);

        const auto mark = token.find_first_of (".,");
        const auto digits = [] (std::string_view s) { return std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; }); };

        if (mark == std::string_view::npos || mark < 1 || mark > 3 || token.size() != mark + 4 || token.front() == '0'
            || ! digits (token.substr (0, mark)) || ! digits (token.substr (mark + 1)))
            return 0;

        return token[mark];
    }

    // The same number without its thousands separator.
    std::string withoutGroupMark (std::string_view token, char mark)
    {
        std::string s (token);
        s.erase (std::remove (s.begin(), s.end(), mark), s.end());
        return s;
    }

    // What the numbers of a file show of its decimal mark: a number with one
    // '.' or ',' that cannot be a thousands group ("-6,5", "1000.000",
    // "0.500") shows that mark to be the decimal one.
    struct Marks
    {
        bool point = false, comma = false;

        // The decimal mark the file settles, or 0 when it shows neither or both.
        char settled() const noexcept { return point == comma ? 0 : (point ? '.' : ','); }
    };

    void noteMarks (Marks& marks, std::string_view token)
    {
        const auto points = std::count (token.begin(), token.end(), '.');
        const auto commas = std::count (token.begin(), token.end(), ',');
        if (points + commas != 1 || groupMarkOf (token) != 0)
            return;

        const char mark = points == 1 ? '.' : ',';
        if (toNumber (token, mark))
            (mark == '.' ? marks.point : marks.comma) = true;
    }

    struct Pair
    {
        double frequency = 0, level = 0;
        bool operator== (const Pair& o) const noexcept { return frequency == o.frequency && level == o.level; }
        bool operator!= (const Pair& o) const noexcept { return ! operator== (o); }
    };

    std::optional<Pair> pairOf (const Fields& fields, char decimalMark)
    {
        if (fields.size() < 2)
            return std::nullopt;

        const auto frequency = toNumber (fields[0], decimalMark);
        const auto level = toNumber (fields[1], decimalMark);
        if (! frequency || ! level)
            return std::nullopt;

        return Pair { *frequency, *level };
    }

    juce::String textOf (std::string_view s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    juce::String quoted (std::string_view line)
    {
        // Cut at a whole character: a long line is shown by its beginning.
        constexpr size_t maxShown = 40;
        auto shown = line.substr (0, maxShown);
        if (line.size() > maxShown)
            while (! shown.empty() && (((unsigned char) line[shown.size()]) & 0xC0) == 0x80)
                shown.remove_suffix (1);

        return "\"" + textOf (shown) + (line.size() > shown.size() ? "..." : "") + "\"";
    }

    juce::String numberText (double v)
    {
        return juce::String (v, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    enum class LineKind { sample, skipped, unreadable, ambiguous };

    struct LineResult
    {
        LineKind kind = LineKind::skipped;
        Pair pair;
        juce::String problem;   // without the "Line N " that begins it
    };

    juce::String unreadable (const Fields& fields, std::string_view line)
    {
        for (size_t i = 0; i < std::min<size_t> (2, fields.size()); ++i)
            if (const auto unit = unitAfterNumber (fields[i]); ! unit.empty())
                return "cannot be read: " + quoted (fields[i]) + " has \"" + textOf (unit)
                       + "\" after its number; write plain numbers, the frequency in Hz and the level in dB: " + quoted (line);

        return "cannot be read as a frequency and a level: " + quoted (line);
    }

    bool skippedLine (std::string_view line)
    {
        return line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';';
    }

    // The first two fields as the line's form separates them (";" or tabs,
    // else blanks and commas), and whether they hold both marks.
    struct LineFields
    {
        Fields fields;
        bool spreadsheet = false, commas = false, points = false;
    };

    LineFields lineFieldsOf (std::string_view line)
    {
        LineFields f;
        f.spreadsheet = line.find_first_of (";\t") != std::string_view::npos;
        f.fields = fieldsOf (line, f.spreadsheet ? ";\t" : " ,");
        for (const auto& field : f.fields)
        {
            f.commas = f.commas || field.find (',') != std::string_view::npos;
            f.points = f.points || field.find ('.') != std::string_view::npos;
        }
        return f;
    }

    // A number that reads as a thousands group is read with the decimal mark
    // the file settles; where the file settles the other mark, it is a
    // thousands group; where it settles neither, the line can be read two
    // ways. Empty when the fields hold no such number.
    struct GroupReading
    {
        bool any = false;
        std::optional<Pair> asThousands;
    };

    GroupReading groupReadingOf (const Fields& fields, char decimalMark)
    {
        GroupReading reading;
        for (const auto& field : fields)
            reading.any = reading.any || groupMarkOf (field) == decimalMark;

        if (reading.any)
        {
            std::string whole[2];
            Fields wholeFields;
            for (const auto& field : fields)
            {
                whole[wholeFields.count] = groupMarkOf (field) == decimalMark ? withoutGroupMark (field, decimalMark) : std::string (field);
                wholeFields.at[wholeFields.count] = whole[wholeFields.count];
                ++wholeFields.count;
            }
            reading.asThousands = pairOf (wholeFields, decimalMark);
        }
        return reading;
    }

    // The fields the line's pair was read from.
    Fields pointReadFields (const LineFields& f, std::string_view line, char decimalMark)
    {
        return f.spreadsheet || decimalMark == '.' ? f.fields : fieldsOf (line, " ");
    }

    // `describe`: whether a line that cannot be read is told why (only so
    // many are kept).
    LineResult readLine (std::string_view raw, char settledMark, bool describe)
    {
        const auto line = trimmed (raw);
        if (skippedLine (line))
            return {};

        LineResult result;
        std::optional<Pair> pair;
        const auto f = lineFieldsOf (line);
        char decimalMark = '.';

        if (f.spreadsheet)
        {
            // Spreadsheet fields: a comma is a decimal mark.
            if (f.commas && f.points)
            {
                result.kind = LineKind::ambiguous;
                if (describe)
                    result.problem = "can be read two ways: its numbers have both \".\" and \",\" in them " + quoted (line)
                                     + ", so a point may be a decimal mark or a thousands separator; write every number with one "
                                       "decimal mark and no thousands separator.";
                return result;
            }

            decimalMark = f.commas ? ',' : '.';
            pair = pairOf (f.fields, decimalMark);
            if (! pair)
            {
                result.kind = LineKind::unreadable;
                if (describe)
                    result.problem = unreadable (f.fields, line);
                return result;
            }
        }
        else
        {
            const auto pointRead = pairOf (f.fields, '.');
            const auto commaRead = line.find (',') != std::string_view::npos ? pairOf (fieldsOf (line, " "), ',')
                                                                               : std::nullopt;

            if (pointRead && commaRead && *pointRead != *commaRead)
            {
                result.kind = LineKind::ambiguous;
                if (describe)
                    result.problem = "can be read two ways, as " + numberText (pointRead->frequency) + " Hz and "
                                     + numberText (pointRead->level) + " dB or as " + numberText (commaRead->frequency) + " Hz and "
                                     + numberText (commaRead->level) + " dB: " + quoted (line)
                                     + "; where commas are decimal marks, separate the numbers with \";\" or a tab.";
                return result;
            }

            pair = pointRead ? pointRead : commaRead;
            decimalMark = pointRead ? '.' : ',';
            if (! pair)
            {
                result.kind = LineKind::unreadable;
                if (describe)
                    result.problem = unreadable (f.fields, line);
                return result;
            }
        }

        // "1.000" is 1 Hz where the file writes decimal points, 1000 Hz
        // where it writes decimal commas, and either where it shows neither.
        if (const auto group = settledMark == decimalMark || line.find (decimalMark) == std::string_view::npos
                                   ? GroupReading() : groupReadingOf (pointReadFields (f, line, decimalMark), decimalMark);
            group.any)
        {
            if (settledMark != 0 && group.asThousands)
            {
                pair = group.asThousands;
            }
            else if (group.asThousands)
            {
                result.kind = LineKind::ambiguous;
                if (describe)
                    result.problem = "can be read two ways, as " + numberText (pair->frequency) + " Hz and "
                                     + numberText (pair->level) + " dB or as " + numberText (group.asThousands->frequency) + " Hz and "
                                     + numberText (group.asThousands->level) + " dB: " + quoted (line) + "; no other line shows whether "
                                     + (decimalMark == '.' ? "\".\"" : "\",\"")
                                     + " is a decimal mark or a thousands separator: write the numbers without thousands separators.";
                return result;
            }
        }

        if (pair->frequency <= 0.0)
        {
            result.kind = LineKind::unreadable;
            if (describe)
                result.problem = "has a frequency that is not above 0 Hz: " + quoted (line);
            return result;
        }

        result.kind = LineKind::sample;
        result.pair = *pair;
        return result;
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
namespace
{
    // Calls `use` with every line of the text, without its line end.
    template <typename Use>
    void forEachLine (std::string_view text, Use&& use)
    {
        size_t start = 0;
        while (start < text.size())
        {
            auto end = text.find_first_of ("\r\n", start);
            if (end == std::string_view::npos)
                end = text.size();

            use (text.substr (start, end - start));

            start = end + 1;
            if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
                ++start;
        }
    }
}

Parsed parseUtf8 (std::string_view text)
{
    // First what the file's numbers show of its decimal mark, and how many
    // lines may give a sample, then the lines.
    Marks marks;
    size_t candidates = 0;
    forEachLine (text, [&marks, &candidates] (std::string_view raw)
    {
        const auto line = trimmed (raw);
        if (skippedLine (line))
            return;
        ++candidates;
        if ((marks.point && marks.comma) || line.find_first_of (".,") == std::string_view::npos)
            return;
        if (const auto f = lineFieldsOf (line); ! (f.commas && f.points) && (f.commas ? ! marks.comma : ! marks.point))
            for (const auto& field : f.fields)
                noteMarks (marks, field);
    });

    Parsed parsed;
    parsed.pointLines = (juce::int64) candidates;
    if (parsed.pointLines > maxPointLines)
        return parsed;

    parsed.samples.reserve (candidates);
    int lineNumber = 0;

    forEachLine (text, [&] (std::string_view raw)
    {
        const auto result = readLine (raw, marks.settled(), parsed.problems.size() < maxProblemsKept);
        ++lineNumber;

        switch (result.kind)
        {
            case LineKind::skipped: break;
            case LineKind::sample:  parsed.samples.push_back ({ result.pair.frequency, result.pair.level }); break;
            case LineKind::ambiguous:
            case LineKind::unreadable:
                ++parsed.problemLines;
                if (result.kind == LineKind::ambiguous)
                    ++parsed.ambiguousLines;
                if (parsed.problems.size() < maxProblemsKept)
                    parsed.problems.add ("Line " + juce::String (lineNumber) + " " + result.problem);
                break;
        }
    });

    return parsed;
}

Parsed parse (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return parseUtf8 (utf8);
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
    size_t kept = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (kept > 0 && samples[kept - 1].frequency == samples[i].frequency)
            samples[kept - 1] = samples[i];
        else
            samples[kept++] = samples[i];
    }
    samples.resize (kept);
    auto& distinct = samples;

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
    unitValues.noteFromUser ({ UserControl::curveShape });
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

namespace
{
    void addProblems (juce::StringArray& lines, const Parsed& parsed)
    {
        for (int i = 0; i < juce::jmin (maxProblemsShown, parsed.problems.size()); ++i)
            lines.add (parsed.problems[i]);

        if (parsed.problemLines > maxProblemsShown)
            lines.add ("... and " + juce::String (parsed.problemLines - maxProblemsShown) + " more lines that cannot be read.");
    }

    // The text as UTF-8: files with a byte order mark of UTF-16 are
    // converted, a UTF-8 one is left out.
    std::optional<Parsed> readFile (const juce::File& file)
    {
        // Read no further than the bound, should the file grow meanwhile.
        juce::FileInputStream in (file);
        juce::MemoryBlock data;
        if (! in.openedOk() || (juce::int64) in.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxFileBytes + 1) > maxFileBytes)
            return std::nullopt;

        const auto* bytes = static_cast<const unsigned char*> (data.getData());
        const auto size = data.getSize();

        if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
            return parse (juce::String::createStringFromData (data.getData(), (int) size));

        const size_t skip = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        return parseUtf8 (std::string_view (reinterpret_cast<const char*> (bytes) + skip, size - skip));
    }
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
        result.message = "The file " + name + " is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB: the target curve is unchanged.";
        return result;
    }

    const auto W = editor.getWidth(), H = editor.getHeight();
    if (W < minEditorWidth || H < minEditorHeight)
    {
        result.message = "The target curve editor is not shown: the target curve is unchanged.";
        return result;
    }

    auto parsed = readFile (file);
    if (! parsed)
    {
        result.message = "The file " + name + " cannot be read: the target curve is unchanged.";
        return result;
    }

    juce::StringArray lines;

    if (parsed->pointLines > maxPointLines)
    {
        result.message = "The file " + name + " has " + juce::String (parsed->pointLines) + " lines of points; a house curve has at most "
                       + juce::String (maxPointLines) + ": the target curve is unchanged.";
        return result;
    }

    if (parsed->ambiguousLines > 0)
    {
        lines.add ("The file " + name + " has " + juce::String (parsed->ambiguousLines)
                   + (parsed->ambiguousLines == 1 ? " line" : " lines")
                   + " that can be read two ways: the target curve is unchanged.");
        addProblems (lines, *parsed);
        result.message = lines.joinIntoString ("\n");
        return result;
    }

    const auto fitted = fit (std::move (parsed->samples), W, H);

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

        if (! lines.isEmpty() || parsed->problemLines > 0)
            lines.add ("Nothing is sent until APPLY CURVE DESIGN.");
    }

    addProblems (lines, *parsed);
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
