/*
 * Converts between editor pixels and frequency or gain, and builds a smooth path through the
 * points. The path is flattened into segments for finding the curve point nearest a position. The
 * file also assembles the point messages and places the marker and readout labels clear of the
 * buttons. Markers and points use different frequency scales: markers run from 20 Hz at x = 15 to
 * 24 kHz at x = W - 10, while points put 20 Hz at x = 10 and span three decades over W - 40
 * pixels.
 */
#include "views/CurveMath.h"

#include "styles/TextPlacement.h"

#include <cmath>
#include <functional>
#include <map>

namespace CurveMath
{

namespace
{
    constexpr double log5Over1200 = 0.22699865596843405;   // log10 (5) / log10 (1200)
    constexpr double twoOver1200 = 0.649523311616411;      // 2 / log10 (1200)
    constexpr double log240 = 2.380211353302002;           // log10 (240)
}

double markerX100 (int W) noexcept
{
    // 100 Hz lies log10 (5) decades above 20 Hz on a scale of log10 (1200) decades over W - 25
    // pixels that starts at x = 15.
    return 15.0 + (W - 25) * log5Over1200;
}

double markerTwoDecades (int W) noexcept
{
    return (W - 25) * twoOver1200;
}

double markerFrequency (double x, int W) noexcept
{
    // This is the inverse of markerX: at x = markerX100 (W) the result is 10^2 = 100 Hz, and each
    // further markerTwoDecades pixels adds two decades.
    return std::pow (10.0, 2.0 + 2.0 * (x - markerX100 (W)) / markerTwoDecades (W));
}

double markerX (double frequency, int W) noexcept
{
    return markerX100 (W) + markerTwoDecades (W) * std::log10 (frequency / 100.0) * 0.5;
}

int marker24kX (int W) noexcept
{
    // markerX100 plus half of two decades times log10 (240) adds up to the full log10 (1200), so
    // the result is x = W - 10, truncated.
    return (int) (float) (markerX100 (W) + markerTwoDecades (W) * log240 * 0.5);
}

juce::String markerLabel (double x, int W)
{
    const auto f = markerFrequency (x, W);
    const auto k = f / 1000.0;

    // Example: 1234 Hz gives "1.2k" and 12345 Hz gives "12.35k"; exactly 10 kHz still gets one
    // decimal.
    if (k >= 1.0)
        return juce::String (k, k > 10.0 ? 2 : 1) + "k";

    const auto r = juce::roundToInt (f);
    // Between 100 and 500 Hz the label snaps to a multiple of 5: 237 Hz gives (239.5 / 5) rounded
    // to 48, which becomes "240".
    if (r >= 100 && r <= 500)
        return juce::String (juce::roundToInt ((f + 2.5) / 5.0) * 5);

    // Example: 57.3 Hz becomes 57.8 and rounds to "58".
    return juce::String (juce::roundToInt (f + 0.5));
}

float pointFrequency (float x, int W) noexcept
{
    // Example: x = 10 gives 20 Hz, and x = W - 30 gives 20 × 10^3 = 20 kHz.
    const auto exponent = 3.0f * (x - 10.0f) / (float) (W - 40);
    return 20.0f * std::pow (10.0f, exponent);
}

float gainZeroY (int H) noexcept
{
    return (float) ((H - 30) * 6.0 / 16.0);
}

float gainAt (float y, int H) noexcept
{
    // There are 16 pixels per decibel, with positive gains above the 0 dB line: with H = 350 the
    // line is at y = 120, so y = 88 gives 2 dB.
    return (gainZeroY (H) - y) / 16.0f;
}

int flatLineY (int H) noexcept
{
    return (int) ((H - 10) * 6.0 / 16.0 + 5.0);
}

int flatPointTop (int H) noexcept
{
    // This is six pixels above flatLineY, so a 12 × 12 point with this top has its centre on the
    // flat line.
    return (int) ((H - 10) * 6.0 / 16.0 + 5.0 - 6.0);
}

juce::String pointReadout (juce::Point<float> centre, int W, int H)
{
    const auto frequency = (int) pointFrequency (centre.x, W);
    const auto gain = (int) ((gainZeroY (H) - centre.y + 6.0f) / 16.0f + 0.5f);
    return juce::String (frequency) + "Hz" + "  " + juce::String (gain) + "dB";
}

juce::Path buildCurve (juce::Point<int> p1, const std::vector<juce::Point<int>>& centres, juce::Point<int> p2)
{
    // Keyed by x, the knots stay sorted; emplace keeps the first knot at any x, so a later point
    // at an x already present is left out of the path.
    std::map<float, float> knots;
    knots.emplace ((float) p1.x, (float) p1.y);
    for (const auto& c : centres)
        knots.emplace ((float) c.x, (float) c.y);
    knots.emplace ((float) p2.x, (float) p2.y);

    juce::Path curve;
    curve.startNewSubPath (p1.toFloat());

    for (auto it = knots.begin(), next = std::next (it); next != knots.end(); ++it, ++next)
    {
        const auto [x0, y0] = *it;
        const auto [x1, y1] = *next;
        // Both control points keep their own knot's y and sit 60% of the gap inward, so the curve
        // is level at every knot and never overshoots between two of them.
        const auto d = (x1 - x0) * 0.6f;
        curve.cubicTo (x0 + d, y0, x1 - d, y1, x1, y1);
    }

    return curve;
}

std::vector<juce::Line<float>> flatten (const juce::Path& curve)
{
    std::vector<juce::Line<float>> segments;
    juce::PathFlatteningIterator it (curve, juce::AffineTransform(), juce::Path::defaultToleranceForMeasurement);

    while (it.next())
        segments.emplace_back (it.x1, it.y1, it.x2, it.y2);

    return segments;
}

std::optional<NearestPoint> nearestOnCurve (const std::vector<juce::Line<float>>& segments, juce::Point<float> p)
{
    std::optional<NearestPoint> best;

    for (const auto& segment : segments)
    {
        juce::Point<float> onSegment;
        const auto distance = segment.getDistanceFromPoint (p, onSegment);

        // A strict comparison keeps the earlier segment on ties; with no segments the result stays
        // empty.
        if (! best || distance < best->distance)
            best = NearestPoint { distance, onSegment };
    }

    return best;
}

namespace
{
    PointMessage makeMessage (const CurveState& s, int flag, float first, float second,
                              const std::function<float (int)>& xValue, const std::function<float (int)>& yValue)
    {
        // Points past maxPointsSent are left out, taking them in the sorted order.
        const auto k = juce::jmin ((int) s.sortedCentres.size(), maxPointsSent);

        PointMessage m;
        // The values are laid out as follows: 1, then k x values, then 24000, then the y of p1,
        // then k y values, then the y of p2, which makes 2k + 4 values. For example, with k = 2,
        // index 3 holds 24000 and indices 4 to 7 hold the levels. The two outer x values are these
        // constants in both units.
        m.count = k + 2;
        m.first = first;
        m.second = second;
        m.flag = flag;

        auto& v = m.values;
        v[0] = 1.0f;
        for (int i = 0; i < k; ++i)
            v[(size_t) (1 + i)] = xValue (s.sortedCentres[(size_t) i].x);
        v[(size_t) (k + 1)] = 24000.0f;

        v[(size_t) (k + 2)] = yValue (s.p1.y);
        for (int i = 0; i < k; ++i)
            v[(size_t) (k + 3 + i)] = yValue (s.sortedCentres[(size_t) i].y);
        v[(size_t) (2 * k + 3)] = yValue (s.p2.y);

        return m;
    }
}

PointMessage makeDestPointsInPixels (const CurveState& s, int flag)
{
    const auto pixels = [] (int value) { return (float) value; };
    return makeMessage (s, flag, s.currentPos, s.currentPosH, pixels, pixels);
}

PointMessage makeDestPointsInUnits (const CurveState& s, int W, int H, int flag)
{
    return makeMessage (s, flag,
                        (float) markerFrequency (s.currentPos, W),
                        (float) markerFrequency (s.currentPosH, W),
                        [W] (int x) { return pointFrequency ((float) x, W); },
                        [H] (int y) { return gainAt ((float) y, H); });
}

PointMessage makeFlatDestPointsInUnits (const CurveState& s, int W, int H, int flag)
{
    auto m = makeDestPointsInUnits (s, W, H, flag);
    const auto k = m.count - 2;

    // Only the levels at indices k + 2 to 2k + 3 are zeroed; frequencies and markers stay as in
    // the unit message.
    for (int i = k + 2; i <= 2 * k + 3; ++i)
        m.values[(size_t) i] = 0.0f;

    return m;
}


//==============================================================================
namespace
{
    constexpr float labelPadding = 2.0f;   // room beside a label's text in its grey box

