#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// What an undo step of the target curve editor keeps: the editor's points in
// list order (their top-left pixel positions), the levels of the two end
// points and the positions of the from and to markers. Restoring all of it
// makes the next "APPLY CURVE DESIGN" send what it sent before.
namespace CurveEdit
{
    struct Snapshot
    {
        std::vector<std::pair<int, int>> pointTopLefts;
        int p1Level = 0, p2Level = 0;
        float fromMarker = 0.0f, toMarker = 0.0f;

        bool operator== (const Snapshot& other) const noexcept;
        bool operator!= (const Snapshot& other) const noexcept { return ! (*this == other); }
    };

    // The step's name for the menu: "Curve point added", "Curve point
    // deleted", "Curve point moved", "Curve end point moved", "Curve range
    // moved"; empty when nothing changed.
    juce::String describe (const Snapshot& before, const Snapshot& after);

    // The same curve, whatever the order of the point list (a message sorts
    // it).
    bool sameCurve (Snapshot a, Snapshot b);

    // As a plain value: [p1 level, p2 level, from marker, to marker, x0, y0,
    // x1, y1, ...]; none from a value of another shape.
    juce::var toVar (const Snapshot&);
    std::optional<Snapshot> fromVar (const juce::var&);
}
