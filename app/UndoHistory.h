#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// The window's undo history over the framework's UndoManager. Each step is a
// change the user has already made: the step only knows how to go back to
// the value before and forward to the value after. At most maxSteps steps are
// kept; the oldest go first.
class UndoHistory
{
public:
    static constexpr int maxSteps = 200;

    UndoHistory();

    // Adds a step that has already happened. Ignored while an undo or redo
    // runs and until the notifications it posted have been delivered, so
    // nothing an undo sets off becomes a step of its own.
    void record (const juce::String& name, std::function<void()> undo, std::function<void()> redo);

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
    void restoreAndSettle (bool (juce::UndoManager::*operation)());
    void changed();

    juce::UndoManager manager;
    int settling = 0;
    std::shared_ptr<int> alive = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};
