/*
 * Checks how the top component's File menu maps Command shortcuts to items, lowercase or capital
 * letter alike, and which presses it refuses. A parameterised table lists each press with the item
 * it should choose or none. A separate test compares every shortcut shown in the menu against the
 * expected set and requires each one to be unique. A last test makes sure a shortcut does nothing
 * while no window is on screen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "panels/TopComponent.h"

#include <map>
#include <optional>
#include <set>

namespace
{
    using juce::ModifierKeys;

    // Builds a key press with no text character, so only the key code and modifiers count.
    juce::KeyPress key (int code, int modifiers)
    {
        return juce::KeyPress (code, ModifierKeys (modifiers), 0);
    }

    constexpr int cmd = ModifierKeys::commandModifier;
    constexpr int shift = ModifierKeys::shiftModifier;
    constexpr int alt = ModifierKeys::altModifier;

    // The key codes a layout gives: the small letter, or with Shift the
    // capital one.
    struct KeyCase
    {
        const char* name;
        juce::KeyPress pressed;
        // An empty value means the press must choose no item.
        std::optional<int> item;
    };

    class FileMenuKeys : public ::testing::TestWithParam<KeyCase> {};

    TEST_P (FileMenuKeys, ChooseTheirItems)
    {
        // Command plus s gives item 3 and adding Shift gives item 1 with either letter case, while
        // Alt or a missing Command gives nothing.
        EXPECT_EQ (TopComponent::fileMenuItemForKey (GetParam().pressed), GetParam().item);
    }

    // Each case is named after its name field, so a failure shows which press went wrong.
    INSTANTIATE_TEST_SUITE_P (Cases, FileMenuKeys, ::testing::Values (
        KeyCase { "saveParameters", key ('s', cmd), 3 },
        KeyCase { "saveParametersCapital", key ('S', cmd), 3 },
        KeyCase { "loadParameters", key ('o', cmd), 4 },
        KeyCase { "saveCurve", key ('S', cmd | shift), 1 },
        KeyCase { "saveCurveSmall", key ('s', cmd | shift), 1 },
        KeyCase { "loadCurve", key ('O', cmd | shift), 2 },
        KeyCase { "export", key ('e', cmd), TopComponent::exportMeasurementsMenuItem },
        KeyCase { "letterAlone", key ('s', 0), std::nullopt },
        KeyCase { "withAlt", key ('s', cmd | alt), std::nullopt },
        KeyCase { "exportWithShift", key ('E', cmd | shift), std::nullopt },
        KeyCase { "undoIsTheHistorys", key ('z', cmd), std::nullopt },
        KeyCase { "redoIsTheHistorys", key ('y', cmd), std::nullopt }
    ), [] (const auto& info) { return std::string (info.param.name); });

    // Each item with a shortcut shows it, undo and redo included; no two
    // items share one.
    TEST (FileMenuKeys, TheMenuShowsEveryShortcut)
    {
        MainContentComponent content;
        std::map<int, juce::String> shown;
        const auto menu = content.getTop().createFileMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().shortcutKeyDescription.isNotEmpty())
                shown[it.getItem().itemID] = it.getItem().shortcutKeyDescription;

        // Descriptions are built the same way the menu renders them, so the strings compare
        // exactly.
        const auto text = [] (int code, int modifiers) { return key (code, modifiers).getTextDescriptionWithIcons(); };
        const std::map<int, juce::String> expected {
            { 1, text ('s', cmd | shift) }, { 2, text ('o', cmd | shift) },
            { 3, text ('s', cmd) }, { 4, text ('o', cmd) },
            { TopComponent::exportMeasurementsMenuItem, text ('e', cmd) },
            { TopComponent::undoMenuItem, text ('z', cmd) }, { TopComponent::redoMenuItem, text ('z', cmd | shift) } };
        EXPECT_EQ (shown, expected);

        std::set<juce::String> distinct;
        for (const auto& [id, description] : shown)
            EXPECT_TRUE (distinct.insert (description).second) << description;
    }

    // Without a window on the screen the menu button takes no click, and
    // neither does a shortcut do anything.
    TEST (FileMenuKeys, NothingWhereTheMenuCannotBeReached)
    {
        MainContentComponent content;
        auto& top = content.getTop();
        int exports = 0;
        top.onExportMeasurements = [&exports] { ++exports; };

        // The press for export is claimed as handled, while Command plus q is not.
        EXPECT_TRUE (top.fileMenuKeyPressed (key ('e', cmd)));
        EXPECT_FALSE (top.fileMenuKeyPressed (key ('q', cmd)));
        // The message loop runs for 30 ms so that any export queued by the press would have fired
        // before the count is checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_EQ (exports, 0);
    }
}
