#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "link/UserAlerts.h"
#include "styles/AlertWindows.h"

#include <cstdio>
#include <cstdlib>
#if ! defined (_WIN32)
 #include <unistd.h>
#endif

#if defined (_WIN32)
// On Windows the Music folder comes from the shell, not from HOME: the test
// programs run only under Wine in a prefix of their own (tools/windows-test.sh
// makes it and says so in VELD72_TEST_PRIVATE_MUSIC), one at a time, so the
// cache files of a user's Music folder are never touched by a test.
int main (int argc, char** argv)
{
    if (std::getenv ("VELD72_TEST_PRIVATE_MUSIC") == nullptr)
    {
        std::fputs ("the tests run only in a Wine prefix of their own: tools/windows-test.sh\n", stderr);
        return 2;
    }

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        UserAlerts::setPresenter (AlertWindows::show);
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
        UserAlerts::setPresenter ({});
    }
    return result;
}
#else
// Each test process gets a home folder of its own, so the cache files of the
// user's Music folder are never touched by a test.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/veld72-test-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr)
        return 2;

    setenv ("HOME", home, 1);

    // Without a display the framework tries ":0.0", where another program
    // may have started an X server: point it at a display that never exists,
    // so the tests run headless for certain. A DISPLAY that is set (a test
    // run under Xvfb) is kept.
    if (const char* display = getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", "unix:65000", 1);
    unsetenv ("XDG_MUSIC_DIR");
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        // Alerts open alert windows, as in the application; a test that
        // looks at its alerts replaces this with a UserAlerts::ScopedPresenter.
        UserAlerts::setPresenter (AlertWindows::show);
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
        UserAlerts::setPresenter ({});
    }

    juce::File (home).deleteRecursively();
    return result;
}
#endif
