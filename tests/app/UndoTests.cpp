/*
 * Tests the window's undo history: each kind of control makes one named step whose undo and redo
 * send the unit the commands a user's action would, while setters, unit reports, start-up values
 * and replays make none. Further tests cover what clears the history, its size cap, the keys and
 * File menu items, refusal while a control, its panel or the window takes no clicks, and the curve
 * editor, Reset to flat and Apply CrossOver steps. Each test builds a MainContentComponent with a
 * LoopbackUnit. act runs one action, pumps the message loop and returns the commands the unit
 * received since the last read.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/Command.h"
#include "model/CurveEdit.h"
#include "support/PanelTestSupport.h"
#include "support/ReceiverTestSupport.h"

#include <dlfcn.h>

using namespace PanelTest;

namespace
{
    using Strings = std::vector<std::string>;

    // Builds a left-button mouse event at position, relative to eventComponent, and delivered by
    // originator. The down time is now, and the event counts as a drag once position differs from
    // downPosition. clicks is 2 for a double-click.
    juce::MouseEvent eventAt (juce::Component& eventComponent, juce::Component& originator,
                              juce::Point<float> position, juce::Point<float> downPosition, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &eventComponent, &originator, now, downPosition, now,
                 clicks, position != downPosition };
    }

    // A mouse drag of a slider: the drag starts, the value passes each of
    // the values, the drag ends.
    void drag (juce::Slider& s, std::initializer_list<double> values)
    {
        // The scoped gesture sends the drag start now and the drag end when it goes out of scope,
        // so every value set in between belongs to one gesture. ADragIsOneStep shows that such a
        // gesture is one step however many values it passes.
        const juce::Slider::ScopedDragNotification gesture (s);
        for (auto v : values)
            s.setValue (v, juce::sendNotificationSync);
    }

    // What choosing an item from a combo box's list does, in the order the
    // popup does it: its modal callback (which hands the choice to the box)
    // and the item's action are posted in this order when the menu closes.
    void choose (juce::ComboBox& box, int id)
    {
        // Both are posted, not run, so nothing happens until the next pump. act's pump then runs
        // the selection before the item's action. The iterator's true argument searches submenus
        // too.
        juce::MessageManager::callAsync ([&box, id] { box.setSelectedId (id); });
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
            if (it.getItem().itemID == id && it.getItem().action != nullptr)
                juce::MessageManager::callAsync (it.getItem().action);
    }

    // Typing into a label: open its editor, type, press return.
    void type (juce::Label& label, const juce::String& text)
    {
        // hideEditor (false) keeps the typed text, as return does, so the label's change handler
        // sees it. The ASSERT leaves only this helper if no editor opened.
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);
    }

    void dragView (juce::Component& view, float fromX, float toX, float y = 100.0f)
    {
        // Down at fromX, a drag to the midpoint, a drag to toX and up there, each event keeping
        // the down position. For example, dragView (view, 34, 100) passes x 67, then 100, at y
        // 100.
        view.mouseDown (eventAt (view, view, { fromX, y }, { fromX, y }));
        view.mouseDrag (eventAt (view, view, { (fromX + toX) / 2, y }, { fromX, y }));
        view.mouseDrag (eventAt (view, view, { toX, y }, { fromX, y }));
        view.mouseUp (eventAt (view, view, { toX, y }, { fromX, y }));
    }

    class Undo : public ::testing::Test
    {
    protected:
        std::unique_ptr<MainContentComponent> content;
        std::unique_ptr<LoopbackUnit> unit;

        void SetUp() override
        {
            useAppTypeface();
            content = std::make_unique<MainContentComponent>();
            // Speeds the measuring clock by 200, which is what lets endProcessingLock finish
            // quickly.
            content->getBottomMeasure().setClockSpeed (200);
            // The panels' start-up notifications run before a unit is selected.
            pump();
            // Opened only after that pump, so none of the start-up commands are among those the
            // unit collects.
            unit = std::make_unique<LoopbackUnit>();
            ASSERT_TRUE (unit->isOpen());
        }

        void TearDown() override
        {
            // The unit goes first, then the content. The final pump runs whatever is still posted,
            // so none of it runs in the next test.
            unit.reset();
            content.reset();
            pump();
        }

        UndoHistory& history() { return content->getUndo().getHistory(); }

        // The 40 ms pump delivers the callbacks that choose posts and lets the commands reach the
        // unit. Reading the unit's commands also clears them, so each act returns only what its
        // own action caused; the bare unit->commands() call further down uses this to throw
        // commands away.
        Strings act (const std::function<void()>& f)
        {
            f();
            pump (40);
            return unit->commands();
        }

        // Each expects undo or redo to report a step taken. Tests of refusal call getUndo().undo()
        // directly with EXPECT_FALSE instead.
        Strings undo() { return act ([this] { EXPECT_TRUE (content->getUndo().undo()); }); }
        Strings redo() { return act ([this] { EXPECT_TRUE (content->getUndo().redo()); }); }

        // The master level slider, found by its component ID in the right panel.
        juce::Slider& master() { return child<juce::Slider> (content->getRight(), "master"); }

        // The processing phase that "APPLY CURVE DESIGN" and "RESET TO FLAT"
        // start locks the window; run at 200 times the speed, it ends in a
        // third of a second.
        void endProcessingLock()
        {
            // Pumps until the whole content takes clicks again. Tests call it after each apply or
            // reset and before the next action.
            EXPECT_TRUE (runUntil ([this] { return acceptsClicks (*content); }));
        }
    };

    // One kind of control: the user's action, then undo, then redo, with
    // the step's name, the commands after each and the value shown after
    // each.
    struct Row
    {
        const char* name;
        std::function<void (MainContentComponent&)> userAction;
        Strings afterAction, afterUndo, afterRedo;
        // shown reads the value on screen as text. shownBefore must hold before the action and
        // after undo; shownAfter must hold after the action and after redo.
        std::function<juce::String (MainContentComponent&)> shown;
        juce::String shownBefore, shownAfter;
    };

    // Turns a number into a juce::String, so numeric values and label texts compare the same way
    // in shown.
    juce::String str (double v) { return juce::String (v); }
}

TEST_F (Undo, EachKindOfControlUndoesAndRedoesWithTheCommandsOfAUserAction)
{
    using C = MainContentComponent;
    using P = BottomSaveComponent::Parameter;
    auto& c = *content;

    // The three command lists are what the action sends, then undo, then redo. A drag sends each
    // value it passes, but undo and redo send only the end value: master -3, -7, -10 undoes to "GA
    // 0" and redoes to "GA -10". Rows with empty lists change only what the window shows.
    const std::vector<Row> rows {
        { "Master level", [] (C& m) { drag (child<juce::Slider> (m.getRight(), "master"), { -3, -7, -10 }); },
          { "GA -3", "GA -7", "GA -10" }, { "GA 0" }, { "GA -10" },
          [] (C& m) { return str (m.getRight().getMasterSliderValue()); }, "0", "-10" },
        { "Mic gain", [] (C& m) { drag (child<juce::Slider> (m.getLeft(), "micGain"), { 195 }); },
          { "ML 195" }, { "ML 190" }, { "ML 195" },
          [] (C&) { return str (LeftComponent::getMlValue()); }, "190", "195" },
        { "Output 3-4 level", [] (C& m) { drag (child<juce::Slider> (m.getBottomPanel(), "level2"), { -1, -3 }); },
          { "LV 3 -1", "LV 3 -3" }, { "LV 3 0" }, { "LV 3 -3" },
          [] (C&) { return str (BottomPanelComponent::getSliderValueLevel3()); }, "0", "-3" },
        { "Compressor threshold", [] (C& m) { drag (m.getBottomSave().getKnob (P::threshold), { 55 }); },
          { "LM 65591" }, { "LM 65590" }, { "LM 65591" },
          [] (C& m) { return m.getBottomSave().getValueLabel (P::threshold).getText(); }, "-60.0", "-59.5" },
        { "Compressor knee", [] (C& m) { type (m.getBottomSave().getValueLabel (P::knee), "0.5"); },
          { "LM 66098" }, { "LM 66048" }, { "LM 66098" },
          [] (C& m) { return m.getBottomSave().getValueLabel (P::knee).getText(); }, "0.00", "0.50" },
        { "Mute", [] (C& m) { child<juce::Button> (m.getRight(), "mute").triggerClick(); },
          { "MU 0" }, { "MU 1" }, { "MU 0" },
          [] (C&) { return str (RightComponent::getMuteStatus()); }, "1", "0" },
        { "Bypass", [] (C& m) { child<juce::Button> (m.getRight(), "bypass").triggerClick(); },
          { "OP 0" }, { "OP 1" }, { "OP 0" },
          [] (C& m) { return child<juce::TextButton> (m.getRight(), "bypass").getButtonText(); }, "PROCESS", "BYPASS" },
        { "Measure mode", [] (C& m) { child<juce::Button> (m.getLeft(), "measure").triggerClick(); },
          { "MT 5 1", "CR 1", "MD 83" }, { "MT 5 0", "CR 0", "MD 83" }, { "MT 5 1", "CR 1", "MD 83" },
          [] (C& m) { return child<juce::TextButton> (m.getLeft(), "measure").getButtonText(); }, "Measure OFF", "Measure ON" },
        { "48V", [] (C& m) { child<juce::Button> (m.getLeft(), "48V").triggerClick(); },
          { "MT 5 0" }, { "MT 5 1" }, { "MT 5 0" },
          [] (C& m) { return str (m.getLeft().getEnable48vState()); }, "1", "0" },
        { "Input channel", [] (C& m) { child<juce::Button> (m.getLeft(), "L").triggerClick(); },
          { "MD 76" }, { "MD 83" }, { "MD 76" },
          [] (C& m) { return child<juce::Button> (m.getLeft(), "L").findColour (juce::TextButton::textColourOffId).toString(); },
          juce::Colours::white.toString(), juce::Colours::orange.toString() },
        { "Output 3-4 mute", [] (C& m) { child<juce::Button> (m.getBottomPanel(), "mute2").triggerClick(); },
          { "MT 2 1" }, { "MT 2 0" }, { "MT 2 1" },
          [] (C&) { return str (BottomPanelComponent::getM2Mute()); }, "0", "1" },
        { "Compressor on/off", [] (C& m) { m.getBottomSave().getOnOffButton().triggerClick(); },
          { "LM 67072" }, { "LM 67073" }, { "LM 67072" },
          [] (C& m) { return m.getBottomSave().getOnOffButton().getButtonText(); }, "COMP_OFF", "COMP_ON" },
        { "Input source", [] (C& m) { choose (child<juce::ComboBox> (m.getRight(), "source"), 2); },
          { "SE 1" }, { "SE 0" }, { "SE 1" },
          [] (C& m) { return str (m.getRight().getAnalogComboValue()); }, "0", "1" },
        { "Clock source", [] (C& m) { choose (child<juce::ComboBox> (m.getBottomSystem(), "clockSource"), 2); },
          { "CS 1", "SC 2" }, { "CS 1", "SC 1" }, { "CS 1", "SC 2" },
          [] (C& m) { return str (m.getBottomSystem().getComboCSValue()); }, "1", "2" },
        { "Stereo format", [] (C& m) { choose (child<juce::ComboBox> (m.getBottomSystem(), "stereoFormat"), 2); },
          { "FO 1", "PN 0" }, { "FO 0", "PN 0" }, { "FO 1", "PN 0" },
          [] (C&) { return str (BottomSystemComponent::getMyMode()); }, "1", "4" },
        { "Filter tap", [] (C& m) { choose (child<juce::ComboBox> (m.getBottomSystem(), "filterTap"), 3); },
          { "AP 1024" }, { "AP 4096" }, { "AP 1024" },
          [] (C& m) { return str (m.getBottomSystem().getComboFilterValue()); }, "5", "3" },
        { "Crossover 1 frequency", [] (C& m) { type (*m.getBottomPanel().getFreqLabel1(), "120"); },
          {}, {}, {},
          [] (C&) { return str (BottomPanelComponent::getFreq1()); }, "50", "120" },
        { "Crossover markers", [] (C& m) { dragView (m.getCenter().getResponseView(), 34, 100); },
          {}, {}, {},
          [] (C& m) { return str (m.getCenter().getResponseView().getCurrentPosBlue()); }, "34", "100" },
        { "Crossover slope", [] (C& m) { choose (m.getCenter().getResponseView().getSlopeBox(), 3); },
          {}, {}, {},
          [] (C& m) { return str (m.getCenter().getResponseView().getSlopeBox().getSelectedId()); }, "2", "3" },
        { "Curve range moved", [] (C& m) { dragView (m.getCenter().getCurveEditor(), 688, 500, 150); },
          {}, {}, {},
          [] (C&) { return str (CurveComponent::getCurrentPosH()); }, "688", "500" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row starts from the state the rows before it leave, since every row ends redone.
        EXPECT_EQ (row.shown (c), row.shownBefore);

        EXPECT_EQ (act ([&] { row.userAction (c); }), row.afterAction);
        EXPECT_EQ (row.shown (c), row.shownAfter);
        // The step takes the row's name, the same text the Undo menu item shows after "Undo".
        EXPECT_EQ (history().getUndoName(), juce::String (row.name));

        EXPECT_EQ (undo(), row.afterUndo);
        EXPECT_EQ (row.shown (c), row.shownBefore);
        EXPECT_EQ (history().getRedoName(), juce::String (row.name));

        EXPECT_EQ (redo(), row.afterRedo);
        EXPECT_EQ (row.shown (c), row.shownAfter);
        // After the redo of the only pending step, nothing is left to redo.
        EXPECT_FALSE (history().canRedo());
    }

    EXPECT_EQ (history().getNumUndoSteps(), (int) rows.size()) << "nothing an undo or redo set off became a step";
}

TEST_F (Undo, ADragIsOneStep)
{
    // Six values in one gesture, then two marker drags, each its own gesture: three steps. Undo
    // runs newest first, so the marker steps send nothing and the master step sends GA 0.
    act ([&] { drag (master(), { -1, -2, -3, -4, -5, -6 }); });
    act ([&] { dragView (content->getCenter().getResponseView(), 34, 60); });
    act ([&] { dragView (content->getCenter().getResponseView(), 60, 90); });
    EXPECT_EQ (history().getNumUndoSteps(), 3);

    // The second marker drag undone shows 60, where it started; the first undone shows 34.
    EXPECT_EQ (undo(), Strings {});
    EXPECT_EQ (content->getCenter().getResponseView().getCurrentPosBlue(), 60);
    EXPECT_EQ (undo(), Strings {});
    EXPECT_EQ (content->getCenter().getResponseView().getCurrentPosBlue(), 34);
    EXPECT_EQ (undo(), Strings { "GA 0" });
    EXPECT_FALSE (history().canUndo());
}

TEST_F (Undo, TenStepsUndoneInOrderRestoreTheFirstState)
{
    // Ten separate gestures, each setting -i. Undoing step i sends the value before it, -(i-1), so
    // the last undo sends GA 0.
    for (int i = 1; i <= 10; ++i)
        act ([&] { drag (master(), { (double) -i }); });
    ASSERT_EQ (history().getNumUndoSteps(), 10);

    Strings sent;
    for (int i = 0; i < 10; ++i)
        for (auto& command : undo())
            sent.push_back (command);

    EXPECT_EQ (sent, (Strings { "GA -9", "GA -8", "GA -7", "GA -6", "GA -5", "GA -4", "GA -3", "GA -2", "GA -1", "GA 0" }));
    EXPECT_EQ (master().getValue(), 0.0);
    // With every step undone, undo reports false.
    EXPECT_FALSE (content->getUndo().undo());

    for (int i = 0; i < 10; ++i)
        redo();
    // Ten redos bring back the last value, -10.
    EXPECT_EQ (master().getValue(), -10.0);
}

TEST_F (Undo, AUnitReportBetweenAChangeAndItsUndoIsNoStep)
{
    act ([&] { drag (master(), { -10 }); });

    // The unit reports another master level: shown and sent back, no step.
    const auto fromUnit = act ([&] {
        // A "GN" report carrying -20 and the unit's address, delivered through the receiver as if
        // it came over the network.
        ReceiverTest::receive (content->getReceiver(), ReceiverTest::report ("GN", { -20.0f, std::string ("127.0.0.1") }));
    });
    EXPECT_EQ (fromUnit, Strings { "GA -20" });
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    // The step keeps its own before and after values: undo sends 0, not the reported -20, and redo
    // sends -10.
    EXPECT_EQ (undo(), Strings { "GA 0" });
    EXPECT_EQ (redo(), Strings { "GA -10" });
    EXPECT_EQ (history().getNumUndoSteps(), 1);
}

TEST_F (Undo, AParameterLoadAndAUnitSwitchClearTheHistory)
{
    act ([&] { drag (master(), { -10 }); });
    ASSERT_TRUE (history().canUndo());

    auto file = juce::File (VELD72_SOURCE_DIR "/tests/fixtures/parameter").getChildFile ("golden-load.parameter");
    content->getTop().OpenPara (file);
    // The load's commands are sent during this longer pump and thrown away by the bare read below.
    pump (200);
    unit->commands();
    EXPECT_FALSE (history().canUndo()) << "the loaded values are no steps either";
    EXPECT_FALSE (content->getUndo().undo());
    // An empty act shows that nothing was left to send.
    EXPECT_EQ (act ([] {}), Strings {});

    act ([&] { drag (master(), { 5 }); });
    ASSERT_TRUE (history().canUndo());
    auto& top = content->getTop();
    // Selecting another slot, even one with the same local address, switches unit and clears both
    // undo and redo.
    top.setSlot (2, { "127.0.0.1", UnitAddress::defaultCommandPort });
    top.buttonClicked (&top.getAddressButton (2));
    pump();
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (history().canRedo());
}

TEST_F (Undo, SettersAndStartUpValuesAreNoSteps)
{
    auto& right = content->getRight();
    // Each setter changes a control from code rather than from user input, and none leaves a step.
    act ([&] {
        right.setMasterSliderValue (-5.0f);
        right.setAnalogComboValue (1);
        right.setMuteStatus1 (false);
        content->getBottomSystem().setComboSFValue (3);
        content->getBottomPanel().setFreq2 (700);
        content->getBottomSave().setLmtThresholdSliderValue (100.0f);
        content->getCenter().getResponseView().setCurrentPosBlue (80);
    });
    EXPECT_FALSE (history().canUndo());
}

TEST_F (Undo, KeysAndFileMenu)
{
    auto& undoKeys = content->getUndo();
    // Key presses go straight to the undo component's keyPressed, which returns whether it took
    // the key.
    const auto press = [&] (int key, int mods) { return undoKeys.keyPressed (juce::KeyPress (key, mods, 0), content.get()); };
    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    auto& top = content->getTop();
    auto menuItems = [&top]
    {
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = top.createFileMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == TopComponent::undoMenuItem || it.getItem().itemID == TopComponent::redoMenuItem)
                items.emplace_back (it.getItem().text, it.getItem().isEnabled);
        return items;
    };

    using Items = std::vector<std::pair<juce::String, bool>>;
    // With an empty history, both items are disabled and carry no step name.
    EXPECT_EQ (menuItems(), (Items { { "Undo", false }, { "Redo", false } }));

    act ([&] { drag (master(), { -4 }); });
    EXPECT_EQ (menuItems(), (Items { { "Undo Master level", true }, { "Redo", false } }));

    // cmd+z undoes, and cmd+shift+Z and cmd+y redo. The menu items below do the same through
    // fileMenuItemChosen.
    EXPECT_EQ (act ([&] { EXPECT_TRUE (press ('z', cmd)); }), Strings { "GA 0" });
    EXPECT_EQ (menuItems(), (Items { { "Undo", false }, { "Redo Master level", true } }));
    EXPECT_EQ (act ([&] { EXPECT_TRUE (press ('Z', cmd | shift)); }), Strings { "GA -4" });
    EXPECT_EQ (act ([&] { top.fileMenuItemChosen (TopComponent::undoMenuItem); }), Strings { "GA 0" });
    EXPECT_EQ (act ([&] { EXPECT_TRUE (press ('y', cmd)); }), Strings { "GA -4" });
    EXPECT_EQ (act ([&] { top.fileMenuItemChosen (TopComponent::undoMenuItem); }), Strings { "GA 0" });
    EXPECT_EQ (act ([&] { top.fileMenuItemChosen (TopComponent::redoMenuItem); }), Strings { "GA -4" });

    // Without the command modifier, or with another letter, the keys are not taken.
    EXPECT_FALSE (press ('z', 0));
    EXPECT_FALSE (press ('x', cmd));

    // The items the menu had before keep their numbers.
    std::vector<int> ids;
    const auto menu = top.createFileMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().itemID);
    // The first five file items keep IDs 1 to 5, and 0 marks the separators. Undo and redo come
    // last, after their own separator.
    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 0, TopComponent::addUnitMenuItem, TopComponent::exportMeasurementsMenuItem,
                                        TopComponent::loadHouseCurveMenuItem, 0, TopComponent::undoMenuItem, TopComponent::redoMenuItem }));
}

TEST_F (Undo, TheHistoryKeepsTwoHundredSteps)
{
    // maxSteps + 5 gestures. Alternating -1 and -2 makes each gesture end at a value other than
    // its start, and the count stops at maxSteps.
    for (int i = 0; i < UndoHistory::maxSteps + 5; ++i)
    {
        const juce::Slider::ScopedDragNotification gesture (master());
        master().setValue (i % 2 == 0 ? -1.0 : -2.0, juce::dontSendNotification);
    }

    EXPECT_EQ (history().getNumUndoSteps(), UndoHistory::maxSteps);
}

TEST_F (Undo, CurveEditsUndoneRestoreThePointsAndTheNextApply)
{
    auto& editor = content->getCenter().getCurveEditor();
    const auto paint = [&editor] { editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); };
    paint();

    // Clicks APPLY CURVE DESIGN and keeps what it sent, then waits out the processing lock so the
    // next action is taken.
    const auto applied = [&]
    {
        const auto sent = act ([&] { editor.getApplyButton().triggerClick(); });
        endProcessingLock();
        return sent;
    };
    const auto startPoints = editor.getPointTopLefts();
    const auto startApply = applied();
    ASSERT_FALSE (startApply.empty());
    EXPECT_EQ (history().getNumUndoSteps(), 0) << "the first apply has nothing to go back to";

    // Add a point on the curve, drag another, delete a third.
    act ([&] { editor.mouseDoubleClick (eventAt (editor, editor, { 400, 112 }, { 400, 112 }, 2)); });
    ASSERT_EQ (editor.getNumPoints(), 3);
    EXPECT_EQ (history().getUndoName(), "Curve point added");

    // Point 0 is dragged from (300, 112) to (250, 60); its events are given in editor coordinates
    // with the point as originator.
    auto& moved = *editor.getPoint (0);
    act ([&] {
        moved.mouseDown (eventAt (editor, moved, { 300, 112 }, { 300, 112 }));
        moved.mouseDrag (eventAt (editor, moved, { 250, 60 }, { 300, 112 }));
        moved.mouseUp (eventAt (editor, moved, { 250, 60 }, { 300, 112 }));
    });
    EXPECT_EQ (history().getUndoName(), "Curve point moved");

    auto& deleted = *editor.getPoint (1);
    // A double-click on a point deletes it, leaving two.
    act ([&] { deleted.mouseDoubleClick (eventAt (editor, deleted, { 500, 112 }, { 500, 112 }, 2)); });
    ASSERT_EQ (editor.getNumPoints(), 2);
    EXPECT_EQ (history().getUndoName(), "Curve point deleted");
    EXPECT_NE (editor.getPointTopLefts(), startPoints);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (undo(), Strings {}) << "editing the curve sends nothing";

    // Three undos put back the starting points, and applying them sends exactly what the first
    // apply sent.
    EXPECT_EQ (editor.getPointTopLefts(), startPoints);
    EXPECT_EQ (applied(), startApply);

    // Redone, the three edits come back.
    for (int i = 0; i < 3; ++i)
        redo();
    // Redone, the count is two again and the points differ from the start.
    EXPECT_EQ (editor.getNumPoints(), 2);
    EXPECT_NE (editor.getPointTopLefts(), startPoints);
}

TEST_F (Undo, ResetToFlatUndoneSendsTheCurveBefore)
{
    auto& editor = content->getCenter().getCurveEditor();
    auto& point = *editor.getPoint (0);
    act ([&] {
        point.mouseDown (eventAt (editor, point, { 300, 112 }, { 300, 112 }));
        point.mouseDrag (eventAt (editor, point, { 300, 40 }, { 300, 112 }));
        point.mouseUp (eventAt (editor, point, { 300, 40 }, { 300, 112 }));
    });
    const auto edited = editor.getPointTopLefts();
    // What applying the edited curve sends, kept to compare with the undo of the reset.
    const auto editedApply = act ([&] { editor.getApplyButton().triggerClick(); });
    endProcessingLock();

    // Reset sends commands, changes the points and makes a "Reset to flat" step.
    const auto reset = act ([&] { editor.getResetButton().triggerClick(); });
    endProcessingLock();
    ASSERT_FALSE (reset.empty());
    EXPECT_NE (editor.getPointTopLefts(), edited);
    EXPECT_EQ (history().getUndoName(), "Reset to flat");

    EXPECT_EQ (undo(), editedApply) << "the unit gets the curve before, as APPLY CURVE DESIGN sends it";
    EXPECT_EQ (editor.getPointTopLefts(), edited);

    EXPECT_FALSE (content->getUndo().redo()) << "the processing phase locks the window, keys and menu too";
    EXPECT_EQ (act ([] {}), Strings {});
    // Once the lock started by the undo has ended, redo sends the reset's commands again.
    endProcessingLock();
    EXPECT_EQ (redo(), reset);
}

//==============================================================================
// Undo and redo do nothing while the window, the step's panel or its control
// takes no clicks, and work again once it does.
namespace
{
    struct LockRow
    {
        const char* name;
        // prepare brings the window into the state a row needs. lock takes clicks away from the
        // control's reach, and unlock gives them back.
        std::function<void (MainContentComponent&)> prepare, userAction, lock, unlock;
        Strings afterUndo;
    };

    // Clicks the button with the given component ID under parent.
    void click (juce::Component& parent, const juce::String& id) { child<juce::Button> (parent, id).triggerClick(); }
}

TEST_F (Undo, UndoAndRedoRefuseWhileTheControlItsPanelOrTheWindowTakesNoClicks)
{
    using C = MainContentComponent;
    const auto lockWindow = [] (C& m) { m.setInterceptsMouseClicks (false, false); };
    const auto unlockWindow = [] (C& m) { m.setInterceptsMouseClicks (true, true); };
    // Clicks measure unless LeftComponent::getM48v() already returns true, so the row starts the
    // same whatever state the rows before it leave.
    const auto measureOn = [] (C& m) { if (! LeftComponent::getM48v()) click (m.getLeft(), "measure"); };
    // Each click on check toggles the check phase, so the same click serves as both lock and
    // unlock.
    const auto check = [] (C& m) { click (m.getLeft(), "check"); };

    // Each row locks the step's control a different way: the window for the first row, the check
    // phase for Mute and Master level, setM48v (false) for Input channel, the output configuration
    // for Output 1-2 mute, and the top bar's clicks for Unit name. The second Master level row
    // undoes to -5, where the first row's redo left it.
    const std::vector<LockRow> rows {
        { "Master level", {}, [] (C& m) { drag (child<juce::Slider> (m.getRight(), "master"), { -5 }); },
          lockWindow, unlockWindow, { "GA 0" } },
        { "Mute", measureOn, [] (C& m) { click (m.getRight(), "mute"); }, check, check, { "MU 1" } },
        { "Master level", measureOn, [] (C& m) { drag (child<juce::Slider> (m.getRight(), "master"), { -3 }); },
          check, check, { "GA -5" } },
        { "Measure mode", [] (C& m) { if (LeftComponent::getM48v()) click (m.getLeft(), "measure"); },
          [] (C& m) { click (m.getLeft(), "measure"); }, check, check, { "MT 5 0", "CR 0", "MD 83" } },
        { "Input channel", measureOn, [] (C& m) { click (m.getLeft(), "L"); },
          [] (C& m) { m.getLeft().setM48v (false); }, [] (C& m) { m.getLeft().setM48v (true); }, { "MD 83" } },
        { "Output 1-2 mute", [] (C& m) { m.getBottomSystem().setComboSubValue (2); },
          [] (C& m) { click (m.getBottomPanel(), "mute1"); },
          [] (C& m) { m.getBottomSystem().setComboSubValue (1); }, [] (C& m) { m.getBottomSystem().setComboSubValue (2); },
          { "MT 1 0" } },
        { "Unit name", {}, [] (C& m) { type (m.getTop().getUnitLabel (1), "Stage left"); },
          [] (C& m) { m.getTop().setInterceptsMouseClicks (false, false); },
          [] (C& m) { m.getTop().setInterceptsMouseClicks (true, true); }, {} },
    };

    auto& c = *content;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.prepare)
            act ([&] { row.prepare (c); });

        act ([&] { row.userAction (c); });
        ASSERT_EQ (history().getUndoName(), juce::String (row.name));

        act ([&] { row.lock (c); });
        // A refused undo sends nothing and keeps the step.
        EXPECT_EQ (act ([&] { EXPECT_FALSE (content->getUndo().undo()); }), Strings {});
        EXPECT_EQ (history().getUndoName(), juce::String (row.name)) << "the step stays";

        act ([&] { row.unlock (c); });
        const auto undone = undo();
        // The Unit name row does not check what it sends, so its list is empty.
        if (! row.afterUndo.empty())
            EXPECT_EQ (undone, row.afterUndo);
        EXPECT_EQ (history().getRedoName(), juce::String (row.name));

        act ([&] { row.lock (c); });
        // Redo is refused the same way while locked.
        EXPECT_EQ (act ([&] { EXPECT_FALSE (content->getUndo().redo()); }), Strings {});
        act ([&] { row.unlock (c); });
        redo();
        EXPECT_EQ (history().getUndoName(), juce::String (row.name));
    }
}

TEST_F (Undo, TheCheckPhaseHoldsTheStepsOfTheLockedControls)
{
    auto& c = *content;
    // Measure is switched on outside act; its commands come back with the next act's read, which
    // is not compared.
    click (c.getLeft(), "measure");
    act ([&] { click (c.getRight(), "mute"); });
    act ([&] { click (c.getLeft(), "check"); });

    EXPECT_EQ (act ([&] { EXPECT_FALSE (content->getUndo().undo()); }), Strings {});
    EXPECT_FALSE (RightComponent::getMuteStatus()) << "the mute stays as clicked while the check runs";

    // A second click on check ends the phase, and the held step then undoes with "MU 1".
    act ([&] { click (c.getLeft(), "check"); });
    EXPECT_EQ (undo(), Strings { "MU 1" });
}

//==============================================================================
TEST_F (Undo, ResetToFlatUndoneSendsTheLastAppliedCurveAndKeepsTheEditorsDraft)
{
    auto& editor = content->getCenter().getCurveEditor();
    const auto movePoint = [&] (int index, juce::Point<float> from, juce::Point<float> to)
    {
        auto& point = *editor.getPoint (index);
        act ([&] {
            point.mouseDown (eventAt (editor, point, from, from));
            point.mouseDrag (eventAt (editor, point, to, from));
            point.mouseUp (eventAt (editor, point, to, from));
        });
    };

    // Point 0 is raised from y 112 to 40 and applied, so the unit runs this curve.
    movePoint (0, { 300, 112 }, { 300, 40 });
    const auto appliedCurve = editor.getPointTopLefts();
    const auto applied = act ([&] { editor.getApplyButton().triggerClick(); });
    endProcessingLock();

    // Moved again but not applied: a draft the unit never had.
    movePoint (1, { 500, 112 }, { 500, 60 });
    const auto draft = editor.getPointTopLefts();

    act ([&] { editor.getResetButton().triggerClick(); });
    endProcessingLock();

    EXPECT_EQ (undo(), applied) << "the unit gets the applied curve back, never the draft";
    EXPECT_EQ (editor.getPointTopLefts(), draft) << "the editor shows the draft again";
    endProcessingLock();

    // Applied again, the draft goes out as it would have before the reset.
    editor.getApplyButton().triggerClick();
    pump (40);
    EXPECT_NE (unit->commands(), applied);
    endProcessingLock();
    EXPECT_NE (appliedCurve, draft);
}

TEST_F (Undo, ResetToFlatWithNothingAppliedBeforeUndoneOnlyPutsBackTheEditor)
{
    auto& editor = content->getCenter().getCurveEditor();
    auto& point = *editor.getPoint (0);
    act ([&] {
        point.mouseDown (eventAt (editor, point, { 300, 112 }, { 300, 112 }));
        point.mouseDrag (eventAt (editor, point, { 300, 40 }, { 300, 112 }));
        point.mouseUp (eventAt (editor, point, { 300, 40 }, { 300, 112 }));
    });
    // The moved points, never applied, are the draft that the reset replaces.
    const auto draft = editor.getPointTopLefts();

    const auto reset = act ([&] { editor.getResetButton().triggerClick(); });
    endProcessingLock();
    ASSERT_FALSE (reset.empty());

    EXPECT_EQ (undo(), Strings {}) << "the unit never had the draft: nothing is sent";
    EXPECT_TRUE (acceptsClicks (*content)) << "and no processing phase starts";
    EXPECT_EQ (editor.getPointTopLefts(), draft);

    // Redo sends the reset again, which starts a processing lock.
    EXPECT_EQ (redo(), reset);
    endProcessingLock();
}

//==============================================================================
TEST_F (Undo, ApplyCrossOverIsAStepThatPutsBackWhatTheUnitRan)
{
    auto& c = *content;
    auto& view = c.getCenter().getResponseView();
    const auto endBusyPhase = [&] { EXPECT_TRUE (runUntil ([&] { return acceptsClicks (c); })); };
    // Shows the blue, green and red marker positions in one string, in the form the "CP" arguments
    // take below.
    const auto shownMarkers = [&] { return std::to_string (view.getCurrentPosBlue()) + " " + std::to_string (view.getCurrentPosGreen())
                                           + " " + std::to_string (view.getCurrentPosRed()); };
    // Searches from the end for the last command starting with "CP " and returns its arguments, or
    // an empty string if none was sent.
    const auto lastMarkersSent = [] (const Strings& sent)
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->rfind ("CP ", 0) == 0)
                return it->substr (3);
        return std::string();
    };

    act ([&] { choose (child<juce::ComboBox> (c.getBottomSystem(), "stereoFormat"), 2); });
    act ([&] { dragView (view, 34, 100); });
    act ([&] { choose (view.getSlopeBox(), 3); });
    // The first apply sends blue at 100 with green and red at 400 and 600, and becomes a step
    // named Apply CrossOver.
    const auto before = act ([&] { view.getApplyButton().triggerClick(); });
    endBusyPhase();
    ASSERT_EQ (lastMarkersSent (before), "100 400 600");
    EXPECT_EQ (history().getUndoName(), "Apply CrossOver");

    // The markers move on to 200, and a second apply follows.
    act ([&] { dragView (view, 100, 200); });
    const auto applied = act ([&] { view.getApplyButton().triggerClick(); });
    endBusyPhase();
    ASSERT_EQ (lastMarkersSent (applied), "200 400 600");

    // The marker drag before the apply cannot be undone past it: the first
    // undo sends what the unit ran before and shows it.
    const auto undone = undo();
    EXPECT_EQ (lastMarkersSent (undone), "100 400 600");
    EXPECT_EQ (shownMarkers(), "100 400 600");
    EXPECT_EQ (undone, before) << "sent as \"Apply CrossOver\" sends it";
    endBusyPhase();

    EXPECT_EQ (undo(), Strings {}) << "the drag after the first apply: markers only";
    EXPECT_EQ (shownMarkers(), "100 400 600");

    // The first apply: slope, markers and output configuration as they were
    // before the user's first change (the stereo format chosen first).
    const auto first = undo();
    endBusyPhase();
    EXPECT_EQ (lastMarkersSent (first), "34 400 600");
    EXPECT_EQ (shownMarkers(), "34 400 600");
    EXPECT_EQ (view.getSlopeBox().getSelectedId(), 2);
    // Undoing the first apply also puts back the stereo format chosen before it, 1, and slope 2.
    EXPECT_EQ (c.getBottomSystem().getComboSFValue(), 1);
    EXPECT_NE (std::find (first.begin(), first.end(), "HI 1 1 20 24"), first.end()) << ::testing::PrintToString (first);

    // Redone: the stereo format chosen again (its own commands), then the apply.
    const auto redone = redo();
    ASSERT_GE (redone.size(), before.size());
    // Compares only the tail: redone's last before.size() commands must equal what the first apply
    // sent.
    EXPECT_EQ (Strings (redone.end() - (std::ptrdiff_t) before.size(), redone.end()), before);
    endBusyPhase();
    EXPECT_EQ (shownMarkers(), "100 400 600");
    EXPECT_EQ (view.getSlopeBox().getSelectedId(), 3);
}

TEST_F (Undo, ApplyCrossOverOfAnotherOutputConfigurationAloneIsAStep)
{
    auto& c = *content;
    auto& view = c.getCenter().getResponseView();
    auto& stereoFormat = child<juce::ComboBox> (c.getBottomSystem(), "stereoFormat");
    const auto endBusyPhase = [&] { EXPECT_TRUE (runUntil ([&] { return acceptsClicks (c); })); };

    // A new output configuration alone, with markers and slope untouched, still makes the apply a
    // step.
    act ([&] { choose (stereoFormat, 2); });
    const auto steps = history().getNumUndoSteps();
    const auto applied = act ([&] { view.getApplyButton().triggerClick(); });
    endBusyPhase();
    ASSERT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_EQ (history().getUndoName(), "Apply CrossOver");

    // Undone, the configuration before is chosen and applied again.
    const auto undone = undo();
    endBusyPhase();
    EXPECT_EQ (c.getBottomSystem().getComboSFValue(), 1);
    EXPECT_NE (undone, applied);
    EXPECT_NE (std::find (undone.begin(), undone.end(), "CM 2"), undone.end());

    // Redone: the configuration chosen again (its own "FO"), then the apply.
    const auto redone = redo();
    endBusyPhase();
    ASSERT_GE (redone.size(), applied.size());
    EXPECT_EQ (Strings (redone.end() - (std::ptrdiff_t) applied.size(), redone.end()), applied);
    EXPECT_EQ (c.getBottomSystem().getComboSFValue(), 2);
}

TEST_F (Undo, ApplyCrossOverAfterAUnitReportStartsFromTheReportedMarkers)
{
    auto& view = content->getCenter().getResponseView();
    act ([&] { dragView (view, 34, 100); });
    act ([&] { view.getApplyButton().triggerClick(); });
    EXPECT_TRUE (runUntil ([&] { return acceptsClicks (*content); }));

    // The unit reports other markers (as after "RK"); applying them
    // unchanged is no step.
    view.setCurrentPosBlue (60);
    const auto steps = history().getNumUndoSteps();
    act ([&] { view.getApplyButton().triggerClick(); });
    EXPECT_TRUE (runUntil ([&] { return acceptsClicks (*content); }));
    // Applying markers the unit already reported sends them but adds no step.
    EXPECT_EQ (history().getNumUndoSteps(), steps);

    act ([&] { dragView (view, 60, 120); });
    act ([&] { view.getApplyButton().triggerClick(); });
    EXPECT_TRUE (runUntil ([&] { return acceptsClicks (*content); }));
    undo();
    // Undo puts back 60, the reported value, not the 100 from the earlier apply.
    EXPECT_EQ (view.getCurrentPosBlue(), 60);
}

//==============================================================================
TEST_F (Undo, TheArrowKeysInAComboBoxAndTheUnitNameAreSteps)
{
    using C = MainContentComponent;
    struct KeyRow
    {
        const char* name;
        std::function<juce::ComboBox& (C&)> box;
        Strings afterKey;
    };

    const std::vector<KeyRow> rows {
        { "Input source", [] (C& m) -> juce::ComboBox& { return child<juce::ComboBox> (m.getRight(), "source"); }, { "SE 1" } },
        { "Clock source", [] (C& m) -> juce::ComboBox& { return child<juce::ComboBox> (m.getBottomSystem(), "clockSource"); }, { "CS 1", "SC 2" } },
        { "Filter tap", [] (C& m) -> juce::ComboBox& { return child<juce::ComboBox> (m.getBottomSystem(), "filterTap"); }, { "AP 2048" } },
        { "Compressor band", [] (C& m) -> juce::ComboBox& { return m.getBottomSave().getBandBox(); }, {} },
        { "Crossover slope", [] (C& m) -> juce::ComboBox& { return m.getCenter().getResponseView().getSlopeBox(); }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& box = row.box (*content);
        const auto before = box.getSelectedId();
        // Filter tap is moved with the up key, the others with the down key.
        const auto key = row.name == std::string ("Filter tap") ? juce::KeyPress::upKey : juce::KeyPress::downKey;

        const auto sent = act ([&] { EXPECT_TRUE (box.keyPressed (juce::KeyPress (key))); });
        // Compressor band and Crossover slope send nothing, so for them only the selection is
        // checked.
        if (! row.afterKey.empty())
            EXPECT_EQ (sent, row.afterKey);
        const auto after = box.getSelectedId();
        ASSERT_NE (after, before);
        EXPECT_EQ (history().getUndoName(), juce::String (row.name));

        // Undo puts the previous selection back and redo the new one, sending the key's commands
        // again.
        undo();
        EXPECT_EQ (box.getSelectedId(), before);
        const auto redone = redo();
        if (! row.afterKey.empty())
            EXPECT_EQ (redone, row.afterKey);
        EXPECT_EQ (box.getSelectedId(), after);
    }

    // A name typed into a slot that is not selected names the selected unit;
    // undone, the slot's text before goes back on its label alone, as it was
    // never that unit's name. Typed into the selected slot, undo sends the
    // name before.
    auto& top = content->getTop();
    // Label 2's text is kept to compare after the undo.
    auto& label = top.getUnitLabel (2);
    const auto name = label.getText();
    EXPECT_EQ (act ([&] { type (label, "FOH"); }), Strings { "UN 'FOH'" });
    EXPECT_EQ (history().getUndoName(), "Unit name");
    EXPECT_EQ (undo(), Strings {});
    EXPECT_EQ (label.getText(), name);
    EXPECT_EQ (redo(), Strings {});
    EXPECT_EQ (label.getText(), "FOH");

    // Filling slot 2 with the loopback address and clicking it makes slot 2 the selected one.
    top.setSlot (2, { "127.0.0.1", UnitAddress::defaultCommandPort });
    act ([&] { top.buttonClicked (&top.getAddressButton (2)); });
    EXPECT_EQ (act ([&] { type (label, "Stage"); }), Strings { "UN 'Stage'" });
    // Undoing a name typed into the selected slot sends the name before, FOH, which the redo above
    // left on label 2.
    EXPECT_EQ (undo(), Strings { "UN 'FOH'" });
    EXPECT_EQ (label.getText(), "FOH");
}

TEST (CurveEdit, NamesTheEdit)
{
    // A snapshot with two points, both end levels at 112, and markers at 13 and 688; each copy
    // below changes one thing.
    CurveEdit::Snapshot a;
    a.pointTopLefts = { { 294, 106 }, { 494, 106 } };
    a.p1Level = a.p2Level = 112;
    a.fromMarker = 13.0f;
    a.toMarker = 688.0f;

    auto added = a, moved = a, ends = a, range = a;
    added.pointTopLefts.push_back ({ 394, 106 });
    moved.pointTopLefts[1] = { 450, 80 };
    ends.p2Level = 60;
    range.fromMarker = 40.0f;

    // The order of arguments matters: the same pair swapped names the opposite edit, and identical
    // snapshots give an empty name.
    EXPECT_EQ (CurveEdit::describe (a, added), "Curve point added");
    EXPECT_EQ (CurveEdit::describe (added, a), "Curve point deleted");
    EXPECT_EQ (CurveEdit::describe (a, moved), "Curve point moved");
    EXPECT_EQ (CurveEdit::describe (a, ends), "Curve end point moved");
    EXPECT_EQ (CurveEdit::describe (a, range), "Curve range moved");
    EXPECT_EQ (CurveEdit::describe (a, a), "");
}

//==============================================================================
// A choice from the real popup list, which needs a display: run under Xvfb
// (tests/scripts/undo_popup_under_xvfb.sh) and skipped elsewhere.
namespace
{
    bool haveDisplay()
    {
        // With no primary display there is no display to use, and the test is skipped.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        // A test process has Xlib's default error handler, which ends the
        // process on a request a server without a window manager refuses.
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        // RTLD_NOLOAD returns a handle only if libX11 is already loaded, so nothing new is loaded;
        // the error handler is then replaced by one that returns 0. The handler types use void* so
        // no Xlib header is needed.
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }
}

TEST_F (Undo, WindowAChoiceFromThePopupListIsAStep)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    // The content goes on the desktop so that showPopup has a window to open the list from.
    content->addToDesktop (0);
    content->setVisible (true);
    pump();

    auto& source = child<juce::ComboBox> (content->getRight(), "source");
    ASSERT_TRUE (source.isShowing());
    source.showPopup();
    // The open list is the modal component, and keys are sent to it as a user's keyboard would
    // send them.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);

    // Down to "AES/EBU", then return, as a user does with the list open.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // Return closes the list with the highlighted item, and act's pump runs the posted choice.
    const auto chosen = act ([&] { menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); });
    EXPECT_EQ (chosen, Strings { "SE 1" });
    EXPECT_EQ (source.getSelectedId(), 2);
    EXPECT_EQ (history().getUndoName(), "Input source");

    EXPECT_EQ (undo(), Strings { "SE 0" });
    EXPECT_EQ (source.getSelectedId(), 1);

    // The list closed without a choice: no step.
    source.showPopup();
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    // Closes every open menu without a choice.
    act ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    EXPECT_FALSE (source.isPopupActive());
    // The earlier step was undone, so nothing is left to undo, and the dismissal leaves the redo
    // in place.
    EXPECT_FALSE (history().canUndo());
    EXPECT_TRUE (history().canRedo());

    // Taken off the desktop before TearDown destroys the content.
    content->removeFromDesktop();
}
