#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// The window's undo history. Each step is a change the user has already
// made: the step only knows how to go back to the value before and forward to
// the value after, and whether it may do so now. At most maxSteps steps are
// kept; the oldest go first.
class UndoHistory
{
public:
    static constexpr int maxSteps = 200;

    UndoHistory() = default;

    // Adds a step that has already happened, and drops the steps that were
    // undone before it. Ignored while an undo or redo runs and until the
    // notifications it posted have been delivered, so nothing an undo sets
    // off becomes a step of its own. Without allowed, a step may always run.
    void record (const juce::String& name, std::function<void()> undo, std::function<void()> redo,
                 std::function<bool()> allowed = {});

    // False, and nothing happens, when there is no step or the step may not
    // run now.
    bool undo();
    bool redo();

    bool canUndo() const;
    bool canRedo() const;

    // The name of the step the next undo or redo takes; empty when none.
    juce::String getUndoName() const;
    juce::String getRedoName() const;

    // Number of steps that can be undone.
    int getNumUndoSteps() const;

    void clear();

    bool isRestoring() const noexcept;

    // Told after every change of the history.
    std::function<void()> onChange;

private:
    struct Step
    {
        juce::String name;
        std::function<void()> undo, redo;
        std::function<bool()> allowed;

        bool mayRun() const { return ! allowed || allowed(); }
    };

    void restoreAndSettle (const std::function<void()>& operation);
    void changed();

    std::vector<Step> steps;
    size_t done = 0;   // steps [0, done) can be undone, [done, size) redone
    bool restoring = false;
    int settling = 0;
    std::shared_ptr<int> alive = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};
