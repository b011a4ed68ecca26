/*
 * Keeps the steps in a vector with a cursor, done. record cuts off the redo tail and appends. undo
 * and redo move the cursor and run the step's function under a guard. The guard combines restoring
 * with a count of pending settle messages, so record ignores edits that a restore sets off,
 * including asynchronous ones.
 */
#include "app/UndoHistory.h"

#include <juce_events/juce_events.h>

#include <utility>

void UndoHistory::record (const juce::String& name, std::function<void()> undoFn, std::function<void()> redoFn,
                          std::function<bool()> allowed)
{
    if (isRestoring())
        return;

    // A new step after some undos discards the steps that could have been redone. With 5 steps and
    // done at 3, steps 3 and 4 are removed.
    steps.erase (steps.begin() + (std::ptrdiff_t) done, steps.end());
    steps.push_back ({ name, std::move (undoFn), std::move (redoFn), std::move (allowed) });

    // Past maxSteps the oldest steps are dropped, so 201 steps lose the first one.
    if (steps.size() > (size_t) maxSteps)
        steps.erase (steps.begin(), steps.begin() + (std::ptrdiff_t) (steps.size() - (size_t) maxSteps));

    done = steps.size();
    changed();
}

bool UndoHistory::undo()
{
    // The step's allowed check runs before the cursor moves, so a refused undo leaves the history
    // unchanged.
    if (! canUndo() || ! steps[done - 1].mayRun())
        return false;

    --done;
    restoreAndSettle (steps[done].undo);
    return true;
}

bool UndoHistory::redo()
{
    if (! canRedo() || ! steps[done].mayRun())
        return false;

    ++done;
    restoreAndSettle (steps[done - 1].redo);
    return true;
}

// The controls an undo sets notify their panels asynchronously; the guard
// stays up until those notifications, posted before this one, have run.
void UndoHistory::restoreAndSettle (const std::function<void()>& operation)
{
    ++settling;
    {
        const juce::ScopedValueSetter<bool> during (restoring, true);
        if (operation)
            operation();
    }

    // The weak pointer to alive expires once the history is destroyed, so a message delivered
    // after that does not touch it.
    juce::MessageManager::callAsync ([this, weak = std::weak_ptr<int> (alive)]
    {
        if (weak.lock() != nullptr)
            --settling;
    });

    changed();
}

bool UndoHistory::canUndo() const             { return done > 0; }
bool UndoHistory::canRedo() const             { return done < steps.size(); }
juce::String UndoHistory::getUndoName() const { return canUndo() ? steps[done - 1].name : juce::String(); }
juce::String UndoHistory::getRedoName() const { return canRedo() ? steps[done].name : juce::String(); }
int UndoHistory::getNumUndoSteps() const      { return (int) done; }

void UndoHistory::clear()
{
    steps.clear();
    done = 0;
    changed();
}

bool UndoHistory::isRestoring() const noexcept
{
    return restoring || settling > 0;
}

void UndoHistory::changed()
{
    if (onChange)
        onChange();
}
