#include "styles/AlertWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::MessageBoxIconType iconType (UserAlerts::Icon icon)
    {
        switch (icon)
        {
            case UserAlerts::Icon::info:    return juce::MessageBoxIconType::InfoIcon;
            case UserAlerts::Icon::warning: return juce::MessageBoxIconType::WarningIcon;
            case UserAlerts::Icon::none:    break;
        }

        return juce::MessageBoxIconType::NoIcon;
    }
}

void AlertWindows::show (UserAlerts::Icon icon, const juce::String& title, const juce::String& message,
                         std::function<void()> onDismissed)
{
    // Without a display there is no screen to lay a window out on: the
    // alert is written to the log and counts as closed at once.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::writeToLog (title + ": " + message);
        if (onDismissed)
            onDismissed();
        return;
    }

    juce::ModalComponentManager::Callback* callback = nullptr;
    if (onDismissed)
        callback = juce::ModalCallbackFunction::create ([done = std::move (onDismissed)] (int) { done(); });

    juce::AlertWindow::showMessageBoxAsync (iconType (icon), title, message, "OK", nullptr, callback);
}
