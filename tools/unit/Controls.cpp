#include "Controls.h"

#include <atomic>

#if defined (_WIN32)
 #include <windows.h>
 #include <iostream>
 #include <string>
 #include <thread>
#else
 #include <csignal>
#endif

namespace unit::controls
{

#if defined (_WIN32)

namespace
{
    std::atomic<bool> stop { false };
    std::atomic<int> toggles { 0 };
    std::atomic<int> requests { 0 };

    BOOL WINAPI onConsoleEvent (DWORD event)
    {
        switch (event)
        {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
            case CTRL_CLOSE_EVENT:
                stop = true;
                // Closing the console ends the process when this returns:
                // give the unit's loop a moment to finish.
                if (event == CTRL_CLOSE_EVENT)
                    ::Sleep (500);
                return TRUE;
            default:
                return FALSE;
        }
    }
}

void install()
{
    ::SetConsoleCtrlHandler (onConsoleEvent, TRUE);

    // A click in a console with QuickEdit on starts a selection, and every
    // write to the console waits until it ends: the unit would stop
    // answering. Off for this console (ENABLE_EXTENDED_FLAGS makes the
    // change take).
    const HANDLE input = ::GetStdHandle (STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode (input, &mode))
        ::SetConsoleMode (input, (mode & ~(DWORD) ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS);

    // Reads its input until it ends; at exit the process ends the thread.
    std::thread ([]
    {
        std::string line;
        while (std::getline (std::cin, line))
            if (! line.empty() && (line[0] == 's' || line[0] == 'S'))
                ++toggles;
            else if (! line.empty() && (line[0] == 'w' || line[0] == 'W'))
                ++requests;
    }).detach();
}

bool stopRequested() { return stop; }
int silenceToggles() { return toggles; }
int stateRequests() { return requests; }

#else

namespace
{
    volatile std::sig_atomic_t stop = 0;
    volatile std::sig_atomic_t toggles = 0;
    volatile std::sig_atomic_t requests = 0;

    void onStopSignal (int) { stop = 1; }
    void onToggleSignal (int) { toggles = toggles + 1; }
    void onStateSignal (int) { requests = requests + 1; }
}

void install()
{
    struct sigaction stopAction {};
    stopAction.sa_handler = onStopSignal;
    ::sigaction (SIGINT, &stopAction, nullptr);
    ::sigaction (SIGTERM, &stopAction, nullptr);

    struct sigaction toggle {};
    toggle.sa_handler = onToggleSignal;
    ::sigaction (SIGUSR1, &toggle, nullptr);

    struct sigaction writeState {};
    writeState.sa_handler = onStateSignal;
    ::sigaction (SIGUSR2, &writeState, nullptr);
}

bool stopRequested() { return stop != 0; }
int silenceToggles() { return toggles; }
int stateRequests() { return requests; }

#endif

} // namespace unit::controls
