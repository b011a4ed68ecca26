#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every alert the application shows goes through here: the link's "bind
// error", "Connection error" and lost blocks, the panels' warnings, the
// results of saves and exports. An alert is an asynchronous message with one
// "OK" button. This layer opens no windows: the application installs the
// presenter that does (AlertWindows), a program without a display installs
// one of its own, and a test replaces it for as long as a ScopedPresenter
// lives. Without a presenter an alert is not shown.
namespace UserAlerts
{
    enum class Icon
    {
        none,
        info,
        warning
    };

    // onDismissed, when given, runs on the message thread once the user has
    // closed the alert.
    using Presenter = std::function<void (Icon icon, const juce::String& title, const juce::String& message,
                                          std::function<void()> onDismissed)>;

    // From any thread; the presenter runs on the message thread.
    void show (Icon icon, const juce::String& title, const juce::String& message,
               std::function<void()> onDismissed = {});

    // Replaces the presenter and returns the previous one.
    Presenter setPresenter (Presenter presenter);

    // Installs a presenter for as long as it exists.
    class ScopedPresenter
    {
    public:
        explicit ScopedPresenter (Presenter p) : previous (setPresenter (std::move (p))) {}
        ~ScopedPresenter() { setPresenter (std::move (previous)); }

        ScopedPresenter (const ScopedPresenter&) = delete;
        ScopedPresenter& operator= (const ScopedPresenter&) = delete;

    private:
        Presenter previous;
    };
}

// The warnings, the most common alert: the warning icon.
namespace WarningAlerts
{
    inline void show (const juce::String& title, const juce::String& message, std::function<void()> onDismissed = {})
    {
        UserAlerts::show (UserAlerts::Icon::warning, title, message, std::move (onDismissed));
    }
}
