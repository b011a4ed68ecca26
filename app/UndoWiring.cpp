#include "app/UndoWiring.h"

#include "app/MainComponent.h"
#include "model/CurveEdit.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{
    using Setting = UndoWiring::Setting;

    // Posts calls that are dropped once their owner is gone.
    class Deferred
    {
    public:
        void post (std::function<void()> f)
        {
            juce::MessageManager::callAsync ([weak = std::weak_ptr<int> (alive), f = std::move (f)]
            {
                if (weak.lock() != nullptr)
                    f();
            });
        }

    private:
        std::shared_ptr<int> alive = std::make_shared<int> (0);
    };

    template <typename ControlType>
    ControlType& childWithId (juce::Component& parent, const juce::String& id)
    {
        auto* c = dynamic_cast<ControlType*> (parent.findChildWithID (id));
        jassert (c != nullptr);
        return *c;
    }

    //==========================================================================
    // A slider or knob: a drag (also a click on the track or a wheel step)
    // from its start to its end is one step.
    class SliderWatcher : public UndoWiring::Watcher,
                          private juce::Slider::Listener
    {
    public:
        SliderWatcher (UndoWiring& w, juce::Slider& s, Setting settingToWatch)
            : wiring (w), slider (s), setting (std::move (settingToWatch))
        {
            slider.addListener (this);
        }

        ~SliderWatcher() override { slider.removeListener (this); }

    private:
        void sliderValueChanged (juce::Slider*) override {}

        void sliderDragStarted (juce::Slider*) override
        {
            before = setting.read();
            dragging = true;
        }

        void sliderDragEnded (juce::Slider*) override
        {
            if (std::exchange (dragging, false))
                wiring.recordChange (setting, before, setting.read());
        }

        UndoWiring& wiring;
        juce::Slider& slider;
        const Setting setting;
        juce::var before;
        bool dragging = false;
    };

    //==========================================================================
    // A button that switches a value: the value when the button goes down
    // (mouse or keyboard) and after its click handlers have run.
    class ButtonWatcher : public UndoWiring::Watcher,
                          private juce::Button::Listener
    {
    public:
        ButtonWatcher (UndoWiring&, juce::Button& b, std::function<void()> pressedFn, std::function<void()> clickedFn)
            : button (b), onPressed (std::move (pressedFn)), onClicked (std::move (clickedFn))
        {
            button.addListener (this);
            previousOnClick = button.onClick;

            // Called after every listener, the panel's handler included. A
            // later owner of onClick on these buttons must keep this one.
            button.onClick = [this]
            {
                if (previousOnClick)
                    previousOnClick();
                if (std::exchange (pressed, false))
                    onClicked();
            };
        }

        ButtonWatcher (UndoWiring& wiring, juce::Button& b, Setting settingToWatch)
            : ButtonWatcher (wiring, b, {}, {})
        {
            auto setting = std::make_shared<Setting> (std::move (settingToWatch));
            auto before = std::make_shared<juce::var>();
            onPressed = [setting, before] { *before = setting->read(); };
            onClicked = [&wiring, setting, before] { wiring.recordChange (*setting, *before, setting->read()); };
        }

        ~ButtonWatcher() override
        {
            button.onClick = previousOnClick;
            button.removeListener (this);
        }

    private:
        void buttonClicked (juce::Button*) override {}

        void buttonStateChanged (juce::Button*) override
        {
            if (button.getState() == juce::Button::buttonDown)
            {
                onPressed();
                pressed = true;
            }
            else if (pressed)
            {
                // A press that ends without a click (the mouse left the
                // button) records nothing. A click comes before this runs.
                deferred.post ([this]
                {
                    if (button.getState() != juce::Button::buttonDown)
                        pressed = false;
                });
            }
        }

        juce::Button& button;
        std::function<void()> onPressed, onClicked;
        std::function<void()> previousOnClick;
        bool pressed = false;
        Deferred deferred;
    };

    //==========================================================================
    // A combo box: a choice from its list (each item's action, which the
    // popup runs after the box has taken the choice), or an arrow key while it
    // has the keyboard focus. Values a setter or report selects come through
    // neither.
    class ComboWatcher : public UndoWiring::Watcher,
                         private juce::ComboBox::Listener
    {
    public:
        ComboWatcher (UndoWiring& w, juce::ComboBox& b, const juce::String& name)
            : wiring (w), box (b)
        {
            setting.name = name;
            setting.read = [this] { return juce::var (box.getSelectedId()); };
            setting.apply = [this] (const juce::var& v) { box.setSelectedId ((int) v, juce::sendNotificationAsync); };

            lastSeen = box.getSelectedId();

            for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
                it.getItem().action = [this, weak = std::weak_ptr<int> (alive)]
                {
                    if (weak.lock() != nullptr)
                        userChose();
                };

            box.addListener (this);
        }

        ~ComboWatcher() override
        {
            box.removeListener (this);
            for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
                it.getItem().action = nullptr;
        }

    private:
        void userChose()
        {
            const auto now = box.getSelectedId();
            wiring.recordChange (setting, lastSeen, now);
            lastSeen = now;
        }

        static bool arrowKeyDown()
        {
            for (auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
                if (juce::KeyPress::isKeyCurrentlyDown (code))
                    return true;
            return false;
        }

        void comboBoxChanged (juce::ComboBox*) override
        {
            const auto now = box.getSelectedId();
            if (box.hasKeyboardFocus (false) && ! box.isPopupActive() && arrowKeyDown())
                wiring.recordChange (setting, lastSeen, now);
            lastSeen = now;
        }

        UndoWiring& wiring;
        juce::ComboBox& box;
        Setting setting;
        int lastSeen = 0;
        std::shared_ptr<int> alive = std::make_shared<int> (0);
    };

    //==========================================================================
    // An editable label: from the moment its editor opens until the edit has
    // been taken (the panel's handler has run).
    class LabelWatcher : public UndoWiring::Watcher,
                         private juce::Label::Listener
    {
    public:
        LabelWatcher (UndoWiring& w, juce::Label& l, Setting settingToWatch)
            : wiring (w), label (l), setting (std::move (settingToWatch))
        {
            label.addListener (this);
        }

        ~LabelWatcher() override { label.removeListener (this); }

    private:
        void labelTextChanged (juce::Label*) override {}

        void editorShown (juce::Label*, juce::TextEditor&) override
        {
            before = setting.read();
            editing = true;
        }

        void editorHidden (juce::Label*, juce::TextEditor&) override
        {
            deferred.post ([this]
            {
                if (std::exchange (editing, false))
                    wiring.recordChange (setting, before, setting.read());
            });
        }

        UndoWiring& wiring;
        juce::Label& label;
        const Setting setting;
        juce::var before;
        bool editing = false;
        Deferred deferred;
    };

    //==========================================================================
    // A gesture a view reports through a hook of its own (false when it
    // begins, true when it ends).
    class GestureWatcher : public UndoWiring::Watcher
    {
    public:
        GestureWatcher (UndoWiring&, std::function<void (bool)>& hookToUse, std::function<void()> beginFn, std::function<void()> endFn)
            : hook (hookToUse), onBegin (std::move (beginFn)), onEnd (std::move (endFn))
        {
            hook = [this] (bool ended)
            {
                if (! ended && ! active)
                {
                    active = true;
                    onBegin();
                }
                else if (ended && std::exchange (active, false))
                {
                    onEnd();
                }
            };
        }

        GestureWatcher (UndoWiring& wiring, std::function<void (bool)>& hookToUse, Setting settingToWatch)
            : GestureWatcher (wiring, hookToUse, {}, {})
        {
            auto setting = std::make_shared<Setting> (std::move (settingToWatch));
            auto before = std::make_shared<juce::var>();
            onBegin = [setting, before] { *before = setting->read(); };
            onEnd = [&wiring, setting, before] { wiring.recordChange (*setting, *before, setting->read()); };
        }

        ~GestureWatcher() override { hook = nullptr; }

    private:
        std::function<void (bool)>& hook;
        std::function<void()> onBegin, onEnd;
        bool active = false;
    };

    //==========================================================================
    CurveEdit::Snapshot takeSnapshot (const CurveComponent& editor)
    {
        CurveEdit::Snapshot s;
        for (auto p : editor.getPointTopLefts())
            s.pointTopLefts.emplace_back (p.x, p.y);
        s.p1Level = editor.getP1().y;
        s.p2Level = editor.getP2().y;
        s.fromMarker = CurveComponent::currentPos;
        s.toMarker = CurveComponent::currentPosH;
        return s;
    }

    void restoreSnapshot (CurveComponent& editor, const CurveEdit::Snapshot& s)
    {
        editor.removeAllPoints();
        for (auto [x, y] : s.pointTopLefts)
            editor.addPoint ({ x, y });
        editor.setP1Level (s.p1Level);
        editor.setP2Level (s.p2Level);
        CurveComponent::setCurrentPos (s.fromMarker);
        CurveComponent::setCurrentPosH (s.toMarker);
        editor.repaint();
    }

    // The same curve, whatever the order of the point list (a message sorts
    // it).
    bool sameCurve (CurveEdit::Snapshot a, CurveEdit::Snapshot b)
    {
        std::sort (a.pointTopLefts.begin(), a.pointTopLefts.end());
        std::sort (b.pointTopLefts.begin(), b.pointTopLefts.end());
        return a == b;
    }

    juce::String markerPositions (const FrequencyResponseAndCrossoverComponent& view)
    {
        return juce::String (view.getCurrentPosBlue()) + "," + juce::String (view.getCurrentPosGreen()) + ","
             + juce::String (view.getCurrentPosRed());
    }
}

