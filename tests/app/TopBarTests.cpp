/*
 * Tests the bar across the top of the window: layout, start state, painting, Connect's discovery
 * search, selecting and naming a unit slot, the status thread that polls the selected unit, the
 * network-down alert and the File menu. The globals sendCommand and waitAbleEvent and the static
 * TopComponent::again outlive each bar, so TearDown clears the address lists, the event and again.
 * Responder plays a unit on the command port and answers "NS" polls by signalling waitAbleEvent.
 * RecordedAlerts catches alerts instead of showing them. runPainting alternates pumping with
 * painting because the bar's paint raises the alert.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "panels/TopComponent.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"
#include "views/HouseCurve.h"
#include "views/MeasurementExport.h"

#include <atomic>
#include <thread>

using ::testing::ElementsAre;

namespace
{
    // Runs the JUCE message loop for about ms milliseconds, so callbacks the bar posts to the
    // message thread are delivered while the test waits.
    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Reads the four address buttons, numbered 1 to 4 as the bar numbers its slots, into one
    // vector so a whole row can be compared with a single EXPECT_EQ.
    std::vector<juce::String> addressTexts (TopComponent& top)
    {
        std::vector<juce::String> texts;
        for (int k = 1; k <= 4; ++k)
            texts.push_back (top.getAddressButton (k).getButtonText());
        return texts;
    }

    // While it lives, replaces the presenter of user alerts with one that records each alert's
    // title and message and keeps its dismiss callback, so a test can count alerts and later close
    // one by calling dismiss[i]().
    struct RecordedAlerts
    {
        juce::StringArray titles, messages;
        std::vector<std::function<void()>> dismiss;
        // Declared after the lists its lambda writes into, so they are built before it and
        // destroyed after it.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()> d)
                                                   {
                                                       titles.add (t);
                                                       messages.add (m);
                                                       dismiss.push_back (std::move (d));
                                                   } };
    };

    // Answers every "NS" the way the report port does, by signalling the event.
    class Responder
    {
    public:
        // The thread starts in the initialiser list; because thread is the last member, stop,
        // answering and polls are already initialised when loop first reads them.
        Responder() : thread ([this] { loop(); }) {}
        // Setting stop lets loop return once its current receive returns; join waits for that, so
        // the capture inside loop is destroyed before the destructor finishes.
        ~Responder() { stop = true; thread.join(); }

        // Setting answering to false turns the responder into a silent unit: polls still counts
        // every "NS", but none is answered.
        std::atomic<bool> answering { true };
        std::atomic<int> polls { 0 };

    private:
        void loop()
        {
            // Opened inside the thread on Command::commandPort, the port the tests capture the
            // bar's commands on. Datagrams that do not decode, or that carry another code, are
            // ignored.
            UdpCapture unit (Command::commandPort);
            while (! stop)
                if (auto d = unit.receive (10))
                    if (auto m = decodeWithLiblo (*d); m && m->code() == "NS")
                    {
                        // Counted before the answering check, so the poll rate can be measured
                        // even while the unit stays silent.
                        ++polls;
                        if (answering)
                            waitAbleEvent.signal();
                    }
        }

        std::atomic<bool> stop { false };
        std::thread thread;
    };

    // Short status timing for the poll thread, used in place of the default one-second pause and
    // reply wait, so that 15 or 30 missed polls, the alert thresholds below, pile up within the
    // few seconds each test allows.
    constexpr TopComponent::StatusTiming fast { 5, 30 };

    class TopBar : public ::testing::Test
    {
    protected:
        // A current address left behind would make the next bar poll a unit. A still-signalled
        // event would count as the reply to its first poll. An again flag left at 1 would hold
        // back its alert.
        void TearDown() override
        {
            sendCommand.setCurrentIpAddr ({});
            sendCommand.setIpAddrList ({});
            waitAbleEvent.reset();
            TopComponent::again = 0;
        }

        // Pumps the message loop until Connect's search has handed back its result.
        static void waitForSearch (TopComponent& top)
        {
            // At most 1000 rounds of 5 ms, about five seconds; the ASSERT then fails the test
            // instead of letting it hang on a search that never ends.
            for (int k = 0; k < 1000 && top.isSearching(); ++k)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            ASSERT_FALSE (top.isSearching());
        }

        static void selectLoopbackUnit (TopComponent& top, int k)
        {
            // Fills slot k with the local address and the default command port, then clicks its
            // button, so the selection goes through the same buttonClicked path as a user's click.
            top.setSlot (k, { "127.0.0.1", UnitAddress::defaultCommandPort });
            top.buttonClicked (&top.getAddressButton (k));
        }

        // Pumps the message loop and paints the bar (its paint raises
        // "network down"), until done() or the time is up.
        static void runPainting (TopComponent& top, int maxMs, std::function<bool()> done = {},
                                 std::function<void (int)> onPaint = {})
        {
            // jmax keeps the canvas at least 1 by 1 for a bar that was never given a size. The
            // image is cleared once and painted over on each round.
            juce::Image canvas (juce::Image::ARGB, juce::jmax (1, top.getWidth()), juce::jmax (1, top.getHeight()), true);
            // Deadline on the millisecond counter. done is checked before each round, so a
            // condition that is already true returns without pumping.
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
            while (juce::Time::getMillisecondCounter() < end && ! (done && done()))
            {
                pump (2);
                // Read before painting: the paint that raises the alert also restarts the count,
                // so onPaint receives the count that paint acted on, for example 15 at the default
                // threshold.
                const int missed = top.getNetFailCount();
                juce::Graphics g (canvas);
                // Painting directly runs paint without the bar being on screen, so the alert logic
                // runs on every round rather than only when the system repaints.
                top.paintEntireComponent (g, true);
                if (onPaint)
                    onPaint (missed);
            }
        }
    };
}

// At 1022 by 58 the controls sit in fixed columns: address buttons 1 and 2 start 128 pixels apart,
// unit labels 1 and 3 start 256 apart, and Connect and the menu button sit at the right end.
TEST_F (TopBar, ControlsSitInTheirColumns)
{
    TopComponent top;
    top.setSize (1022, 58);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (top.getUnitLabel (1).getBounds(), R (350, 10, 102, 20));
    EXPECT_EQ (top.getStatusIcon (1).getBounds(), R (345, 30, 20, 20));
    EXPECT_EQ (top.getAddressButton (1).getBounds(), R (370, 30, 83, 20));
    EXPECT_EQ (top.getAddressButton (2).getBounds(), R (498, 30, 83, 20));
    EXPECT_EQ (top.getUnitLabel (3).getBounds(), R (606, 10, 102, 20));
    EXPECT_EQ (top.getStatusIcon (4).getBounds(), R (728, 30, 20, 20));
    EXPECT_EQ (top.getConnectButton().getBounds(), R (877, 15, 80, 30));
    EXPECT_EQ (top.getMenuButton().getBounds(), R (967, 20, 40, 20));
}

TEST_F (TopBar, StartState)
{
    // Zeroed first to show that constructing a bar sets it. 15 is the missed-poll count at which
    // the network-down alert appears, as the alert test below checks, and setTimePassed (30)
    // raises it.
    TopComponent::timepasted = 0;
    TopComponent top;

    EXPECT_EQ (TopComponent::timepasted, 15);
    EXPECT_EQ (top.getSelectedUnit(), 0);
    EXPECT_EQ (top.getNetFailCount(), 0);
    EXPECT_EQ (top.getConnectButton().getButtonText(), "Connect");
    for (int k = 1; k <= 4; ++k)
    {
        EXPECT_EQ (top.getAddressButton (k).getButtonText(), "0.0.0.0");
        EXPECT_EQ (top.getUnitLabel (k).getText(), "UNIT" + juce::String (k));
        EXPECT_TRUE (top.getUnitLabel (k).isEditableOnSingleClick());
        EXPECT_FALSE (top.getUnitLabel (k).isEditableOnDoubleClick());
        EXPECT_EQ (top.getStatusIconColour (k), juce::Colours::white);
    }
    // The status thread starts in the constructor, before any unit is selected.
    EXPECT_TRUE (top.isThreadRunning());
    EXPECT_EQ (top.getThreadName(), "network status");
}

TEST_F (TopBar, PaintsTheBarColourAndItsDividers)
{
    TopComponent top;
    top.setSize (1022, 58);
    // Pixel positions follow the width: 1022 / 10 = 102.2 puts a divider at x 102, and 1022 / 3 =
    // 340.67 puts one at x 340. Column 0 is the frame, and (330, 5) is plain bar colour.
    const auto image = top.createComponentSnapshot (top.getLocalBounds(), false);

    EXPECT_EQ (image.getPixelAt (330, 5).getARGB(), 0xFF53585Fu);
    EXPECT_EQ (image.getPixelAt (102, 20), juce::Colours::grey) << "divider at W/10";
    EXPECT_EQ (image.getPixelAt (340, 5), juce::Colours::grey) << "divider at W/3";
    EXPECT_EQ (image.getPixelAt (0, 30), juce::Colours::grey) << "frame";
}

TEST_F (TopBar, ConnectShowsOneToFourUnits)
{
    struct Case
    {
        const char* name;
        juce::StringArray found;
        std::vector<juce::String> buttons;
    };

    // Up to four found addresses fill the slots in order and leave the rest at 0.0.0.0. Five found
    // fill none, exactly as none found.
    const Case cases[] = {
        { "none", {}, { "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0" } },
        { "two", { "192.0.2.20", "192.0.2.21" }, { "192.0.2.20", "192.0.2.21", "0.0.0.0", "0.0.0.0" } },
        { "four", { "a", "b", "c", "d" }, { "a", "b", "c", "d" } },
        { "five", { "a", "b", "c", "d", "e" }, { "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0" } },
    };

    TopComponent top;
    // A current address set before Connect and checked after all cases shows that the search
    // selects nothing.
    sendCommand.setCurrentIpAddr ("192.0.2.99");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int k = 1; k <= 4; ++k)
            top.setSlot (k, { "stale", UnitAddress::defaultCommandPort });

        std::atomic<int> runs { 0 };
        juce::WaitableEvent release;
        // The discovery hook counts its runs and blocks on release for up to five seconds, so the
        // test can see the searching state. It then publishes the case's addresses where the bar
        // reads them. It runs off the calling thread, since buttonClicked returns while the hook
        // still waits.
        top.setDiscovery ([&]
                          {
                              ++runs;
                              release.wait (5000);
                              sendCommand.setIpAddrList (c.found);
                          });
        top.buttonClicked (&top.getConnectButton());

        // While the search runs the window goes on, the button says so and
        // a second click starts nothing.
        EXPECT_TRUE (top.isSearching());
        EXPECT_FALSE (top.getConnectButton().isEnabled());
        EXPECT_EQ (top.getConnectButton().getButtonText(), "Searching...");
        EXPECT_EQ (addressTexts (top), std::vector<juce::String> (4, "0.0.0.0"));
        // A second click while searching; runs must still be 1 afterwards.
        top.buttonClicked (&top.getConnectButton());

        // Releasing the hook lets the search finish; waitForSearch then pumps until the result is
        // shown.
        release.signal();
        waitForSearch (top);

        EXPECT_EQ (runs.load(), 1);
        EXPECT_EQ (addressTexts (top), c.buttons);
        EXPECT_TRUE (top.getConnectButton().isEnabled());
        EXPECT_EQ (top.getConnectButton().getButtonText(), "Connect");
    }

    EXPECT_EQ (sendCommand.getCurrentIpAddr(), "192.0.2.99") << "Connect selects nothing";
    EXPECT_EQ (top.getSelectedUnit(), 0);
}

TEST_F (TopBar, SelectingAUnitColoursItsSlotAndAsksForItsSettings)
{
    // Opened before the content is built, so the commands the selection sends are captured.
    UdpCapture unit (Command::commandPort);
    ASSERT_TRUE (unit.isOpen());

    MainContentComponent content;
    auto& top = content.getTop();
    auto& view = content.getCenter().getResponseView();
    // Set first, so the check after selection shows that selecting a unit clears the response
    // view's prepared state.
    view.setIsPrepared (true);

    selectLoopbackUnit (top, 3);

    EXPECT_FALSE (view.getIsPrepared());
    EXPECT_EQ (top.getSelectedUnit(), 3);
    EXPECT_EQ (sendCommand.getCurrentIpAddr(), "127.0.0.1");
    for (int k = 1; k <= 4; ++k)
    {
        // Only the chosen slot, 3, turns light green, in both its button text and its status icon.
        const auto expected = k == 3 ? juce::Colours::lightgreen : juce::Colours::white;
        EXPECT_EQ (top.getAddressButton (k).findColour (juce::TextButton::textColourOffId), expected) << k;
        EXPECT_EQ (top.getStatusIconColour (k), expected) << k;
    }

    // The first two commands after selection are "SR" then "SL". More may follow within the 100 ms
    // drain, so the size check uses GE.
    const auto received = describeAll (unit.drain (100));
    ASSERT_GE (received.size(), 2u);
    EXPECT_THAT (std::vector<std::string> (received.begin(), received.begin() + 2), ElementsAre ("SR", "SL"));

    // A button still showing 0.0.0.0 holds no unit: the selection stays.
    top.buttonClicked (&top.getAddressButton (1));
    EXPECT_EQ (sendCommand.getCurrentIpAddr(), "127.0.0.1");
    EXPECT_EQ (top.getSelectedUnit(), 3);
}

TEST_F (TopBar, EditedNameGoesToTheSelectedUnitWhicheverLabelWasEdited)
{
    UdpCapture unit (Command::commandPort);
    ASSERT_TRUE (unit.isOpen());

    TopComponent top;
    selectLoopbackUnit (top, 4);
    // Drops the commands sent on selection, so only those caused by the edits remain.
    unit.drain (50);

    // Label 2 is edited while slot 4 is selected, then cleared. Both changes use synchronous
    // notification, so the label's handler runs before the drain.
    top.getUnitLabel (2).setText ("Stage left", juce::sendNotificationSync);
    top.getUnitLabel (2).setText ("", juce::sendNotificationSync);

    std::vector<std::string> names;
    for (const auto& d : describeAll (unit.drain (100)))
        if (d.rfind ("UN", 0) == 0)
            names.push_back (d);
    EXPECT_THAT (names, ElementsAre ("UN 'Stage left'")) << "an empty name is not sent";

    // The unit's "UN" report renames the selected slot, not the edited one.
    top.setUnitName ("Stage left");
    EXPECT_EQ (top.getUnitLabel (4).getText(), "Stage left");
}

TEST_F (TopBar, AnsweredPollsKeepTheSelectedIconGreen)
{
    Responder responder;
    TopComponent top (fast);
    top.setSize (1022, 58);
    selectLoopbackUnit (top, 2);

    // Waits for five polls, for up to two seconds, painting all the while so the alert logic runs.
    runPainting (top, 2000, [&] { return responder.polls >= 5; });
    EXPECT_GE (responder.polls.load(), 5) << "polled about every pause + reply time";
    EXPECT_EQ (top.getStatusIconColour (2), juce::Colours::lightgreen);
    EXPECT_EQ (top.getNetFailCount(), 0);

    // Silence: after three missed polls every icon turns white, the selected one too.
    responder.answering = false;
    runPainting (top, 2000, [&] { return top.getNetFailCount() >= 3; });
    EXPECT_GE (top.getNetFailCount(), 3);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ (top.getStatusIconColour (k), juce::Colours::white);

    // Once polls are answered again, the count drops back to 0 and the selected icon turns green.
    responder.answering = true;
    runPainting (top, 2000, [&] { return top.getNetFailCount() == 0; });
    EXPECT_EQ (top.getNetFailCount(), 0);
    EXPECT_EQ (top.getStatusIconColour (2), juce::Colours::lightgreen);
}

TEST_F (TopBar, AReplyArrivingBetweenPollsCountsForTheNextPoll)
{
    TopComponent top (fast);
    // Signalled before the first poll is sent, the event is still set when the thread waits, so
    // the first poll counts as answered with no Responder running.
    waitAbleEvent.signal();
    selectLoopbackUnit (top, 1);

    runPainting (top, 1000, [&] { return top.getStatusIconColour (1) == juce::Colours::lightgreen; });
    EXPECT_EQ (top.getStatusIconColour (1), juce::Colours::lightgreen);
}

TEST_F (TopBar, NetworkDownAlertOnceAfterTheThresholdAndAgainOnlyAfterDismissal)
{
    // Declared before top, so it outlives the bar and catches any alert raised while the bar is
    // painted.
    RecordedAlerts alerts;
    TopComponent top (fast);
    top.setSize (1022, 58);
    selectLoopbackUnit (top, 1);

    std::vector<int> missedAtAlert;
    // Adds one entry per new alert. When fewer counts than titles are stored, the paint has just
    // raised an alert, and missed is the count that caused it.
    const auto noteAlerts = [&] (int missed)
    {
        if ((int) missedAtAlert.size() < alerts.titles.size())
            missedAtAlert.push_back (missed);
    };

    runPainting (top, 3000, [&] { return alerts.titles.size() >= 1; }, noteAlerts);
    ASSERT_EQ (alerts.titles.joinIntoString ("|"), "the network down");
    EXPECT_EQ (alerts.messages[0], "the network down") << "a typed unit: nothing known about the cause";
    EXPECT_THAT (missedAtAlert, ElementsAre (15));
    // again stays 1 while the alert is open, and that holds back a second alert.
    EXPECT_EQ (TopComponent::again, 1);

    // Left open: the count restarts at every threshold and no alert is stacked.
    runPainting (top, 1500, [&] { return false; }, noteAlerts);
    EXPECT_EQ (alerts.titles.size(), 1);
    EXPECT_LT (top.getNetFailCount(), 15);

    alerts.dismiss[0]();
    EXPECT_EQ (TopComponent::again, 0);

    // After dismissal the count climbs to the threshold again, and a second alert follows at 15.
    runPainting (top, 3000, [&] { return alerts.titles.size() >= 2; }, noteAlerts);
    EXPECT_EQ (alerts.titles.size(), 2);
    ASSERT_EQ (missedAtAlert.size(), 2u);
    EXPECT_EQ (missedAtAlert[1], 15);
}

// A unit whose discovery reply came but whose polls were never answered:
// the alert names the likely cause, a firewall dropping its reports. Once a
// poll was answered, a later silence has other causes.
TEST_F (TopBar, TheNetworkDownAlertOfAFoundUnitNeverHeardNamesTheFirewall)
{
    struct Case
    {
        const char* name;
        bool heardFirst;
        bool namesTheFirewall;
    };
    // Two cases: the unit never answers a poll, or it answers the first and then falls silent.
    // Only the first case names the firewall.
    const Case cases[] = { { "never heard", false, true }, { "heard once, then silent", true, false } };

    for (const auto& c : cases)
    {
        RecordedAlerts alerts;
        TopComponent top (fast);
        top.setSize (1022, 58);
        sendCommand.setIpAddrList ({ "127.0.0.1" }, { "127.0.0.1" });
        if (c.heardFirst)
            waitAbleEvent.signal();
        selectLoopbackUnit (top, 1);

        runPainting (top, 3000, [&] { return alerts.titles.size() >= 1; });
        ASSERT_EQ (alerts.titles.joinIntoString ("|"), "the network down") << c.name;
        EXPECT_TRUE (alerts.messages[0].startsWith ("the network down")) << c.name;
        EXPECT_EQ (alerts.messages[0].contains ("firewall on this computer drops them (UDP port 9002"), c.namesTheFirewall)
            << c.name << ": " << alerts.messages[0];

        // Reset inside the loop because TearDown runs only after both cases; the second bar must
        // start with no selection and no open alert.
        sendCommand.setCurrentIpAddr ({});
        TopComponent::again = 0;
    }
}

TEST_F (TopBar, ProcessingRunRaisesTheThreshold)
{
    RecordedAlerts alerts;
    TopComponent top (fast);
    top.setSize (1022, 58);
    // Called after construction, since the constructor sets timepasted to 15; the alert then waits
    // for 30 missed polls.
    TopComponent::setTimePassed (30);
    selectLoopbackUnit (top, 1);

    int missedAtAlert = -1;
    runPainting (top, 5000, [&] { return alerts.titles.size() >= 1; },
                 [&] (int missed) { if (missedAtAlert < 0 && alerts.titles.size() == 1) missedAtAlert = missed; });
    EXPECT_EQ (missedAtAlert, 30);
}

TEST_F (TopBar, AlertDismissedAfterTheBarIsGoneTouchesNothing)
{
    RecordedAlerts alerts;
    {
        // The bar is destroyed at the end of this block, while its alert stays recorded.
        TopComponent top (fast);
        top.setSize (1022, 58);
        selectLoopbackUnit (top, 1);
        runPainting (top, 3000, [&] { return alerts.titles.size() >= 1; });
    }
    ASSERT_EQ (alerts.titles.size(), 1);
    // Dismissing after the bar is gone leaves again at 1; TearDown clears it for the next test.
    alerts.dismiss[0]();
    EXPECT_EQ (TopComponent::again, 1);
}

TEST_F (TopBar, StopsItsThreadPromptlyEvenMidWait)
{
    auto top = std::make_unique<TopComponent>();   // one-second pauses and reply waits
    selectLoopbackUnit (*top, 1);
    pump (50);   // now waiting for a reply that never comes

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the bar stops its thread. Destruction must finish within 250 ms, even though the
    // thread is in the middle of a one-second wait.
    top.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 250.0);
}

TEST_F (TopBar, FileMenuTicksTheLastChoice)
{
    TopComponent top;

    // Lists the IDs of the ticked items in a freshly built menu, and checks on the way that every
    // item is enabled.
    const auto ticked = [&]
    {
        std::vector<int> ids;
        const auto menu = top.createFileMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_TRUE (item.isEnabled);
            if (item.isTicked)
                ids.push_back (item.itemID);
        }
        return ids;
    };

    // Before any choice, nothing is ticked.
    EXPECT_TRUE (ticked().empty());

    struct Case { int result; int lastMenuItem; };
    // Each case pairs a menu result with the last-item index it leaves. Results 1 to 5 set the
    // index to the result minus one. Result 0, a menu closed without a choice, keeps the previous
    // 3. The ticked item's ID is always that index plus one.
    for (const auto c : { Case { 1, 0 }, Case { 2, 1 }, Case { 3, 2 }, Case { 4, 3 }, Case { 0, 3 }, Case { 5, 4 } })
    {
        SCOPED_TRACE (c.result);
        top.fileMenuItemChosen (c.result);   // the updater is missing here: nothing happens
        EXPECT_EQ (top.getLastMenuItem(), c.lastMenuItem);
        EXPECT_THAT (ticked(), ElementsAre (c.lastMenuItem + 1));
    }

    std::vector<juce::String> names;
    const auto menu = top.createFileMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.push_back (it.getItem().text);
    // The empty string is the separator between the file items and the rest.
    EXPECT_THAT (names, ElementsAre ("Save Target Curve File", "Load Target Curve File", "Save Parameter File",
                                     "Load Parameter File", "update File", "", TopComponent::addUnitMenuText(),
                                     juce::String (juce::CharPointer_UTF8 ("Export Measurements\xe2\x80\xa6")),
                                     juce::String (juce::CharPointer_UTF8 ("Load House Curve\xe2\x80\xa6"))));
}
