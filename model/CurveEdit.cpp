/*
 * Compares, names and serialises curve editor snapshots: describe picks the undo label from the
 * first difference it finds, sameCurve ignores point order, and toVar and fromVar round-trip a
 * snapshot through a flat number array.
 */
#include "model/CurveEdit.h"

#include <algorithm>
#include <functional>

namespace CurveEdit
{
    bool Snapshot::operator== (const Snapshot& other) const noexcept
    {
        // Points compare in list order, markers as exact floats.
        return pointTopLefts == other.pointTopLefts
            && p1Level == other.p1Level && p2Level == other.p2Level
            && std::equal_to<float>() (fromMarker, other.fromMarker)
            && std::equal_to<float>() (toMarker, other.toMarker);
    }

    juce::String describe (const Snapshot& before, const Snapshot& after)
    {
        // The order of checks matters: a step that adds a point and moves another still reads
        // "Curve point added", and only the marker check remains once points and levels match.
        if (after.pointTopLefts.size() > before.pointTopLefts.size())
            return "Curve point added";
        if (after.pointTopLefts.size() < before.pointTopLefts.size())
            return "Curve point deleted";
        if (after.pointTopLefts != before.pointTopLefts)
            return "Curve point moved";
        if (after.p1Level != before.p1Level || after.p2Level != before.p2Level)
            return "Curve end point moved";
        if (after != before)
            return "Curve range moved";
        return {};
    }

    bool sameCurve (Snapshot a, Snapshot b)
    {
        // Sorting by x, then y, touches only the by-value copies.
        std::sort (a.pointTopLefts.begin(), a.pointTopLefts.end());
        std::sort (b.pointTopLefts.begin(), b.pointTopLefts.end());
        return a == b;
    }

    juce::var toVar (const Snapshot& s)
    {
        juce::Array<juce::var> values { s.p1Level, s.p2Level, s.fromMarker, s.toMarker };
        for (auto [x, y] : s.pointTopLefts)
        {
            values.add (x);
            values.add (y);
        }
        return values;
    }

    std::optional<Snapshot> fromVar (const juce::var& v)
    {
        const auto* values = v.getArray();
        // At least the four fixed values and an even count, so every x has its y: [0, 0, 1.5, 2.5,
        // 10, 20] gives one point (10, 20).
        if (values == nullptr || values->size() < 4 || values->size() % 2 != 0)
            return std::nullopt;

        for (const auto& value : *values)
            if (! (value.isInt() || value.isInt64() || value.isDouble()))
                return std::nullopt;

        Snapshot s;
        s.p1Level = (*values)[0];
        s.p2Level = (*values)[1];
        s.fromMarker = (float) (double) (*values)[2];
        s.toMarker = (float) (double) (*values)[3];
        for (int i = 4; i < values->size(); i += 2)
            s.pointTopLefts.emplace_back ((int) (*values)[i], (int) (*values)[i + 1]);
        return s;
    }
}
