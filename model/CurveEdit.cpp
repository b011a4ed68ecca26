#include "model/CurveEdit.h"

#include <functional>

namespace CurveEdit
{
    bool Snapshot::operator== (const Snapshot& other) const noexcept
    {
        return pointTopLefts == other.pointTopLefts
            && p1Level == other.p1Level && p2Level == other.p2Level
            && std::equal_to<float>() (fromMarker, other.fromMarker)
            && std::equal_to<float>() (toMarker, other.toMarker);
    }

    juce::String describe (const Snapshot& before, const Snapshot& after)
    {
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
}
