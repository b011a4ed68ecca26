/*
 * Shows a warning alert on the message thread, either through a replaceable presenter or, when
 * none is set, as an asynchronous message box. show moves itself to the message thread by posting
 * a call, then reads the presenter under a mutex. setPresenter swaps in a new presenter under the
 * same mutex and returns the previous one, so a caller can put it back.
 */
#include "link/DiscoveryAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace
{
    std::mutex presenterLock;

    WarningAlerts::Presenter& currentPresenter()
    {
        static WarningAlerts::Presenter presenter;
        return presenter;
    }
}

void WarningAlerts::show (const juce::String& title, const juce::String& message, std::function<void()> onDismissed)
{
    // Alerts are windows: from any other thread they are shown by the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([title, message, done = std::move (onDismissed)]() mutable
                                         {
                                             // Runs this function again on the message thread,
                                             // carrying the dismissal callback along.
                                             show (title, message, std::move (done));
                                         });
        return;
    }

    Presenter presenter;
    {
        const std::lock_guard<std::mutex> guard (presenterLock);
        // Copied under the lock and called after it is released, so a presenter may itself call
        // show or setPresenter without blocking on the mutex.
        presenter = currentPresenter();
    }

    if (presenter)
    {
        presenter (title, message, std::move (onDismissed));
        return;
    }

    juce::ModalComponentManager::Callback* callback = nullptr;
    // Without onDismissed no callback is made and the box simply closes.
    if (onDismissed)
        callback = juce::ModalCallbackFunction::create ([done = std::move (onDismissed)] (int) { done(); });

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", nullptr, callback);
}

WarningAlerts::Presenter WarningAlerts::setPresenter (Presenter presenter)
{
    const std::lock_guard<std::mutex> guard (presenterLock);
    std::swap (currentPresenter(), presenter);
    return presenter;
}
