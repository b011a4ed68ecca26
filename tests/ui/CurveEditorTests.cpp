/*
 * Tests the pixel-to-unit scales, the curve geometry and the two dest-point messages in CurveMath,
 * then drive a headless CurveComponent with synthetic mouse events. The math tests are table
 * driven: each row pairs a computed value with the expected number and a tolerance, and the
 * expected numbers are worked out in the comments. The editor tests share one fixture that sizes
 * and paints the component before each test. Several editor tests rely on the state that
 * CurveComponent keeps in static members, such as the markers and the readout point, and on
 * deletions that only run once the message loop is pumped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "views/CurveComponent.h"
#include "views/CurveMath.h"

#include <cmath>

using juce::Point;

namespace
{
    // Every expected number below is worked out for this size, so changing W or H changes all of
    // them.
    constexpr int W = 698, H = 297;   // the editor in the fixed window

    //==========================================================================
    struct ScaleCase
    {
        // Label streamed with a failing check, so a failure names the row of the table.
        const char* what;
        double actual;
        double expected;
        // Largest allowed distance; 0.0 rows demand an exact result, which works because their
        // values are exact binary fractions such as -0.7421875.
        double tolerance;
    };

    // Marker x follows 20 * 1200^((x - 15) / 673): x = 15 gives 20 Hz and x = 688 gives 24 kHz.
    // Point frequency follows 20 * 10^(3 (x - 10) / 658): x = 10 gives 20 Hz and x = 668 gives 20
    // kHz. Gain is (100.125 - y) / 16 dB. For example, y = 112 gives -11.875 / 16 = -0.7421875,
    // and y = 84.125 gives 16 / 16 = 1 dB.
    TEST (CurveMath, ScalesOfTheStandardEditor)
    {
        using namespace CurveMath;
        // The flat line at y 112 minus 6 gives the flat point top of 106, because a point is a 12
        // px square placed by its top-left corner.
        const ScaleCase cases[] = {
            { "marker x of 100 Hz", markerX100 (W), 167.77, 0.01 },
            { "marker x of 1 kHz", markerX (1000.0, W), 386.3, 0.05 },
            { "marker x of 20 kHz", markerX (20000.0, W), 670.7, 0.05 },
            { "marker x of 20 Hz", markerX (20.0, W), 15.0, 1e-9 },
            { "marker frequency at 13", markerFrequency (13.0, W), 19.58, 0.005 },
            { "marker frequency at 688", markerFrequency (688.0, W), 24000.0, 1e-6 },
            { "furthest marker x", (double) marker24kX (W), 688.0, 0.0 },
            { "point frequency at 10", pointFrequency (10.0f, W), 20.0, 1e-4 },
            { "point frequency at 668", pointFrequency (668.0f, W), 20000.0, 0.5 },
            { "point frequency at 163.3", pointFrequency (163.3f, W), 100.0, 0.1 },
            { "point frequency at 382.6", pointFrequency (382.6f, W), 1000.0, 1.0 },
            { "0 dB line", gainZeroY (H), 100.125, 0.0 },
            { "gain of the flat line", gainAt (112.0f, H), -0.7421875, 0.0 },
            { "gain at the top", gainAt (0.0f, H), 6.2578125, 0.0 },
            { "gain at 16 px above 0 dB", gainAt (84.125f, H), 1.0, 0.0 },
            { "flat line", (double) flatLineY (H), 112.0, 0.0 },
            { "flat point top", (double) flatPointTop (H), 106.0, 0.0 },
        };

        // EXPECT_NEAR rather than ASSERT, so every row is checked even after one fails.
        for (const auto& c : cases)
            EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.what;
    }

    // Labels below 1 kHz are whole hertz rounded as f + 0.5. The kHz labels use one decimal in
    // these cases (1.5k, 9.8k) but two at 12.36 kHz and at the far end (24.00k).
    TEST (CurveMath, MarkerLabels)
    {
        using CurveMath::markerLabel;
        using CurveMath::markerX;

        EXPECT_EQ (markerLabel (13.0, W), "20");                    // 19.58 Hz
        // 250.3 Hz is labelled 255, not 250, so the label is not simply the rounded frequency in
        // this range.
        EXPECT_EQ (markerLabel (markerX (250.3, W), W), "255");     // multiples of 5 from 100 to 500 Hz
        EXPECT_EQ (markerLabel (markerX (98.7, W), W), "99");       // f + 0.5 rounded
        EXPECT_EQ (markerLabel (markerX (612.2, W), W), "613");
        EXPECT_EQ (markerLabel (markerX (1500.0, W), W), "1.5k");
        EXPECT_EQ (markerLabel (markerX (9800.0, W), W), "9.8k");
        EXPECT_EQ (markerLabel (688.0, W), "24.00k");
        EXPECT_EQ (markerLabel (markerX (12360.0, W), W), "12.36k");
    }

    // The readout is "<Hz>Hz  <dB>dB" with two spaces between the parts. At (383, 60), 20 * 10^(3
    // * 373 / 658) is about 1003 Hz and (100.125 - 60) / 16 is about 2.5 dB, shown as 3.
    TEST (CurveMath, PointReadout)
    {
        EXPECT_EQ (CurveMath::pointReadout ({ 383.0f, 60.0f }, W, H), "1003Hz  3dB");
        // y = 112 is -0.74 dB, shown as "0dB". Only the ending is checked, so the hertz part of x
        // = 300 is left open.
        EXPECT_THAT (CurveMath::pointReadout ({ 300.0f, 112.0f }, W, H).toStdString(), ::testing::EndsWith ("  0dB"));
        EXPECT_EQ (CurveMath::pointReadout ({ 10.0f, 290.0f }, W, H), "20Hz  -10dB");
    }

    //==========================================================================
    struct Cubic
    {
        // One cubicTo element of a juce::Path: both control points and the end point; its start is
        // the previous element's end.
        Point<float> c1, c2, end;
    };

    // Splits a path into its first move-to, returned through start, and its cubics in order. Any
    // line, quadratic or close element fails the test, so the curve must be built only from cubic
    // segments.
    std::vector<Cubic> cubicsOf (const juce::Path& path, Point<float>& start)
    {
        std::vector<Cubic> result;
        juce::Path::Iterator it (path);
        while (it.next())
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                start = { it.x1, it.y1 };
            else if (it.elementType == juce::Path::Iterator::cubicTo)
                result.push_back ({ { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } });
            else
                ADD_FAILURE() << "unexpected path element";
        }
        return result;
    }

    // Points count as equal within a distance of 1e-3, enough to absorb float rounding in the
    // control-point arithmetic.
    MATCHER_P (IsNear, expected, "")
    {
        return arg.getDistanceFrom (expected) < 1.0e-3f;
    }

    // Each control point lies at the same y as its own knot, which gives a horizontal tangent
    // there. It is 60 px to the inside: (5, 100) to (105, 200) gives c1 (65, 100) and c2 (45,
    // 200).
    TEST (CurveMath, CubicRuleWithHorizontalTangents)
    {
        Point<float> start;
        // Arguments are the left end point, the point centres and the right end point, all in
        // pixels.
        const auto cubics = cubicsOf (CurveMath::buildCurve ({ 5, 100 }, { { 105, 200 } }, { 205, 100 }), start);

        EXPECT_EQ (start, Point<float> (5, 100));
        ASSERT_EQ (cubics.size(), 2u);
        EXPECT_THAT (cubics[0].c1, IsNear (Point<float> (65, 100)));
        EXPECT_THAT (cubics[0].c2, IsNear (Point<float> (45, 200)));
        EXPECT_THAT (cubics[0].end, IsNear (Point<float> (105, 200)));
        EXPECT_THAT (cubics[1].c1, IsNear (Point<float> (165, 200)));
        EXPECT_THAT (cubics[1].c2, IsNear (Point<float> (145, 100)));
        EXPECT_THAT (cubics[1].end, IsNear (Point<float> (205, 100)));
    }

    // The middle knots are sorted by x before the cubics are built. Of two knots with equal x, the
    // first in list order is kept and the later one is dropped: (300, 250) disappears, so the four
    // inputs after the start give three cubics.
    TEST (CurveMath, KnotsAreOrderedByXAndTheFirstOfEqualXWins)
    {
        Point<float> start;
        // Points in list order: the second shares x with the first, the third lies left of both.
        const auto cubics = cubicsOf (CurveMath::buildCurve ({ 5, 112 }, { { 300, 50 }, { 300, 250 }, { 100, 20 } }, { 688, 112 }), start);

        ASSERT_EQ (cubics.size(), 3u);
        EXPECT_THAT (cubics[0].end, IsNear (Point<float> (100, 20)));
        EXPECT_THAT (cubics[1].end, IsNear (Point<float> (300, 50)));
        EXPECT_THAT (cubics[2].end, IsNear (Point<float> (688, 112)));

        // A point exactly at x = W - 10 leaves p2 out.
        const auto atEnd = cubicsOf (CurveMath::buildCurve ({ 5, 112 }, { { 688, 40 } }, { 688, 112 }), start);
        // The point at x 688 takes the place of p2, which also sits at x 688, so the curve ends at
        // (688, 40) rather than at p2's y of 112.
        ASSERT_EQ (atEnd.size(), 1u);
        EXPECT_THAT (atEnd[0].end, IsNear (Point<float> (688, 40)));
    }

    // Because both tangents of each piece are horizontal, no flattened point overshoots above or
    // below its two knots. This holds even across the steep swings in the centres below.
    TEST (CurveMath, EachPieceStaysBetweenItsKnots)
    {
        // Centres given already sorted by x, so knots below can be built in the same order without
        // sorting.
        const std::vector<Point<int>> centres { { 120, 30 }, { 200, 280 }, { 260, 150 }, { 500, 10 } };
        const auto curve = CurveMath::buildCurve ({ 5, 112 }, centres, { 688, 200 });
        const auto segments = CurveMath::flatten (curve);
        // More than 20 segments makes sure the pieces were really flattened into many lines, not
        // just one per knot.
        ASSERT_GT (segments.size(), 20u);

        std::vector<Point<int>> knots { { 5, 112 } };
        knots.insert (knots.end(), centres.begin(), centres.end());
        knots.push_back ({ 688, 200 });

        for (const auto& s : segments)
        {
            const auto x = s.getEnd().x;
            // Knots are in x order, so a segment end at a shared knot x is checked against both
            // neighbouring pieces, and both checks must pass.
            for (size_t k = 0; k + 1 < knots.size(); ++k)
                if (x >= (float) knots[k].x && x <= (float) knots[k + 1].x)
                {
                    const auto lo = (float) std::min (knots[k].y, knots[k + 1].y);
                    const auto hi = (float) std::max (knots[k].y, knots[k + 1].y);
                    // 0.01 px allows for rounding in flatten.
                    EXPECT_GE (s.getEnd().y, lo - 0.01f) << "at x " << x;
                    EXPECT_LE (s.getEnd().y, hi + 0.01f) << "at x " << x;
                }
        }
    }

    //==========================================================================
    // The messages as the unit receives them, from the editor's state.
    struct MessageCase
    {
        // Label for SCOPED_TRACE.
        const char* name;
        // The editor state the messages are built from.
        CurveMath::CurveState state;
        // Number of knots sent: the end points plus the point centres, at most 64.
        int count;
        // Pixel x of the two markers in the DP message.
        float first, second;                 // DP markers
        std::vector<float> pixelValues;      // DP values before the zeros
        float firstHz, secondHz;             // AT markers
        std::vector<float> unitValues;       // AT values before the zeros
    };

    // Builds a CurveState in the editor's start layout: markers at 13 and 688, p1 at (5, 112), p2
    // at (688, 112). Centres are taken as given, so callers pass them already sorted by x.
    CurveMath::CurveState state (std::vector<Point<int>> centres, float from = 13, float to = 688,
                                 Point<int> p1 = { 5, 112 }, Point<int> p2 = { 688, 112 })
    {
        return { p1, p2, std::move (centres), from, to };
    }

    // n points at x = 20, 30, 40 and so on, with y = 40, 41, 42 and so on. All are distinct and
    // already in x order. For n = 62 the last sits at (630, 101).
    std::vector<Point<int>> manyPoints (int n)
    {
        std::vector<Point<int>> centres;
        for (int i = 0; i < n; ++i)
            centres.push_back ({ 20 + 10 * i, 40 + i });
        return centres;
    }

    // Expected DP layout for the first k centres. First come the xs: 1 for p1, then the centre xs,
    // then 24000 for p2. Then come the ys: p1.y, the centre ys, then p2.y. For k = 62 that is 64 +
    // 64 = 128 values.
    std::vector<float> pixelsOf (const CurveMath::CurveState& s, int k)
    {
        std::vector<float> v { 1.0f };
        for (int i = 0; i < k; ++i)
            v.push_back ((float) s.sortedCentres[(size_t) i].x);
        // p2's x slot carries 24000 rather than its pixel x of 688, just as p1's carries 1.
        v.push_back (24000.0f);
        v.push_back ((float) s.p1.y);
        for (int i = 0; i < k; ++i)
            v.push_back ((float) s.sortedCentres[(size_t) i].y);
        v.push_back ((float) s.p2.y);
        return v;
    }

    // The AT values of manyPoints (62): point x = 20, 30 .. 630 at
    // 20 * 10^(3 (x - 10) / 658) Hz, the exponent in single precision
    // (x = 20: 20 * 10^(30 / 658) = 22.2138); gains (100.125 - y) / 16 dB,
    // 100.125 being (297 - 30) * 6 / 16, for the end points' y = 112
    // (-0.7421875) and the points' y = 40 .. 101 (3.7578125 falling by
    // 1 / 16 to -0.0546875).
    const std::vector<float> manyPointsInUnits {
        1.0f,
        22.2137928f, 24.6726265f, 27.4036312f, 30.4369278f, 33.8059769f, 37.5479507f, 41.7041168f, 46.3203278f,
        51.447506f, 57.1422119f, 63.4672585f, 70.492424f, 78.2952042f, 86.9616699f, 96.5874176f, 107.278656f,
        119.153275f, 132.3423f, 146.991226f, 163.261597f, 181.332993f, 201.404648f, 223.69809f, 248.459106f,
        275.960938f, 306.506989f, 340.434082f, 378.116577f, 419.970215f, 466.456543f, 518.088318f, 575.435425f,
        639.130127f, 709.875122f, 788.450989f, 875.724243f, 972.657776f, 1080.32104f, 1199.90125f, 1332.71777f,
        1480.23608f, 1644.08252f, 1826.06519f, 2028.19153f, 2252.69165f, 2502.0415f, 2778.99048f, 3086.59644f,
        3428.25146f, 3807.72168f, 4229.19775f, 4697.32666f, 5217.27002f, 5794.76855f, 6436.19043f, 7148.60742f,
        7939.88477f, 8818.74902f, 9794.88965f, 10879.083f, 12083.2871f, 13420.7764f,
        24000.0f,
        -0.7421875f,
        3.7578125f, 3.6953125f, 3.6328125f, 3.5703125f, 3.5078125f, 3.4453125f, 3.3828125f, 3.3203125f,
        3.2578125f, 3.1953125f, 3.1328125f, 3.0703125f, 3.0078125f, 2.9453125f, 2.8828125f, 2.8203125f,
        2.7578125f, 2.6953125f, 2.6328125f, 2.5703125f, 2.5078125f, 2.4453125f, 2.3828125f, 2.3203125f,
        2.2578125f, 2.1953125f, 2.1328125f, 2.0703125f, 2.0078125f, 1.9453125f, 1.8828125f, 1.8203125f,
        1.7578125f, 1.6953125f, 1.6328125f, 1.5703125f, 1.5078125f, 1.4453125f, 1.3828125f, 1.3203125f,
        1.2578125f, 1.1953125f, 1.1328125f, 1.0703125f, 1.0078125f, 0.9453125f, 0.8828125f, 0.8203125f,
        0.7578125f, 0.6953125f, 0.6328125f, 0.5703125f, 0.5078125f, 0.4453125f, 0.3828125f, 0.3203125f,
        0.2578125f, 0.1953125f, 0.1328125f, 0.0703125f, 0.0078125f, -0.0546875f,
        -0.7421875f,
    };

    // Each case builds both messages from the same state. DP must match exactly. AT, the same
    // layout in hertz and dB, is compared with FloatEq, which allows a few ULPs.
    TEST (CurveMath, DestPointMessages)
    {
        // 62 points plus the two end points are 64 knots, which is 128 values. With 64 points,
        // only the first 62 are sent and the rest are dropped.
        const auto sixtyTwo = state (manyPoints (62));
        const auto sixtyFour = state (manyPoints (64));

        // Marker frequencies 20 * 1200^((x - 15) / 673): 19.583 Hz at 13,
        // 24 kHz at 688, 26.026 Hz at 40, 9496.95 Hz at 600. Point
        // frequencies 20 * 10^(3 (x - 10) / 658): 419.970 Hz at 300, 3428.25 Hz
        // at 500, 86.962 Hz at 150, 1480.24 Hz at 420. Gains
        // (100.125 - y) / 16: -0.7421875 at 112,
        // 5.0078125 at 20, 2.5078125 at 60, -8.1171875 at 230, -9.3671875 at 250.
        const MessageCase cases[] = {
            { "start state", state ({ { 300, 112 }, { 500, 112 } }), 4, 13, 688,
              { 1, 300, 500, 24000, 112, 112, 112, 112 },
              19.5830078f, 24000.0f, { 1, 419.970215f, 3428.25146f, 24000, -0.7421875f, -0.7421875f, -0.7421875f, -0.7421875f } },
            { "no points", state ({}), 2, 13, 688, { 1, 24000, 112, 112 },
              19.5830078f, 24000.0f, { 1, 24000, -0.7421875f, -0.7421875f } },
            { "two points moved, end points and markers moved", state ({ { 150, 60 }, { 420, 230 } }, 40, 600, { 5, 20 }, { 688, 250 }),
              4, 40, 600, { 1, 150, 420, 24000, 20, 60, 230, 250 },
              26.0263138f, 9496.95312f, { 1, 86.9616699f, 1480.23608f, 24000, 5.0078125f, 2.5078125f, -8.1171875f, -9.3671875f } },
            { "62 points fill all 128 values", sixtyTwo, 64, 13, 688, pixelsOf (sixtyTwo, 62),
              19.5830078f, 24000.0f, manyPointsInUnits },
            { "64 points send the first 62", sixtyFour, 64, 13, 688, pixelsOf (sixtyFour, 62),
              19.5830078f, 24000.0f, manyPointsInUnits },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The last argument turns up as the message's flag.
            const auto dp = CurveMath::makeDestPointsInPixels (c.state, 1);
            EXPECT_EQ (dp.count, c.count);
            EXPECT_EQ (dp.first, c.first);
            EXPECT_EQ (dp.second, c.second);
            EXPECT_EQ (dp.flag, 1);

            std::vector<float> expected = c.pixelValues;
            // Values past 2 * count are zero padded up to numValues.
            expected.resize (CurveMath::numValues, 0.0f);
            EXPECT_THAT (std::vector<float> (dp.values.begin(), dp.values.end()), ::testing::ElementsAreArray (expected));

            // AT carries the same layout in hertz and decibels.
            const auto at = CurveMath::makeDestPointsInUnits (c.state, W, H, 1);
            EXPECT_EQ (at.count, c.count);
            EXPECT_FLOAT_EQ (at.first, c.firstHz);
            EXPECT_FLOAT_EQ (at.second, c.secondHz);
            EXPECT_EQ (at.flag, 1);

            std::vector<float> expectedInUnits = c.unitValues;
            // Guards the table itself: each unit row must hold one x and one y per knot.
            ASSERT_EQ ((int) expectedInUnits.size(), 2 * c.count);
            expectedInUnits.resize (CurveMath::numValues, 0.0f);
            EXPECT_THAT (std::vector<float> (at.values.begin(), at.values.end()),
                         ::testing::Pointwise (::testing::FloatEq(), expectedInUnits));
        }
    }

    // Checks the start state against rounded values, independently of the exact table above. The
    // flat variant keeps the frequencies but sends 0 dB for every gain slot (4 to 7), whatever the
    // point heights.
    TEST (CurveMath, StartStateInHertzAndDecibels)
    {
        const auto at = CurveMath::makeDestPointsInUnits (state ({ { 300, 112 }, { 500, 112 } }), W, H, 1);
        EXPECT_NEAR (at.first, 19.58f, 0.005f);
        EXPECT_FLOAT_EQ (at.second, 24000.0f);
        EXPECT_NEAR (at.values[1], 419.97f, 0.01f);
        EXPECT_NEAR (at.values[2], 3428.25f, 0.05f);
        for (int i = 4; i <= 7; ++i)
            EXPECT_EQ (at.values[(size_t) i], -0.7421875f);

        const auto flat = CurveMath::makeFlatDestPointsInUnits (state ({ { 300, 112 }, { 500, 112 } }), W, H, 1);
        EXPECT_NEAR (flat.values[1], 419.97f, 0.01f);
        for (int i = 4; i <= 7; ++i)
            EXPECT_EQ (flat.values[(size_t) i], 0.0f);
    }

    //==========================================================================
    // The editor, headless, driven by synthetic mouse events.
    juce::MouseEvent eventAt (juce::Component& eventComponent, juce::Component& originator,
                              Point<float> position, Point<float> downPosition, int clicks = 1)
    {
        // Event and mouse-down times are equal, since no test depends on timing.
        const auto now = juce::Time::getCurrentTime();
        // Builds a left-button event on the main mouse source. mouseWasDragged is set exactly when
        // the position differs from the down position, and both positions are in eventComponent's
        // coordinates.
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &eventComponent, &originator, now, downPosition, now,
                 clicks, position != downPosition };
    }

    // Runs the message loop for up to 20 ms so that deletions posted asynchronously by the editor
    // actually happen.
    void pumpMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Every editor test starts with a W by H component that has been painted once. Without the
    // paint, double clicks find no curve segments.
    class Editor : public ::testing::Test
    {
    protected:
        CurveComponent editor;

        void SetUp() override
        {
            editor.setSize (W, H);
            paint();
        }

        // Painting rebuilds the segments a double click is tested against.
        void paint()
        {
            // Rendering a snapshot runs the component's paint without a window.
            editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        }

        // Double click on the editor background, with position and down position equal and a click
        // count of 2.
        void doubleClickAt (float x, float y)
        {
            editor.mouseDoubleClick (eventAt (editor, editor, { x, y }, { x, y }, 2));
        }

        // The point's own mouse handlers, with positions in editor coordinates.
        void pressPoint (CornerDragger& p, Point<float> at)
        {
            p.mouseDown (eventAt (editor, p, at, at));
        }

        // The mouse-down position is kept as the down position, matching a real drag in which only
        // the current position moves.
        void dragPoint (CornerDragger& p, Point<float> from, Point<float> to)
        {
            p.mouseDrag (eventAt (editor, p, to, from));
        }

        void releasePoint (CornerDragger& p, Point<float> from, Point<float> to)
        {
            p.mouseUp (eventAt (editor, p, to, from));
        }

        // A complete press, drag and release on the editor itself; the editor uses it to grab an
        // end point or a marker.
        void dragEditor (Point<float> from, Point<float> to)
        {
            editor.mouseDown (eventAt (editor, editor, from, from));
            editor.mouseDrag (eventAt (editor, editor, to, from));
            editor.mouseUp (eventAt (editor, editor, to, from));
        }
    };

    TEST_F (Editor, StartState)
    {
        EXPECT_THAT (editor.getPointCentres(), ::testing::ElementsAre (Point<int> (300, 112), Point<int> (500, 112)));
        EXPECT_EQ (editor.getP1(), Point<int> (5, 112));
        EXPECT_EQ (editor.getP2(), Point<int> (688, 112));
        // The markers are static, so their values are shared by every CurveComponent.
        EXPECT_EQ (CurveComponent::getCurrentPos(), 13);
        EXPECT_EQ (CurveComponent::getCurrentPosH(), 688);
        EXPECT_EQ (CurveComponent::w, W);   // remembered by the paint
        EXPECT_EQ (CurveComponent::h, H);
        // Apply sits at the bottom-right corner, 5 px above the bottom edge. Reset is placed 10 px
        // to its left.
        EXPECT_EQ (editor.getApplyButton().getBounds(), juce::Rectangle<int> (W - 120, H - 30, 120, 25));
        EXPECT_EQ (editor.getResetButton().getBounds(), juce::Rectangle<int> (W - 250, H - 30, 120, 25));
    }

    // A click must land within about 5 px of the curve. The new point snaps to the curve's y of
    // 112, keeps the clicked x, and is appended after the existing points. Cases run in order on
    // the same editor, so the curve from earlier additions is still flat.
    TEST_F (Editor, DoubleClickAddsAPointOnTheCurveOnlyWhenNearIt)
    {
        struct Case { float x, y; bool adds; };
        const Case cases[] = {
            { 200, 116, true },     // 4 pixels below the flat curve
            { 250, 118, false },    // 6 pixels away
            { 15, 112, false },     // too far left, although on the curve
            { 16, 110, true },
        };

        for (const auto& c : cases)
        {
            const auto before = editor.getNumPoints();
            doubleClickAt (c.x, c.y);
            EXPECT_EQ (editor.getNumPoints(), before + (c.adds ? 1 : 0)) << c.x << ", " << c.y;
            // The new point goes to the end of the list, so its index is the old count.
            if (c.adds)
                EXPECT_EQ (editor.getPoint (before)->getCentre(), Point<int> ((int) c.x, 112));
        }
    }

    TEST_F (Editor, NoPointIsAddedBeforeTheCurveWasDrawnOrBeyond64)
    {
        // A fresh editor that was never painted has no segments to test against, so the click on
        // the curve adds nothing.
        CurveComponent unpainted;
        unpainted.setSize (W, H);
        unpainted.mouseDoubleClick (eventAt (unpainted, unpainted, { 200, 112 }, { 200, 112 }, 2));
        EXPECT_EQ (unpainted.getNumPoints(), 2);

        // addPoint takes a top-left, so these centres lie at x 106 to 167 on the line y 112. The
        // 62 of them plus the two start points make 64, the limit.
        for (int i = 0; i < 62; ++i)
            editor.addPoint ({ 100 + i, 106 });
        ASSERT_EQ (editor.getNumPoints(), 64);
        // Repaints so that the double click is tested against the current curve, which leaves only
        // the point limit to refuse it.
        paint();
        doubleClickAt (650, 112);
        EXPECT_EQ (editor.getNumPoints(), 64);
    }

    TEST_F (Editor, DoubleClickOnAPointRemovesItAfterTheEventHasReturned)
    {
        // The SafePointer turns null once the component is deleted, which shows when the deletion
        // happens.
        juce::Component::SafePointer<CornerDragger> first (editor.getPoint (0));
        first->mouseDoubleClick (eventAt (editor, *first, { 300, 112 }, { 300, 112 }, 2));

        // The point leaves the editor's list at once, but the component object outlives the event
        // handler that is still running on it.
        EXPECT_EQ (editor.getNumPoints(), 1);
        EXPECT_NE (first.getComponent(), nullptr);
        pumpMessages();
        EXPECT_EQ (first.getComponent(), nullptr);
        EXPECT_THAT (editor.getPointCentres(), ::testing::ElementsAre (Point<int> (500, 112)));
    }

    // While dragging, currentDsPoint holds the centre as a fraction of the editor size: 383 / 698
    // and 60 / 297. Release resets both it and the point's relative position to (0, 0).
    TEST_F (Editor, DraggingAPointShowsItsReadoutUntilTheRelease)
    {
        auto& point = *editor.getPoint (0);
        pressPoint (point, { 300, 112 });
        dragPoint (point, { 300, 112 }, { 383, 60 });

        EXPECT_EQ (point.getCentre(), Point<int> (383, 60));
        EXPECT_FLOAT_EQ (CurveComponent::currentDsPoint.x, 383.0f / W);
        EXPECT_FLOAT_EQ (CurveComponent::currentDsPoint.y, 60.0f / H);

        releasePoint (point, { 300, 112 }, { 383, 60 });
        EXPECT_EQ (CurveComponent::currentDsPoint, Point<float>());
        EXPECT_EQ (point.getRelativePosition(), Point<float>());
    }

    // The drag target is clamped so the 12 px square stays inside the editor. Crossing the other
    // point at x 500 removes nothing and does not swap the points.
    TEST_F (Editor, APointCannotLeaveTheEditorAndMayPassOthers)
    {
        auto& point = *editor.getPoint (0);
        pressPoint (point, { 300, 112 });
        dragPoint (point, { 300, 112 }, { 2000, 2000 });
        EXPECT_EQ (point.getBounds(), juce::Rectangle<int> (W - 12, H - 12, 12, 12));
        // Dragging to (600, -50) clamps only y, giving top 0 with the centre x of 600 kept.
        dragPoint (point, { 300, 112 }, { 600, -50 });
        EXPECT_EQ (point.getBounds(), juce::Rectangle<int> (594, 0, 12, 12));
        releasePoint (point, { 300, 112 }, { 600, -50 });
        EXPECT_EQ (editor.getNumPoints(), 2);
    }

    // A point whose centre is dragged left of x 15 is removed from the list during that drag. Its
    // component is deleted later, so further drag and release events sent to it must still be
    // handled.
    TEST_F (Editor, DraggingAPointToTheLeftEdgeDeletesItAfterItsOwnDrag)
    {
        juce::Component::SafePointer<CornerDragger> point (editor.getPoint (1));
        pressPoint (*point, { 500, 112 });
        // Centre 14, one pixel left of the limit, triggers removal. A centre at 15 is kept, as the
        // second half shows.
        dragPoint (*point, { 500, 112 }, { 14, 100 });   // centre 14: removed
        EXPECT_EQ (editor.getNumPoints(), 1);
        ASSERT_NE (point.getComponent(), nullptr);

        // The mouse keeps talking to the point until the deferred deletion runs.
        dragPoint (*point, { 500, 112 }, { -30, 100 });
        releasePoint (*point, { 500, 112 }, { -30, 100 });
        EXPECT_EQ (CurveComponent::currentDsPoint, Point<float>());

        // Only after the message loop runs is the component gone.
        pumpMessages();
        EXPECT_EQ (point.getComponent(), nullptr);
        EXPECT_THAT (editor.getPointCentres(), ::testing::ElementsAre (Point<int> (300, 112)));

        // A point left at x = 15 stays.
        auto& other = *editor.getPoint (0);
        pressPoint (other, { 300, 112 });
        dragPoint (other, { 300, 112 }, { 15, 112 });
        releasePoint (other, { 300, 112 }, { 15, 112 });
        pumpMessages();
        EXPECT_EQ (editor.getNumPoints(), 1);
    }

    // addPoint with a top-left of (2, 150) gives a centre at x 8, left of the removal limit, yet
    // the point stays. Removal is checked only while dragging, so the first drag removes it.
    TEST_F (Editor, APointPlacedAtTheLeftEdgeStaysUntilItIsMoved)
    {
        auto& loaded = editor.addPoint ({ 2, 150 });
        EXPECT_EQ (loaded.getCentre().x, 8);
        EXPECT_EQ (editor.getNumPoints(), 3);

        pressPoint (loaded, { 8, 156 });
        dragPoint (loaded, { 8, 156 }, { 9, 170 });
        EXPECT_EQ (editor.getNumPoints(), 2);
        // Lets the posted deletion run before the fixture's editor is destroyed.
        pumpMessages();
    }

    // Pressing near an end point drags it vertically only. Its x stays at 5 or 688 and its y is
    // clamped to 5 to H - 5. The cases run in order, so each drag starts from where the last one
    // left off.
    TEST_F (Editor, EndPointsMoveOnlyVerticallyWithinTheEditor)
    {
        dragEditor ({ 6, 110 }, { 300, 2 });
        EXPECT_EQ (editor.getP1(), Point<int> (5, 5));
        dragEditor ({ 5, 5 }, { 300, 400 });
        EXPECT_EQ (editor.getP1(), Point<int> (5, H - 5));
        dragEditor ({ 690, 115 }, { 10, 77 });
        EXPECT_EQ (editor.getP2(), Point<int> (688, 77));

        // A press far from both end points moves neither.
        dragEditor ({ 100, 100 }, { 200, 200 });   // away from both: nothing moves
        EXPECT_EQ (editor.getP1(), Point<int> (5, H - 5));
        EXPECT_EQ (editor.getP2(), Point<int> (688, 77));
    }

    // The from marker stays at least 5 px left of the to marker and the to marker at least 5 px
    // right of the from marker, within 5 to 688. For example, dragging from to 900 gives 688 - 5 =
    // 683, and dragging to to 3 gives from 5 + 5 = 10. Cases run in order on the shared static
    // markers, and each press is at the marker's current x.
    TEST_F (Editor, MarkersKeepTheirOrderAndTheirLimits)
    {
        struct Case { const char* what; float fromX, toX; int from, to; };
        const Case cases[] = {
            { "from marker right of the to marker", 13, 900, 683, 688 },
            { "from marker back", 683, 200, 200, 688 },
            { "to marker left of the from marker", 688, 100, 200, 205 },
            { "to marker beyond the right end", 205, 900, 200, 688 },
            { "from marker beyond the left end", 200, -40, 5, 688 },
            { "to marker far left", 688, 3, 5, 10 },
        };

        // The drag runs at y 150, away from the end points at y 112, so it grabs the marker.
        for (const auto& c : cases)
        {
            dragEditor ({ c.fromX, 150 }, { c.toX, 150 });
            EXPECT_EQ (CurveComponent::getCurrentPos(), c.from) << c.what;
            EXPECT_EQ (CurveComponent::getCurrentPosH(), c.to) << c.what;
        }
    }

    // The record's x and y are the two marker positions, n is the number of knots, and X and Y
    // list them from p1 to p2. The middle entries become point centres. The first and last X are
    // the 1 and 24000 placeholders, while the first and last Y set the end points' heights.
    TEST_F (Editor, PointRecordRebuildsTheCurve)
    {
        CacheFiles::DespointRecord record;
        record.n = 4;
        record.x = 40.0f;
        record.y = 600.0f;
        record.X = { 1.0f, 150.0f, 420.0f, 24000.0f };
        record.Y = { 20.0f, 60.0f, 230.0f, 250.0f };
        editor.applyPointRecord (record);

        EXPECT_THAT (editor.getPointCentres(), ::testing::ElementsAre (Point<int> (150, 60), Point<int> (420, 230)));
        EXPECT_EQ (editor.getP1(), Point<int> (5, 20));
        EXPECT_EQ (editor.getP2(), Point<int> (688, 250));
        EXPECT_EQ (CurveComponent::getCurrentPos(), 40);
        EXPECT_EQ (CurveComponent::getCurrentPosH(), 600);

        // With only two knots, every point is removed.
        record.n = 2;
        record.X = { 1.0f, 24000.0f };
        // A NaN height for p1 ends up as y 0.
        record.Y = { std::nanf (""), 90.0f };
        editor.applyPointRecord (record);
        EXPECT_EQ (editor.getNumPoints(), 0);
        EXPECT_EQ (editor.getP1(), Point<int> (5, 0));
        EXPECT_EQ (editor.getP2(), Point<int> (688, 90));
    }
}
