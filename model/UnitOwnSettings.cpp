/*
 * Keeps each unit's own settings in memory, read from one text file on first use and written back
 * whole on every set. The map holds the settings and the order list ranks addresses from least to
 * most recently set; toText writes lines in that order and fromText rebuilds both, so which units
 * are dropped first survives a restart.
 */
#include "model/UnitOwnSettings.h"

#include "model/PlatformFiles.h"

namespace
{
    bool isChannel (char c) noexcept { return c == 'L' || c == 'R' || c == 'S'; }

    // An address as a unit can have it: no spaces, of a bounded length.
    bool isAddressText (const juce::String& a)
    {
        return a.isNotEmpty() && a.length() <= 64 && ! a.containsAnyOf (" \t\r\n");
    }
}

UnitOwnSettings::UnitOwnSettings (juce::File f) : file (std::move (f)) {}

void UnitOwnSettings::load()
{
    // Loading happens once: a missing or oversized file leaves the map empty and is not read
    // again, so a later set writes a file holding only the units set since.
    if (loaded)
        return;

    loaded = true;
    if (file.existsAsFile() && file.getSize() <= maxFileBytes)
        units = fromText (file.loadFileAsString(), &order);
}

UnitOwnSettings::Settings UnitOwnSettings::get (const juce::String& unitAddress) const
{
    // The const_cast lets the first get or isKnownUnit read the file on demand.
    const_cast<UnitOwnSettings*> (this)->load();
    const auto found = units.find (unitAddress);
    return found != units.end() ? found->second : Settings {};
}

bool UnitOwnSettings::isKnownUnit (const juce::String& unitAddress) const
{
    const_cast<UnitOwnSettings*> (this)->load();
    return units.count (unitAddress) != 0;
}

bool UnitOwnSettings::set (const juce::String& unitAddress, const Settings& settings)
{
    if (! isAddressText (unitAddress))
        return false;

    load();
    units[unitAddress] = settings;
    // Removing then adding moves a known address to the end, making it the last to be dropped; on
    // reaching 257 units the first in order is erased.
    order.removeString (unitAddress);
    order.add (unitAddress);

    while (order.size() > maxUnits)
    {
        units.erase (order[0]);
        order.remove (0);
    }

    // The settings stay changed in memory even when a write step below fails and false is
    // returned.
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // The text goes to a sibling ".new" file first, which PlatformFiles::replace then puts in
    // place of the real file.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
    if (! temporary.replaceWithText (toText (units, order)))
        return false;

    return PlatformFiles::replace (temporary.getFullPathName(), file.getFullPathName());
}

juce::String UnitOwnSettings::toText (const std::map<juce::String, Settings>& units, const juce::StringArray& order)
{
    juce::String text;
    for (const auto& address : order)
    {
        const auto found = units.find (address);
        if (found == units.end())
            continue;

        const auto& s = found->second;
        text << address << ' ' << (s.phantomPower ? 1 : 0) << ' ' << juce::String::charToString (s.channel)
             << ' ' << s.slope << '\n';
    }
    return text;
}

std::map<juce::String, UnitOwnSettings::Settings> UnitOwnSettings::fromText (const juce::String& text, juce::StringArray* order)
{
    std::map<juce::String, Settings> result;
    juce::StringArray kept;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields.size() != 4 || ! isAddressText (fields[0]))
            continue;

        const auto phantom = fields[1];
        const auto channel = fields[2];
        const auto slope = fields[3];
        // Each field must match exactly: "1 S 2" reads, while "01 S 2" or "1 s 2" is skipped.
        if ((phantom != "0" && phantom != "1") || channel.length() != 1 || ! isChannel ((char) channel[0])
            || (slope != "1" && slope != "2" && slope != "3"))
            continue;

        result[fields[0]] = { phantom == "1", (char) channel[0], slope.getIntValue() };
        // A repeated address keeps its last line's settings and moves to the end; beyond maxUnits
        // the earliest remaining address is dropped, so the 256 last named are kept.
        kept.removeString (fields[0]);
        kept.add (fields[0]);
        if (kept.size() > maxUnits)
        {
            result.erase (kept[0]);
            kept.remove (0);
        }
    }

    if (order != nullptr)
        *order = kept;
    return result;
}
