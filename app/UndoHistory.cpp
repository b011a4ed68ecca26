#include "app/UndoHistory.h"

#include <juce_events/juce_events.h>

namespace
{
    // The change has already happened when the step is recorded: the first
    // perform does nothing.
    class Step : public juce::UndoableAction
    {
    public:
        Step (std::function<void()> undoFn, std::function<void()> redoFn)
            : undoStep (std::move (undoFn)), redoStep (std::move (redoFn)) {}

        bool perform() override
        {
            if (std::exchange (firstPerform, false))
                return true;

            if (redoStep)
                redoStep();
            return true;
        }

        bool undo() override
        {
            if (undoStep)
                undoStep();
            return true;
        }

        int getSizeInUnits() override { return 1; }

    private:
        std::function<void()> undoStep, redoStep;
        bool firstPerform = true;
    };
}

UndoHistory::UndoHistory()
    : manager (maxSteps, 1)
{
}

void UndoHistory::record (const juce::String& name, std::function<void()> undoFn, std::function<void()> redoFn)
{
    if (isRestoring())
        return;

    manager.beginNewTransaction (name);
    manager.perform (new Step (std::move (undoFn), std::move (redoFn)), name);
    changed();
}

bool UndoHistory::undo()
{
    if (! canUndo())
        return false;

    restoreAndSettle (&juce::UndoManager::undo);
    return true;
}

bool UndoHistory::redo()
{
    if (! canRedo())
        return false;

    restoreAndSettle (&juce::UndoManager::redo);
    return true;
}

// The controls an undo sets notify their panels asynchronously; the guard
// stays up until those notifications, posted before this one, have run.
void UndoHistory::restoreAndSettle (bool (juce::UndoManager::*operation)())
{
    ++settling;
    (manager.*operation)();

    juce::MessageManager::callAsync ([this, weak = std::weak_ptr<int> (alive)]
    {
        if (weak.lock() != nullptr)
            --settling;
    });

    changed();
}

bool UndoHistory::canUndo() const           { return manager.canUndo(); }
bool UndoHistory::canRedo() const           { return manager.canRedo(); }
juce::String UndoHistory::getUndoName() const { return canUndo() ? manager.getUndoDescription() : juce::String(); }
juce::String UndoHistory::getRedoName() const { return canRedo() ? manager.getRedoDescription() : juce::String(); }

int UndoHistory::getNumUndoSteps() const
{
    return manager.getUndoDescriptions().size();
}

void UndoHistory::clear()
{
    manager.clearUndoHistory();
    changed();
}

bool UndoHistory::isRestoring() const noexcept
{
    return manager.isPerformingUndoRedo() || settling > 0;
}

void UndoHistory::changed()
{
    if (onChange)
        onChange();
}
