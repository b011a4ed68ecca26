/*
 * Turns user interaction into edits with a before and an after value. The gestures keep the value
 * when a drag or text editor begins and report the pair when it ends. The combo box reports
 * changes made from its list, keys or wheel, and tellUserEdit forwards a pair unless replaying.
 * takesUserClicks checks whether clicks can reach a control inside a panel.
 */
#include "styles/UserEdits.h"

#include "link/Globals.h"

#include <utility>

void UserEditSource::tellUserEdit (UserSetting setting, const juce::var& before, const juce::var& after) const
{
    // The replay check comes first, so a replayed value is neither noted as the user's nor
    // reported.
    if (replaying)
        return;

    // What the user set is known for this selection, changed or not: it is
    // what the control now sends.
    unitValues.noteFromUser (setting);

    // An unchanged value is still noted above but produces no edit; without a listener nothing is
    // reported.
    if (before == after || ! onUserEdit)
        return;

    onUserEdit ({ setting, before, after });
}

bool takesUserClicks (const juce::Component& control, const juce::Component& panel)
{
    if (! control.isEnabled())
        return false;

    bool self = false, children = false;
    control.getInterceptsMouseClicks (self, children);
    if (! self)
        return false;

    if (&control == &panel)
        return true;

    // Walks up towards the panel; reaching the top without meeting it means the control is not
    // inside it.
    for (auto* c = control.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        // A component that takes clicks itself passes them on to its
        // children whatever its children flag says.
        c->getInterceptsMouseClicks (self, children);
        if (! self && ! children)
            return false;
        if (c == &panel)
            return true;
    }

    return false;
}

void DeferredCalls::post (std::function<void()> f)
{
    juce::MessageManager::callAsync ([weak = std::weak_ptr<int> (alive), f = std::move (f)]
    {
        // The posted call holds only a weak reference to alive, so once that token is destroyed
        // the call does nothing.
        if (weak.lock() != nullptr)
            f();
    });
}

//==============================================================================
SliderGesture::SliderGesture (juce::Slider& s, std::function<void (double, double)> f)
    : slider (s), onGesture (std::move (f))
{
    slider.addListener (this);
}

SliderGesture::~SliderGesture()
{
    slider.removeListener (this);
}

void SliderGesture::sliderDragStarted (juce::Slider*)
{
    before = slider.getValue();
    dragging = true;
}

void SliderGesture::sliderDragEnded (juce::Slider*)
{
    // Exchange clears dragging and reports only if a drag had started, so a stray end event is
    // ignored.
    if (std::exchange (dragging, false))
        onGesture (before, slider.getValue());
}

//==============================================================================
LabelEditGesture::LabelEditGesture (juce::Label& l, std::function<juce::var()> readFn,
                                    std::function<void (const juce::var&, const juce::var&)> f)
    : label (l), read (std::move (readFn)), onEdit (std::move (f))
{
    label.addListener (this);
}

LabelEditGesture::~LabelEditGesture()
{
    label.removeListener (this);
}

void LabelEditGesture::editorShown (juce::Label*, juce::TextEditor&)
{
    before = read();
    editing = true;
}

// The panel's handler runs after this; what it sets with an asynchronous
// notification is settled by the time the posted call runs.
void LabelEditGesture::editorHidden (juce::Label*, juce::TextEditor&)
{
    deferred.post ([this]
    {
        // Only the first posted call after the editor was shown reports; it clears editing, so a
        // second queued call does nothing.
        if (std::exchange (editing, false))
            onEdit (before, read());
    });
}

//==============================================================================
UserComboBox::UserComboBox()
{
    addListener (this);
}

UserComboBox::~UserComboBox()
{
    removeListener (this);
}

void UserComboBox::addChoice (const juce::String& text, int id)
{
    getRootMenu()->addItem (juce::PopupMenu::Item (text)
                                .setID (id)
                                .setAction ([safe = juce::Component::SafePointer<UserComboBox> (this)]
                                {
                                    if (safe != nullptr)
                                        safe->chosenFromList();
                                }));
}

void UserComboBox::chosenFromList()
{
    // Compared with settled, the id recorded at the last change or choice; settled then takes the
    // new id for the next comparison.
    tellIfChanged (settled);
    settled = getSelectedId();
}

bool UserComboBox::keyPressed (const juce::KeyPress& key)
{
    const auto before = getSelectedId();
    // Reading the id before and after the base handling brackets the key, so keyboard changes
    // report as user choices.
    const auto used = juce::ComboBox::keyPressed (key);
    tellIfChanged (before);
    return used;
}

void UserComboBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto before = getSelectedId();
    juce::ComboBox::mouseWheelMove (e, wheel);
    tellIfChanged (before);
}

void UserComboBox::tellIfChanged (int before)
{
    const auto now = getSelectedId();
    if (now != before && onUserChoice)
        onUserChoice (before, now);
}

void UserComboBox::comboBoxChanged (juce::ComboBox*)
{
    settled = getSelectedId();
}
