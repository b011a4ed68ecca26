#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/UndoHistory.h"

#include <memory>
#include <vector>

class MainContentComponent;

// Connects the window's settings to its undo history. A step is recorded
// only for a user's gesture on a control (a slider drag, a click, a choice
// from a combo box's list, a label edit, a marker or curve drag); values set
// by unit reports, file loads or the undo itself never become steps. A
// parameter load and the selection of another unit clear the history.
// Ctrl+Z (Cmd+Z) undoes, Ctrl+Shift+Z and Ctrl+Y redo; the file menu shows
// both with the step's name.
class UndoWiring : public juce::KeyListener
{
public:
    explicit UndoWiring (MainContentComponent& content);
    ~UndoWiring() override;

    UndoHistory& getHistory() noexcept { return history; }

    // Nothing happens while the window is locked.
    bool undo();
    bool redo();

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // One control or group of controls the history knows: how to read its
    // value and how to set it as a user action to that value would.
    struct Setting
    {
        juce::String name;
        std::function<juce::var()> read;
        std::function<void (const juce::var&)> apply;
    };

    class Watcher
    {
    public:
        virtual ~Watcher() = default;
    };

    // Adds a step when the value changed.
    void recordChange (const Setting& setting, const juce::var& before, const juce::var& after);

    // What a parameter load and the selection of another unit do.
    void clearHistory();

private:
    bool isWindowLocked() const;
    void watchCurveEditor();

    template <typename WatcherType, typename... Args>
    void watch (Args&&... args)
    {
        watchers.push_back (std::make_unique<WatcherType> (*this, std::forward<Args> (args)...));
    }

    MainContentComponent& content;
    UndoHistory history;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::function<void()> forgetCurve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoWiring)
};
