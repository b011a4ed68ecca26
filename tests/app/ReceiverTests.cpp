/*
 * Drives the report receiver over real UDP on the loopback interface. Each test sends datagrams to
 * the receiver's report port, then runs the message loop so that their handling can take effect.
 * It then checks the shared wake-up event, the top panel's unit labels, the alerts raised when
 * binding fails, and which queued reports are left when a new selection is made. The fixture
 * clears the shared current address and the wake-up event after each test, because both outlive
 * it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "link/Receiver.h"
#include "panels/TopComponent.h"
#include "support/OscDecode.h"
#include "support/ReceiverTestSupport.h"
#include "support/UdpCapture.h"

namespace
{
    using ReceiverTest::datagram;

    void sendReport (const std::vector<std::uint8_t>& d)
    {
        // A failed ASSERT inside this helper returns only from the helper. The calling test goes
        // on running but is marked failed.
        ASSERT_TRUE (sendUdp ("127.0.0.1", Receiver::reportPort, d.data(), d.size()));
    }

    void pump (int ms)
    {
        // A report's effect is checked only after the message loop has dispatched for the given
        // milliseconds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

class ReportPort : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both are globals shared by every test. An address or a signalled event left behind would
        // change the next test's outcome.
        sendCommand.setCurrentIpAddr ({});
        waitAbleEvent.reset();
    }
};

TEST_F (ReportPort, OkFromTheUnitWakesTheStatusPoll)
{
    sendCommand.setCurrentIpAddr ("127.0.0.1");
    Receiver receiver;
    ASSERT_TRUE (receiver.isBound());
    // Cleared after construction, so that only a signal caused by the reports below counts.
    waitAbleEvent.reset();

    // Malformed datagrams and reports with missing arguments change nothing.
    const std::vector<std::uint8_t> garbage[] = {
        { 1, 2, 3 },
        { '/', 'j', 'u', 'c', 'e', 0, 0, 0, ',', 'i', 'i', 0, 0, 0 },   // arguments cut short
        datagram ({ 'O' }),
        datagram ({}),
        datagram ({ 75.0f, 79.0f }),
    };
    for (const auto& g : garbage)
        sendReport (g);
    pump (100);
    // wait (0) polls without blocking: none of the malformed or short reports may signal.
    EXPECT_FALSE (waitAbleEvent.wait (0));

    sendReport (datagram ({ 'O', 'K' }));
    pump (100);
    EXPECT_TRUE (waitAbleEvent.wait (0));
    // The first successful wait consumes the signal, so the second one finds the event reset.
    EXPECT_FALSE (waitAbleEvent.wait (0)) << "auto-reset";
}

TEST_F (ReportPort, UnRenamesTheSelectedSlotWithoutSendingTheNameBack)
{
    // Listens on the command port and captures every command the app sends, so that echoes can be
    // checked.
    UdpCapture unit (Command::commandPort);
    ASSERT_TRUE (unit.isOpen());

    Receiver receiver;
    TopComponent top;
    // Only the top panel is given; the receiver reaches the unit labels through it.
    WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &top);
    receiver.setPanels (&windowPanels);

    // No slot selected: nothing is renamed.
    sendReport (datagram ({ 'U', 'N', std::string ("Hall") }));
    pump (100);
    // With no slot selected, every label keeps its default text, UNIT1 to UNIT4.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ (top.getUnitLabel (k).getText(), "UNIT" + juce::String (k));

    top.setSlot (2, { "127.0.0.1", UnitAddress::defaultCommandPort });
    // Clicking the address button selects slot 2. Draining then discards the commands that
    // selection sent, so only later traffic is checked.
    top.buttonClicked (&top.getAddressButton (2));
    unit.drain (50);

    sendReport (datagram ({ 'U', 'N', std::string ("Hall") }));
    // A UN report with an integer in place of a string is ignored, so slot 2 keeps "Hall".
    sendReport (datagram ({ 'U', 'N', 5 }));
    pump (100);

    EXPECT_EQ (top.getUnitLabel (2).getText(), "Hall");
    EXPECT_EQ (top.getUnitLabel (1).getText(), "UNIT1");
    EXPECT_EQ (top.getUnitLabel (4).getText(), "UNIT4");

    // The new name reached the label but must not be sent back to the unit as a UN command.
    for (const auto& d : describeAll (unit.drain (100)))
        EXPECT_NE (d.rfind ("UN", 0), 0u) << d;
}

TEST_F (ReportPort, TakenPortShowsConnectionErrorNamingItAndTheAppGoesOn)
{
    // Holding the report port on every interface makes the receiver's own bind fail.
    auto holder = std::make_unique<UdpCapture> (Receiver::reportPort, "0.0.0.0");
    ASSERT_TRUE (holder->isOpen());

    juce::StringArray titles, messages;
    // Alerts raised during the test are collected here instead of being shown.
    const UserAlerts::ScopedPresenter presenter ([&] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                    {
                                                        titles.add (t);
                                                        messages.add (m);
                                                    });

    auto receiver = std::make_unique<Receiver>();
    EXPECT_FALSE (receiver->isBound());
    // Joining the titles checks both the title and that exactly one alert was raised.
    ASSERT_EQ (titles.joinIntoString ("|"), "Connection error");
    EXPECT_TRUE (messages[0].contains ("9002")) << messages[0];

    // Nothing reaches it, and it goes away cleanly.
    sendReport (datagram ({ 'O', 'K' }));
    pump (50);
    // Destroying a receiver that never bound must neither hang nor crash.
    receiver.reset();

    // Once the port is free again a new one binds.
    holder.reset();
    // A second receiver binds once the port is free, so the failed bind left nothing behind.
    Receiver again;
    EXPECT_TRUE (again.isBound());
}

// The same unit selected again: datagrams of the earlier exchange that are
// still on their way (read after the switch, or waiting in the report port's
// buffer) are dropped before "SR" asks for the unit's settings anew; what
// the unit sends after it is heard.
TEST_F (ReportPort, ASelectionDropsWhatTheEarlierExchangeLeftBeforeSRGoesOut)
{
    // The whole app's content component is used, so the selection wiring between the top panel and
    // the receiver is the real one.
    MainContentComponent content;
    auto& top = content.getTop();
    auto& receiver = content.getReceiver();
    top.setSlot (1, { "127.0.0.1", UnitAddress::defaultCommandPort });
    top.buttonClicked (&top.getAddressButton (1));
    pump (100);
    const auto nameBefore = top.getUnitLabel (1).getText();

    // The installed selection handler is kept and wrapped, so late reports can be injected right
    // before the real handling runs.
    const auto wired = top.onNewSelection;
    ASSERT_TRUE (wired != nullptr);
    constexpr int late = 200;
    top.onNewSelection = [&]
    {
        // Two hundred reports of the earlier exchange flood the report port at the moment of the
        // switch.
        for (int i = 0; i < late; ++i)
            sendReport (ReceiverTest::report ("UN", { std::string ("Earlier") }));

        // At least one of them was read under the new selection.
        for (int k = 0; k < 400 && receiver.getPendingReports().size() == 0; ++k)
            juce::Thread::sleep (5);
        // Polls up to 400 times at 5 ms, about 2 s. Requiring some pending reports proves the drop
        // had something to discard.
        ASSERT_GT (receiver.getPendingReports().size(), 0u);
        wired();
    };

    std::optional<std::size_t> waitingAtSR;
    // Every outgoing command is decoded here. At the first SR, the number of reports still waiting
    // is recorded.
    sendCommand.setMessageSink ([&] (const std::uint8_t* d, std::size_t n)
                                {
                                    const auto m = decodeWithLiblo (std::vector<std::uint8_t> (d, d + n));
                                    if (m && m->code() == "SR" && ! waitingAtSR)
                                        waitingAtSR = receiver.getPendingReports().size();
                                });
    top.buttonClicked (&top.getAddressButton (1));
    sendCommand.setMessageSink (nullptr);

    ASSERT_TRUE (waitingAtSR.has_value());
    // None of the earlier exchange's reports may still be waiting when SR goes out.
    EXPECT_EQ (*waitingAtSR, 0u) << "of " << late << " datagrams of the earlier exchange";
    pump (300);
    // No "Earlier" name reached the label.
    EXPECT_EQ (top.getUnitLabel (1).getText(), nameBefore);

    sendReport (ReceiverTest::report ("UN", { std::string ("Now") }));
    // Waits up to 100 rounds of 10 ms for the fresh report to rename slot 1.
    for (int k = 0; k < 100 && top.getUnitLabel (1).getText() != "Now"; ++k)
        pump (10);
    EXPECT_EQ (top.getUnitLabel (1).getText(), "Now");
}