    juce::Rectangle<float> editorArea (int W, int H)
    {
        return { 0.0f, 0.0f, (float) W, (float) H };
    }
}

juce::Rectangle<float> fromLabelBox (float currentPos, float textWidth, int W, int H,
                                     const std::vector<juce::Rectangle<float>>& buttons)
{
    // Boxes are at least 100 wide. The from label starts 10 pixels right of its marker near the
    // bottom and moves up past the buttons.
    const auto width = juce::jmax (100.0f, textWidth + labelPadding);
    return TextPlacement::placeClear ({ currentPos + 10.0f, (float) H - 25.0f, width, 20.0f }, editorArea (W, H), buttons,
                                      TextPlacement::Direction::up);
}

juce::Rectangle<float> toLabelBox (float currentPosH, float textWidth, int W, int H,
                                   const std::vector<juce::Rectangle<float>>& buttons)
{
    const auto width = juce::jmax (100.0f, textWidth + labelPadding);
    // The to label ends 10 pixels left of its marker at the top and moves down past the buttons.
    return TextPlacement::placeClear ({ currentPosH - 10.0f - width, 5.0f, width, 20.0f }, editorArea (W, H), buttons,
                                      TextPlacement::Direction::down);
}

juce::Rectangle<float> readoutBox (juce::Point<int> centre, float textWidth, int W, int H,
                                   const std::vector<juce::Rectangle<float>>& taken)
{
    const auto width = juce::jmax (100.0f, textWidth);
    // The box is centred above the point, 20 high, with its corner truncated to whole pixels.
    auto box = juce::Rectangle<float> ((float) (int) ((float) centre.x - width * 0.5f), (float) (int) ((float) centre.y - 20.0f), width, 20.0f);

    if (box.getY() < 0.0f)
        box.setY (0.0f);

    // Up past what is in the way, or down where there is no room above.
    const auto up = TextPlacement::placeClear (box, editorArea (W, H), taken, TextPlacement::Direction::up);
    // A negative y means that moving up would push the box off the top.
    if (up.getY() >= 0.0f)
        return up;

    return TextPlacement::placeClear (box, editorArea (W, H), taken, TextPlacement::Direction::down);
}
}
