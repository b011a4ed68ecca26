#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>

// Values that code puts on a control (a unit's report, a parameter load, an
// undo) notify the control's listeners asynchronously, and the panel's
// handler then sends them to the selected unit. A notification still queued
// when another unit is selected (or the same one again) carries a value of
// the selection before: the handler asks here and sends nothing for it.
//
// Each value set here is marked with the selection it belongs to, but only
// when the control changed, as only then does a notification follow; the
// handler takes the mark. (A label tells its listeners at once, whatever
// notification it is given: nothing of it waits.)
class QueuedValues
{
public:
    using Selection = std::uint64_t;

    // The selection now in force.
    static Selection current();

    void set (juce::Slider&, double value, Selection = current());
    void set (juce::ComboBox&, int id, Selection = current());

    // For the control's handler: the selection the change being handled
    // belongs to. A change not set here (the user's own) belongs to the
    // current one.
    Selection take (const juce::Component& control);

    // For the control's handler: true when the change being handled belongs
    // to the selection now in force, so it may be sent.
    bool takeIsCurrent (const juce::Component& control) { return take (control) == current(); }

private:
    void mark (const juce::Component&, bool changed, Selection);

    std::map<const juce::Component*, Selection> marks;
};
