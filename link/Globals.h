#pragma once

#include <juce_core/juce_core.h>

#include "link/Command.h"

#include <functional>
#include "model/UnitOwnSettings.h"
#include "model/ValueOrigins.h"

// The objects that exist before the main window: the parameter document and
// its target file, the command channel, where each unit-side value on screen
// came from under the selection in force, and the two auto-reset wait events
// ("OK" wakes the network status thread, "MN" and parameter loads wake the
// fft thread).
extern juce::XmlElement allValue;
extern juce::File chosenSave;
extern Command sendCommand;
extern ValueOrigins unitValues;

// What VELD72 keeps for each unit that the unit never reports, in the user's
// application data folder.
UnitOwnSettings& unitOwnSettings();

// The selected unit's own settings, and a change of them kept for it (while
// a unit is selected).
UnitOwnSettings::Settings selectedUnitOwnSettings();
void keepSelectedUnitOwnSettings (const std::function<void (UnitOwnSettings::Settings&)>& change);

// Whether an action may send these displayed values: each is known for the
// selected unit (reported by it or set by the user under this selection).
// When one is not, the user is told in one sentence what the action waits
// for, and the action sends nothing. With no unit selected nothing is sent
// anyway, and nothing is said.
bool knownOrTold (const juce::String& action, const std::vector<UserSetting>& settings);
extern juce::WaitableEvent waitAbleEvent;
extern juce::WaitableEvent waitFftEvent;
