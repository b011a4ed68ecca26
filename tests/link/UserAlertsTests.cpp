/*
 * Checks that alerts raised through UserAlerts and WarningAlerts reach whichever presenter a
 * ScopedPresenter has installed, along with their icon, title, message and optional dismiss
 * callback. Recorder installs a presenter that stores each call, so the tests read back exactly
 * what a dialog would have shown. Nested Recorders check that the newest presenter wins and that
 * the earlier one is back once the newer one leaves its scope.
 */
#include <gtest/gtest.h>

#include "link/UserAlerts.h"
#include "support/PanelTestSupport.h"

#include <thread>
#include <vector>

namespace
{
    struct Shown
    {
        UserAlerts::Icon icon;
        juce::String title, message;
        // Set when the presenter is called, so a test can tell a direct call from one handed over
        // to the message thread.
        bool onMessageThread;
        std::function<void()> onDismissed;
    };

    struct Recorder
    {
        std::vector<Shown> shown;
        // The lambda captures this, so it writes into this Recorder's own list for as long as the
        // Recorder lives.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon icon, const juce::String& t, const juce::String& m, std::function<void()> done)
                                                {
                                                    shown.push_back ({ icon, t, m, juce::MessageManager::existsAndIsCurrentThread(), std::move (done) });
                                                } };
    };
}

TEST (UserAlerts, EachAlertReachesThePresenterWithItsIconTitleAndMessage)
{
    Recorder recorder;
    int dismissed = 0;

    UserAlerts::show (UserAlerts::Icon::none, " ", "save parameter ok!");
    UserAlerts::show (UserAlerts::Icon::info, "Export Measurements", "Written");
    WarningAlerts::show ("Connection error", "gone", [&dismissed] { ++dismissed; });

    ASSERT_EQ (recorder.shown.size(), 3u);
    EXPECT_EQ (recorder.shown[0].icon, UserAlerts::Icon::none);
    EXPECT_EQ (recorder.shown[1].icon, UserAlerts::Icon::info);
    EXPECT_EQ (recorder.shown[2].icon, UserAlerts::Icon::warning);
    EXPECT_EQ (recorder.shown[2].title, "Connection error");
    EXPECT_EQ (recorder.shown[2].message, "gone");
    // An alert shown without a callback gives the presenter an empty std::function.
    EXPECT_FALSE (recorder.shown[0].onDismissed);

    ASSERT_TRUE (recorder.shown[2].onDismissed);
    recorder.shown[2].onDismissed();
    EXPECT_EQ (dismissed, 1);
}

TEST (UserAlerts, AnAlertFromAnotherThreadIsPresentedOnTheMessageThread)
{
    Recorder recorder;

    std::thread other ([] { WarningAlerts::show ("bind error", "aa"); });
    other.join();

    // The call from the other thread must not reach the presenter directly; it appears only once
    // the message loop runs.
    EXPECT_TRUE (recorder.shown.empty());
    ASSERT_TRUE (PanelTest::runUntil ([&] { return ! recorder.shown.empty(); }));
    EXPECT_EQ (recorder.shown[0].title, "bind error");
    EXPECT_TRUE (recorder.shown[0].onMessageThread);
}

TEST (UserAlerts, AScopedPresenterGivesThePreviousOneBack)
{
    Recorder outer;
    {
        Recorder inner;
        WarningAlerts::show ("inner", "");
        EXPECT_EQ (inner.shown.size(), 1u);
    }
    WarningAlerts::show ("outer", "");

    // The inner alert went only to the inner recorder, so the outer one holds nothing but "outer".
    ASSERT_EQ (outer.shown.size(), 1u);
    EXPECT_EQ (outer.shown[0].title, "outer");
}
