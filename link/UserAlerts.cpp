/*
 * Routes every alert to one replaceable presenter, held in a function-local static and guarded by
 * presenterLock. show first moves itself onto the message thread. It then copies the presenter
 * under the lock and calls the copy after releasing it.
 */
#include "link/UserAlerts.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
    std::mutex presenterLock;

    UserAlerts::Presenter& currentPresenter()
    {
        static UserAlerts::Presenter presenter;
        return presenter;
    }
}

void UserAlerts::show (Icon icon, const juce::String& title, const juce::String& message, std::function<void()> onDismissed)
{
    // Alerts are windows: from any other thread they are shown by the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Captures the texts by value and moves the callback in, so the deferred call uses its own
        // copies.
        juce::MessageManager::callAsync ([icon, title, message, done = std::move (onDismissed)]() mutable
                                         {
                                             show (icon, title, message, std::move (done));
                                         });
        return;
    }

    Presenter presenter;
    {
        const std::lock_guard<std::mutex> guard (presenterLock);
        presenter = currentPresenter();
    }

    // Because the copy is called outside the lock, a presenter can call setPresenter or show
    // without deadlocking. An empty presenter drops the alert.
    if (presenter)
        presenter (icon, title, message, std::move (onDismissed));
}

UserAlerts::Presenter UserAlerts::setPresenter (Presenter presenter)
{
    const std::lock_guard<std::mutex> guard (presenterLock);
    std::swap (currentPresenter(), presenter);
    return presenter;
}
