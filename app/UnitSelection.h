#pragma once

#include "model/PanelOperations.h"

#include <vector>

class MainContentComponent;
class WindowPanels;

// What the window does when a unit is selected, and how it shows where its
// values came from.
namespace UnitSelection
{
    // Every unit-side setting a control of the window shows.
    const std::vector<UserSetting>& settingsShown();

    // The setting's control, dimmed while its value is not known for the
    // selected unit.
    void showOrigin (const WindowPanels&, const UserSetting&);

    // A unit has just been selected (another, or the same one again), before
    // it is asked for its settings: every value it reports becomes unknown
    // and shows so, the meters fall silent, its own settings (48V, channel,
    // slope) are put back as VELD72 kept them for it, and the measurement
    // state starts anew without touching the unit's measured points.
    void start (MainContentComponent&, WindowPanels&);
}
