#pragma once

#include "model/PanelOperations.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Where each unit-side value on screen came from: the selected unit reported
// it, the user set it (a control, an undo, a parameter load), or it is not
// known. Every value belongs to the selection it arrived under; at another
// selection (another unit, the same unit again, the unit answering again
// after it was lost) every value becomes unknown until a report gives it.
//
// Only what is known for this selection may be sent: the paths that send a
// displayed value ask here first. Used on the message thread only.
class ValueOrigins
{
public:
    enum class Origin { unknown, unit, user };
    using Selection = std::uint64_t;

    // currentSelection gives the selection now in force (0: none).
    explicit ValueOrigins (std::function<Selection()> currentSelection);

    void noteFromUnit (const UserSetting&);
    void noteFromUser (const UserSetting&);

    // A value replaced by one nobody vouches for (a file read that did not
    // hold it, say): unknown again.
    void forget (const UserSetting&);

    Origin originOf (const UserSetting&) const;
    bool isKnown (const UserSetting& s) const { return originOf (s) != Origin::unknown; }
    bool allKnown (const std::vector<UserSetting>&) const;
    std::vector<UserSetting> unknownAmong (const std::vector<UserSetting>&) const;

    // Told whenever a setting's origin changes (for the look of its control).
    std::function<void (const UserSetting&)> onChange;

private:
    void note (const UserSetting&, Origin);

    struct Entry
    {
        Origin origin = Origin::unknown;
        Selection selection = 0;
    };

    static std::uint32_t keyOf (const UserSetting&) noexcept;

    std::function<Selection()> currentSelection;
    std::map<std::uint32_t, Entry> entries;
};

namespace UnitValueTexts
{
    // "the mic gain", "band 2's level", "the sub": what a sentence names.
    juce::String describe (const UserSetting&);

    // One sentence: what an action waits for, e.g. "CHECK waits for the
    // unit's mic gain and signal level: they show once the unit reports them."
    juce::String waitsFor (const juce::String& action, const std::vector<UserSetting>& unknown);
}
