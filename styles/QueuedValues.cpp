/*
 * Marks each control that code changed with the selection stamp current at that time. The handler,
 * run later by the asynchronous notification, can then compare that stamp with the one in force.
 */
#include "styles/QueuedValues.h"

#include "link/Globals.h"

QueuedValues::Selection QueuedValues::current()
{
    return sendCommand.getSelectedUnit().stamp;
}

void QueuedValues::set (juce::Slider& slider, double value, Selection selection)
{
    const auto before = slider.getValue();
    slider.setValue (value, juce::sendNotificationAsync);
    // Only a real change is marked; an unchanged value fires no notification, so its mark would
    // never be taken.
    mark (slider, before != slider.getValue(), selection);
}

void QueuedValues::set (juce::ComboBox& box, int id, Selection selection)
{
    const auto before = box.getSelectedId();
    box.setSelectedId (id, juce::sendNotificationAsync);
    mark (box, before != box.getSelectedId(), selection);
}

void QueuedValues::mark (const juce::Component& control, bool changed, Selection selection)
{
    if (changed)
        marks[&control] = selection;
}

QueuedValues::Selection QueuedValues::take (const juce::Component& control)
{
    const auto found = marks.find (&control);
    if (found == marks.end())
        return current();

    const auto selection = found->second;
    marks.erase (found);
    return selection;
}
