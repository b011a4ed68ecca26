/*
 * Turns each user edit that WindowPanels reports into an undo step. The row table gives each step
 * its name and restore rule. record builds undo and redo closures that apply the before or after
 * value as if the user had set it, and acceptsUserAction decides whether a step may run. The file
 * menu and the command-modifier keys reach undo and redo, both refused while the window is locked.
 * Selecting a unit or loading parameters clears the history and the panels' remembered edits.
 */
#include "app/UndoWiring.h"

#include "app/MainComponent.h"
#include "model/CurveEdit.h"

namespace
{
    // How a step of a setting goes back and forth.
    enum class Restore
    {
        always,        // the value is set whatever the control shows now
        whileShown     // only while the control still shows the step's other end
    };

    struct SettingRow
    {
        UserControl control;
        const char* name;     // "%" stands for the setting's index
        Restore restore = Restore::always;
    };

    // A control missing from this table is never recorded, because rowOf returns null and record
    // returns early.
    constexpr SettingRow rows[] = {
        { UserControl::micGain,             "Mic gain" },
        { UserControl::signalLevel,         "Signal level" },
        { UserControl::measureMode,         "Measure mode" },
        { UserControl::phantomPower,        "48V" },
        { UserControl::inputChannel,        "Input channel" },
        { UserControl::inputSource,         "Input source" },
        { UserControl::masterLevel,         "Master level" },
        { UserControl::bypass,              "Bypass" },
        { UserControl::mute,                "Mute" },
        { UserControl::clockSource,         "Clock source" },
        { UserControl::stereoFormat,        "Stereo format" },
        { UserControl::sub,                 "Sub" },
        { UserControl::filterTap,           "Filter tap" },
        { UserControl::bandLevel,           "Output % level" },
        { UserControl::bandMute,            "Output % mute" },
        { UserControl::crossoverFrequency,  "Crossover % frequency" },
        { UserControl::compressorParameter, "Compressor %" },
        { UserControl::compressorOnOff,     "Compressor on/off" },
        { UserControl::compressorBand,      "Compressor band" },
        { UserControl::crossoverMarkers,    "Crossover markers" },
        { UserControl::crossoverSlope,      "Crossover slope" },
        { UserControl::crossoverApply,      "Apply CrossOver" },
        { UserControl::curveShape,          "%",            Restore::whileShown },
        { UserControl::curveReset,          "Reset to flat" },
        { UserControl::curveApply,          "Apply curve design" },
        { UserControl::unitName,            "Unit name" },
    };

    // A linear search where the first row for a control wins.
    const SettingRow* rowOf (UserControl control)
    {
        for (const auto& row : rows)
            if (row.control == control)
                return &row;
        return nullptr;
    }

    juce::String indexText (const UserEdit& edit)
    {
        static constexpr const char* outputs[] = { "1-2", "3-4", "5-6", "7-8" };
        static constexpr const char* compressorParameters[] = { "threshold", "ratio", "knee", "attack time",
                                                                "release time", "makeup gain" };
        const auto i = edit.setting.index;

        switch (edit.setting.control)
        {
            case UserControl::bandLevel:
            case UserControl::bandMute:
                // Band indices 1 to 4 name an output pair, so 2 gives "3-4" and "Output % level"
                // becomes "Output 3-4 level". An index out of range gives an empty index text.
                return i >= 1 && i <= 4 ? outputs[i - 1] : "";
            case UserControl::compressorParameter:
                // Compressor parameters are counted from 0, so index 1 gives "ratio".
                return i >= 0 && i < 6 ? compressorParameters[i] : "";
            case UserControl::curveShape:
            {
                const auto before = CurveEdit::fromVar (edit.before), after = CurveEdit::fromVar (edit.after);
                // A curve shape's row name is just "%", so its whole step name comes from
                // comparing the two curves. If either value does not read as a curve, the name is
                // empty and record drops the edit.
                return before && after ? CurveEdit::describe (*before, *after) : juce::String();
            }
            default:
                // Other controls show the plain number, and rows without "%" ignore it.
                return juce::String (i);
        }
    }

