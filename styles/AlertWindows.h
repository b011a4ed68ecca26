#pragma once

#include "link/UserAlerts.h"

// The presenter the application installs for its alerts: an asynchronous
// alert window with the alert's icon, title and message and one "OK" button.
namespace AlertWindows
{
    void show (UserAlerts::Icon icon, const juce::String& title, const juce::String& message,
               std::function<void()> onDismissed);
}
