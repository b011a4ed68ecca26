#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/UndoHistory.h"
#include "app/WindowPanels.h"

class MainContentComponent;

// Connects the window's settings to its undo history. The panels tell each
// edit the user makes (a slider drag, a click, a choice from a combo box's
// list or with the arrow keys, a label edit, a marker or curve drag, an
// apply); values set by unit reports, file loads or the undo itself never
// become steps. Undoing a step sets the value before as the user's action on
// the control would, so the unit receives what that action sends. A
// parameter load and the selection of another unit clear the history.
// Ctrl+Z (Cmd+Z) undoes, Ctrl+Shift+Z and Ctrl+Y redo; the file menu shows
// both with the step's name.
class UndoWiring : public juce::KeyListener
{
public:
    explicit UndoWiring (MainContentComponent& content);
    ~UndoWiring() override;

    UndoHistory& getHistory() noexcept { return history; }

    // Nothing happens while the window is locked, nor while the step's
    // control or its panel takes no clicks.
    bool undo();
    bool redo();

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // What a parameter load and the selection of another unit do.
    void clearHistory();

    // The step's name in the file menu: "Master level", "Output 3-4 mute",
    // "Curve point moved".
    static juce::String stepName (const UserEdit&);

private:
    bool isWindowLocked() const;
    void record (const UserEdit&);

    MainContentComponent& content;
    WindowPanels panels;
    UndoHistory history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoWiring)
};
