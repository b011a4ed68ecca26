/*
 * Defines the shared objects declared in the header, and the helpers that read and change the
 * selected unit's own settings. unitValues asks sendCommand for the selected unit each time, so
 * sendCommand has to be defined above it. The settings store is created on its first use, under
 * the user's application data folder.
 */
#include "link/Globals.h"

#include "link/UserAlerts.h"

// Created in this order; destroyed at exit in the reverse order.
juce::XmlElement allValue ("allValue");
juce::File chosenSave;
Command sendCommand;
// Returns the selected unit's stamp, or an empty Selection while no unit is selected.
ValueOrigins unitValues { []
{
    const auto unit = sendCommand.getSelectedUnit();
    return unit.isNone() ? ValueOrigins::Selection {} : unit.stamp;
} };
juce::WaitableEvent waitAbleEvent { false };
juce::WaitableEvent waitFftEvent { false };

UnitOwnSettings& unitOwnSettings()
{
    static UnitOwnSettings settings { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                          .getChildFile ("VELD72")
                                          .getChildFile ("unit-settings.txt") };
    return settings;
}

UnitOwnSettings::Settings selectedUnitOwnSettings()
{
    const auto unit = sendCommand.getSelectedUnit();
    return unit.isNone() ? UnitOwnSettings::Settings {} : unitOwnSettings().get (unit.address);
}

void keepSelectedUnitOwnSettings (const std::function<void (UnitOwnSettings::Settings&)>& change)
{
    const auto unit = sendCommand.getSelectedUnit();
    if (unit.isNone())
        return;

    const auto before = unitOwnSettings().get (unit.address);
    auto after = before;
    change (after);

    // Writes when the settings changed, and also when the unit has none stored yet, so a first
    // change is saved even if it leaves the defaults as they were.
    if (! (after == before) || ! unitOwnSettings().isKnownUnit (unit.address))
        unitOwnSettings().set (unit.address, after);
}

bool knownOrTold (const juce::String& action, const std::vector<UserSetting>& settings)
{
    if (sendCommand.getSelectedUnit().isNone())
        return true;

    // Reached only with a unit selected; the settings whose values are not yet known are named in
    // the alert.
    const auto unknown = unitValues.unknownAmong (settings);
    if (unknown.empty())
        return true;

    UserAlerts::show (UserAlerts::Icon::info, "Not known yet", UnitValueTexts::waitsFor (action, unknown));
    return false;
}