    bool shows (const juce::var& shown, const juce::var& expected)
    {
        // When both values read as curves they are compared with sameCurve instead of var
        // equality; anything else is compared with ==.
        const auto a = CurveEdit::fromVar (shown), b = CurveEdit::fromVar (expected);
        return a && b ? CurveEdit::sameCurve (*a, *b) : shown == expected;
    }
}

//==============================================================================
juce::String UndoWiring::stepName (const UserEdit& edit)
{
    const auto* row = rowOf (edit.setting.control);
    // A control without a row gets an empty name.
    return row != nullptr ? juce::String (row->name).replace ("%", indexText (edit)) : juce::String();
}

UndoWiring::UndoWiring (MainContentComponent& c)
    : content (c), panels (c)
{
    // Every edit the panels report as the user's goes through record.
    panels.setUserEditListener ([this] (const UserEdit& edit) { record (edit); });

    // The file menu, and what replaces the unit's state.
    auto& top = content.getTop();
    // The four entries the file menu uses for its undo and redo items: the two names first, then
    // the two actions.
    top.historyItems = { [this] { return history.getUndoName(); },
                         [this] { return history.getRedoName(); },
                         [this] { undo(); },
                         [this] { redo(); } };
    top.onUnitSelected = [this] { clearHistory(); };
    top.onParametersLoaded = [this] { clearHistory(); };

    // Listens on the content component. Main also adds this object as a key listener of the
    // window, so the keys work even where no control has focus.
    content.addKeyListener (this);
}

UndoWiring::~UndoWiring()
{
    // Undoes everything the constructor set, so the top bar and the panels no longer call into
    // this object.
    content.removeKeyListener (this);

    auto& top = content.getTop();
    top.historyItems = {};
    top.onUnitSelected = nullptr;
    top.onParametersLoaded = nullptr;

    panels.setUserEditListener (nullptr);
}

void UndoWiring::record (const UserEdit& edit)
{
    const auto* row = rowOf (edit.setting.control);
    const auto name = stepName (edit);
    // No step is made for an edit that changes nothing or for one without a name.
    if (row == nullptr || name.isEmpty() || edit.before == edit.after)
        return;

    const auto setting = edit.setting;
    const auto whileShown = row->restore == Restore::whileShown;
    auto& ops = panels;

    // restore(from, to) makes a closure that sets the value to. The undo is restore(after, before)
    // and the redo is restore(before, after). For whileShown rows the closure acts only while the
    // control still shows from, so undoing a curve shape that was changed since does nothing.
    const auto restore = [&ops, setting, whileShown] (const juce::var& from, const juce::var& to)
    {
        return [&ops, setting, whileShown, from, to]
        {
            if (! whileShown || shows (ops.readUserSetting (setting), from))
                ops.applyAsUser (setting, to);
        };
    };

    // The allowed check asks the panels, at the moment of undo or redo, whether the setting
    // accepts a user action now.
    history.record (name, restore (edit.after, edit.before), restore (edit.before, edit.after),
                    [&ops, setting] { return ops.acceptsUserAction (setting); });
}

void UndoWiring::clearHistory()
{
    history.clear();
    // The panels' remembered edits are dropped together with the steps.
    panels.forgetUserEdits();
}

// While the window is locked (a measurement point, the processing phase,
// "Apply CrossOver") the keys and the menu change nothing, as clicks do not.
bool UndoWiring::isWindowLocked() const
{
    bool self = false, children = false;
    content.getInterceptsMouseClicks (self, children);
    // The window counts as locked when the content takes clicks neither itself nor in its
    // children, which onWindowLockChanged sets in the panel wiring.
    return ! self && ! children;
}

bool UndoWiring::undo() { return ! isWindowLocked() && history.undo(); }
bool UndoWiring::redo() { return ! isWindowLocked() && history.redo(); }

bool UndoWiring::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Only command-modifier chords without Alt are handled; Shift is allowed.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    // The key code is lowercased so it matches whichever case is reported.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'z')
    {
        if (mods.isShiftDown())
            redo();
        else
            undo();
        // The key is consumed even when there was nothing to undo or redo.
        return true;
    }

    // Command+Y redoes, while Command+Shift+Y is left to other listeners.
    if (code == 'y' && ! mods.isShiftDown())
    {
        redo();
        return true;
    }

    return false;
}