//==============================================================================
UndoWiring::UndoWiring (MainContentComponent& c)
    : content (c)
{
    const auto sliderSetting = [] (juce::Slider& s, const juce::String& name)
    {
        return Setting { name,
                         [&s] { return juce::var (s.getValue()); },
                         [&s] (const juce::var& v) { s.setValue ((double) v, juce::sendNotificationAsync); } };
    };

    // A button whose click switches a flag: going back clicks it once more,
    // through the panel's own handler.
    const auto switchSetting = [] (const juce::String& name, std::function<bool()> read,
                                   juce::Button::Listener& panel, juce::Button& button)
    {
        return Setting { name,
                         [read] { return juce::var (read()); },
                         [read, &panel, &button] (const juce::var& v)
                         {
                             if (read() != (bool) v)
                                 panel.buttonClicked (&button);
                         } };
    };

    // Input panel.
    auto& left = content.getLeft();
    watch<SliderWatcher> (childWithId<juce::Slider> (left, "micGain"), sliderSetting (childWithId<juce::Slider> (left, "micGain"), "Mic gain"));
    watch<SliderWatcher> (childWithId<juce::Slider> (left, "signal"), sliderSetting (childWithId<juce::Slider> (left, "signal"), "Signal level"));

    auto& measure = childWithId<juce::Button> (left, "measure");
    watch<ButtonWatcher> (measure, switchSetting ("Measure mode", [] { return LeftComponent::getM48v(); }, left, measure));

    auto& toggle48v = childWithId<juce::ToggleButton> (left, "48V");
    watch<ButtonWatcher> (toggle48v, Setting { "48V",
                                               [&left] { return juce::var (left.getEnable48vState()); },
                                               [&left, &toggle48v] (const juce::var& v)
                                               {
                                                   if (left.getEnable48vState() == (bool) v)
                                                       return;
                                                   toggle48v.setToggleState ((bool) v, juce::dontSendNotification);
                                                   left.buttonClicked (&toggle48v);
                                               } });

    static constexpr const char* channelIds[] = { "L", "R", "STEREO" };
    const Setting channel { "Input channel",
                            [&left]
                            {
                                for (auto* id : channelIds)
                                    if (childWithId<juce::Button> (left, id).findColour (juce::TextButton::textColourOffId) == juce::Colours::orange)
                                        return juce::var (id);
                                return juce::var();
                            },
                            [&left] (const juce::var& v)
                            {
                                if (v.isString())
                                    left.buttonClicked (&childWithId<juce::Button> (left, v.toString()));
                            } };
    for (auto* id : channelIds)
        watch<ButtonWatcher> (childWithId<juce::Button> (left, id), channel);

    // Master panel.
    auto& right = content.getRight();
    watch<ComboWatcher> (childWithId<juce::ComboBox> (right, "source"), "Input source");
    watch<SliderWatcher> (childWithId<juce::Slider> (right, "master"), sliderSetting (childWithId<juce::Slider> (right, "master"), "Master level"));
    auto& bypass = childWithId<juce::Button> (right, "bypass");
    watch<ButtonWatcher> (bypass, switchSetting ("Bypass", [] { return RightComponent::getByPassStatus(); }, right, bypass));
    auto& mute = childWithId<juce::Button> (right, "mute");
    watch<ButtonWatcher> (mute, switchSetting ("Mute", [] { return RightComponent::getMuteStatus(); }, right, mute));

    // System settings panel.
    auto& system = content.getBottomSystem();
    watch<ComboWatcher> (childWithId<juce::ComboBox> (system, "clockSource"), "Clock source");
    watch<ComboWatcher> (childWithId<juce::ComboBox> (system, "stereoFormat"), "Stereo format");
    watch<ComboWatcher> (childWithId<juce::ComboBox> (system, "sub"), "Sub");
    watch<ComboWatcher> (childWithId<juce::ComboBox> (system, "filterTap"), "Filter tap");

    // Output bands panel.
    auto& bands = content.getBottomPanel();
    static constexpr const char* outputNames[] = { "Output 1-2", "Output 3-4", "Output 5-6", "Output 7-8" };
    for (int band = 1; band <= BottomPanelComponent::numBands; ++band)
    {
        const juce::String n (band), name (outputNames[band - 1]);
        auto& level = childWithId<juce::Slider> (bands, "level" + n);
        watch<SliderWatcher> (level, sliderSetting (level, name + " level"));

        auto& bandMute = childWithId<CustomButton> (bands, "mute" + n);
        watch<ButtonWatcher> (bandMute, switchSetting (name + " mute", [&bandMute] { return bandMute.getToggleFlag(); }, bands, bandMute));
    }

    for (auto* label : { bands.getFreqLabel1(), bands.getFreqLabel2(), bands.getFreqLabel3() })
        watch<LabelWatcher> (*label, Setting { "Crossover " + label->getComponentID().getLastCharacters (1) + " frequency",
                                               [label] { return juce::var (label->getText()); },
                                               [label] (const juce::var& v) { label->setText (v.toString(), juce::sendNotificationAsync); } });

    // Compressor panel: a knob and its value label are one setting, the
    // knob's position.
    auto& compressor = content.getBottomSave();
    using Parameter = BottomSaveComponent::Parameter;
    static constexpr std::pair<Parameter, const char*> parameters[] = {
        { Parameter::threshold, "Compressor threshold" }, { Parameter::ratio, "Compressor ratio" },
        { Parameter::knee, "Compressor knee" }, { Parameter::attackTime, "Compressor attack time" },
        { Parameter::releaseTime, "Compressor release time" }, { Parameter::makeUpGain, "Compressor makeup gain" } };
    for (auto [parameter, name] : parameters)
    {
        auto& knob = compressor.getKnob (parameter);
        watch<SliderWatcher> (knob, sliderSetting (knob, name));
        watch<LabelWatcher> (compressor.getValueLabel (parameter), sliderSetting (knob, name));
    }

    auto& onOff = compressor.getOnOffButton();
    watch<ButtonWatcher> (onOff, switchSetting ("Compressor on/off", [] { return BottomSaveComponent::lmtBypass; }, compressor, onOff));
    watch<ComboWatcher> (compressor.getBandBox(), "Compressor band");

    // Response view: the crossover markers and the slope.
    auto& view = content.getCenter().getResponseView();
    watch<ComboWatcher> (view.getSlopeBox(), "Crossover slope");
    watch<GestureWatcher> (view.onMarkerDrag, Setting { "Crossover markers",
                                                        [&view] { return juce::var (markerPositions (view)); },
                                                        [&view] (const juce::var& v)
                                                        {
                                                            const auto p = juce::StringArray::fromTokens (v.toString(), ",", {});
                                                            if (p.size() != 3)
                                                                return;
                                                            view.setCurrentPosBlue (p[0].getIntValue());
                                                            view.setCurrentPosGreen (p[1].getIntValue());
                                                            view.setCurrentPosRed (p[2].getIntValue());
                                                            view.repaint();
                                                        } });

    watchCurveEditor();

    // The file menu, and what replaces the unit's state.
    auto& top = content.getTop();
    top.historyItems = { [this] { return history.getUndoName(); },
                         [this] { return history.getRedoName(); },
                         [this] { undo(); },
                         [this] { redo(); } };
    top.onUnitSelected = [this] { clearHistory(); };
    top.onParametersLoaded = [this] { clearHistory(); };

    content.addKeyListener (this);
}

