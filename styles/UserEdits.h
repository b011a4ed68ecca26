#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/PanelOperations.h"

#include <functional>
#include <memory>
#include <utility>

// A panel's side of the user edits: where it tells them, and the guard that
// keeps a replay (a setting applied as the user would) from being told as a
// new edit.
class UserEditSource
{
public:
    virtual ~UserEditSource() = default;

    std::function<void (const UserEdit&)> onUserEdit;

protected:
    // Told unless nothing changed or a replay runs.
    void tellUserEdit (UserSetting setting, const juce::var& before, const juce::var& after) const;

    class ScopedReplay
    {
    public:
        explicit ScopedReplay (UserEditSource& s) : source (s), previous (std::exchange (s.replaying, true)) {}
        ~ScopedReplay() { source.replaying = previous; }

    private:
        UserEditSource& source;
        const bool previous;
    };

    bool isReplaying() const noexcept { return replaying; }

private:
    bool replaying = false;
};

// True when a click on the control would reach it through its parents up to
// (and including) the given panel: the control is enabled and takes clicks,
// and no component on the way keeps clicks from its children.
bool takesUserClicks (const juce::Component& control, const juce::Component& panel);

// Posts calls that are dropped once their owner is gone.
class DeferredCalls
{
public:
    void post (std::function<void()> f);

private:
    std::shared_ptr<int> alive = std::make_shared<int> (0);
};

//==============================================================================
// A slider's gesture: a drag (also a click on the track or a wheel step) from
// its start to its end, with the values then.
class SliderGesture : private juce::Slider::Listener
{
public:
    SliderGesture (juce::Slider&, std::function<void (double before, double after)> onGesture);
    ~SliderGesture() override;

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    std::function<void (double, double)> onGesture;
    double before = 0.0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (SliderGesture)
};

// An edit of a label by the user: from the moment its editor opens until the
// typed text has been taken, by the panel's handler and by what that handler
// set asynchronously.
class LabelEditGesture : private juce::Label::Listener
{
public:
    LabelEditGesture (juce::Label&, std::function<juce::var()> read,
                      std::function<void (const juce::var& before, const juce::var& after)> onEdit);
    ~LabelEditGesture() override;

private:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    juce::Label& label;
    std::function<juce::var()> read;
    std::function<void (const juce::var&, const juce::var&)> onEdit;
    juce::var before;
    bool editing = false;
    DeferredCalls deferred;

    JUCE_DECLARE_NON_COPYABLE (LabelEditGesture)
};

//==============================================================================
// A combo box that tells the user's choices: an item chosen from its list, or
// a step with the arrow keys or the mouse wheel. Selections made by code are
// not told.
class UserComboBox : public juce::ComboBox,
                     private juce::ComboBox::Listener
{
public:
    UserComboBox();
    ~UserComboBox() override;

    // Adds an item whose choice from the list is told.
    void addChoice (const juce::String& text, int id);

    // Told with the selected ids before and after; the box's listeners are
    // told of the change as for any selection.
    std::function<void (int before, int after)> onUserChoice;

    bool keyPressed (const juce::KeyPress&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void chosenFromList();
    void tellIfChanged (int before);

    // The selection its listeners were last told of: what a choice from the
    // list replaced (the list hands its choice to the box before the item's
    // action runs, and the listeners hear of it after).
    int settled = 0;

    JUCE_DECLARE_NON_COPYABLE (UserComboBox)
};