UndoWiring::~UndoWiring()
{
    content.removeKeyListener (this);

    auto& top = content.getTop();
    top.historyItems = {};
    top.onUnitSelected = nullptr;
    top.onParametersLoaded = nullptr;

    watchers.clear();
}

//==============================================================================
// The target curve: a mouse edit restores the whole editor, and only when the
// editor still shows what the step left (a curve file, a parameter file or
// the unit's point record may have replaced it since). "RESET TO FLAT" and
// "APPLY CURVE DESIGN" changed what the unit holds: going back sends the
// earlier curve as "APPLY CURVE DESIGN" does.
void UndoWiring::watchCurveEditor()
{
    auto& editor = content.getCenter().getCurveEditor();

    struct CurveState
    {
        CurveEdit::Snapshot beforeEdit, beforeReset;
        std::optional<CurveEdit::Snapshot> lastSent;
    };
    auto state = std::make_shared<CurveState>();
    forgetCurve = [state] { state->lastSent.reset(); };

    const auto sendAsApply = [&editor, state] (const CurveEdit::Snapshot& s)
    {
        restoreSnapshot (editor, s);
        editor.buttonClicked (&editor.getApplyButton());
        state->lastSent = takeSnapshot (editor);
    };

    watch<GestureWatcher> (editor.onUserEdit,
                           [&editor, state] { state->beforeEdit = takeSnapshot (editor); },
                           [this, &editor, state]
                           {
                               const auto before = state->beforeEdit;
                               const auto after = takeSnapshot (editor);
                               const auto name = CurveEdit::describe (before, after);
                               if (name.isEmpty())
                                   return;

                               history.record (name,
                                               [&editor, before, after]
                                               {
                                                   if (sameCurve (takeSnapshot (editor), after))
                                                       restoreSnapshot (editor, before);
                                               },
                                               [&editor, before, after]
                                               {
                                                   if (sameCurve (takeSnapshot (editor), before))
                                                       restoreSnapshot (editor, after);
                                               });
                           });

    watch<ButtonWatcher> (editor.getResetButton(),
                          [&editor, state] { state->beforeReset = takeSnapshot (editor); },
                          [this, &editor, state, sendAsApply]
                          {
                              const auto before = state->beforeReset;
                              state->lastSent = takeSnapshot (editor);
                              history.record ("Reset to flat",
                                              [before, sendAsApply] { sendAsApply (before); },
                                              [&editor, state]
                                              {
                                                  editor.buttonClicked (&editor.getResetButton());
                                                  state->lastSent = takeSnapshot (editor);
                                              });
                          });

    // The editor keeps what it shows, so the steps before stay in reach;
    // only the unit goes back to the curve it had.
    watch<ButtonWatcher> (editor.getApplyButton(),
                          [] {},
                          [this, &editor, state, sendAsApply]
                          {
                              const auto before = state->lastSent;
                              const auto after = takeSnapshot (editor);
                              state->lastSent = after;
                              if (! before || sameCurve (*before, after))
                                  return;

                              history.record ("Apply curve design",
                                              [&editor, before, sendAsApply]
                                              {
                                                  const auto shown = takeSnapshot (editor);
                                                  sendAsApply (*before);
                                                  restoreSnapshot (editor, shown);
                                              },
                                              [&editor, after, sendAsApply]
                                              {
                                                  const auto shown = takeSnapshot (editor);
                                                  sendAsApply (after);
                                                  restoreSnapshot (editor, shown);
                                              });
                          });
}

//==============================================================================
void UndoWiring::recordChange (const Setting& setting, const juce::var& before, const juce::var& after)
{
    if (before == after)
        return;

    history.record (setting.name,
                    [apply = setting.apply, before] { apply (before); },
                    [apply = setting.apply, after] { apply (after); });
}

void UndoWiring::clearHistory()
{
    history.clear();
    if (forgetCurve)
        forgetCurve();
}

// While the window is locked (a measurement point, the processing phase,
// "Apply CrossOver") the keys and the menu change nothing, as clicks do not.
bool UndoWiring::isWindowLocked() const
{
    bool self = false, children = false;
    content.getInterceptsMouseClicks (self, children);
    return ! self && ! children;
}

bool UndoWiring::undo() { return ! isWindowLocked() && history.undo(); }
bool UndoWiring::redo() { return ! isWindowLocked() && history.redo(); }

bool UndoWiring::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'z')
    {
        if (mods.isShiftDown())
            redo();
        else
            undo();
        return true;
    }

    if (code == 'y' && ! mods.isShiftDown())
    {
        redo();
        return true;
    }

    return false;
}
