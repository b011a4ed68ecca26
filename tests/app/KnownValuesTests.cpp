// Every unit-side value on screen is this unit's (reported under this
// selection), the user's, or shown as unknown; nothing unknown is sent.
// Driven through the whole window, with the unit's reports as datagrams and
// its commands as they reach its port.

#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "app/UnitSelection.h"
#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "model/CacheFiles.h"
#include "styles/PanelStyle.h"
#include "support/OscDecode.h"
#include "support/PanelTestSupport.h"
#include "support/ReceiverTestSupport.h"
#include "support/UdpCapture.h"

#include <algorithm>
#include <memory>

using PanelTest::pump;
using PanelTest::runUntil;

namespace
{
    using Strings = std::vector<std::string>;
    constexpr const char* unitAddress = "127.0.0.1";

    struct Alerts
    {
        juce::StringArray titles, messages;
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                { titles.add (t); messages.add (m); } };
    };

    Strings codesOf (const Strings& commands)
    {
        Strings codes;
        for (const auto& c : commands)
            codes.push_back (c.substr (0, 2));
        return codes;
    }

    bool contains (const Strings& s, const std::string& prefix)
    {
        return std::any_of (s.begin(), s.end(), [&] (const std::string& c) { return c.rfind (prefix, 0) == 0; });
    }

    class KnownValues : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            PanelTest::useAppTypeface();
            CacheFiles::ensureCacheDirectory();
            unitOwnSettings().set (unitAddress, {});
            ASSERT_TRUE (unit.isOpen());
            window = std::make_unique<MainContentComponent>();
            pump();
        }

        void TearDown() override
        {
            window.reset();
            sendCommand.setCurrentIpAddr ({});
        }

        // The user selects the unit in slot 1 of the top bar.
        void selectUnit()
        {
            auto& top = window->getTop();
            top.setSlot (1, { unitAddress, UnitAddress::defaultCommandPort });
            top.buttonClicked (&top.getAddressButton (1));
            pump();
            commands();
        }

        void report (const char* code, std::vector<ReceiverTest::Arg> args = {})
        {
            ReceiverTest::receive (window->getReceiver(), ReceiverTest::report (code, std::move (args)));
            pump();
        }

        Strings commands()
        {
            Strings result;
            for (auto& c : describeAll (unit.drain (30)))
                if (c != "NS")
                    result.push_back (c);
            return result;
        }

        bool looksKnown (const UserSetting& s)
        {
            WindowPanels panels (*window);
            auto* control = panels.controlOf (s);
            return control != nullptr && PanelStyle::looksKnown (*control);
        }

        UdpCapture unit { Command::commandPort };
        Alerts alerts;
        std::unique_ptr<MainContentComponent> window;
    };
}

TEST_F (KnownValues, ASelectionShowsEveryValueUnknownUntilItsReportComesAndDropsTheLastUnitsMeters)
{
    // What an earlier unit left on screen: a master level and a held peak.
    sendCommand.setCurrentIpAddr ("127.0.0.9");
    report ("GN", { -7.0f, std::string ("127.0.0.9") });
    Receiver::recieve_va_old[3] = -10.0f;

    selectUnit();

    // Every value the unit reports shows as unknown; VELD72's own settings
    // for this unit (48V, slope) are known at once.
    int unknownShown = 0;
    for (const auto& s : UnitSelection::settingsShown())
    {
        const bool own = s.control == UserControl::phantomPower || s.control == UserControl::crossoverSlope;
        EXPECT_EQ (unitValues.isKnown (s), own) << UnitValueTexts::describe (s);
        if (! own)
        {
            EXPECT_FALSE (looksKnown (s)) << UnitValueTexts::describe (s);
            ++unknownShown;
        }
    }
    EXPECT_EQ (unknownShown, (int) UnitSelection::settingsShown().size() - 2) << "settings compared";
    EXPECT_EQ (Receiver::recieve_va_old[3], Reports::silentHeldLevel) << "the last unit's held level is gone";
    EXPECT_FALSE (PanelStyle::looksKnown (*window->getLeft().getTopLabel()));

    // A report makes its own value known and shown as such, and only that one.
    report ("GN", { -12.0f, std::string (unitAddress) });
    report ("LV", { 3, -4.0f });
    EXPECT_TRUE (looksKnown ({ UserControl::masterLevel }));
    EXPECT_TRUE (looksKnown ({ UserControl::bandLevel, 2 }));
    EXPECT_FALSE (looksKnown ({ UserControl::bandLevel, 1 }));
    EXPECT_FALSE (looksKnown ({ UserControl::micGain }));
    EXPECT_EQ (unitValues.originOf ({ UserControl::masterLevel }), ValueOrigins::Origin::unit);
}

TEST_F (KnownValues, TheUnitsRequestForSettingsIsAnsweredWithKnownValuesOnly)
{
    selectUnit();
    report ("RF");
    EXPECT_EQ (codesOf (commands()), (Strings { "MT", "MT", "MT", "MT" })) << "nothing the screen shows is this unit's yet";

    report ("GN", { -12.0f, std::string (unitAddress) });
    report ("LV", { 5, -3.0f });
    commands();
    report ("RF");
    const auto answer = commands();
    EXPECT_EQ (codesOf (answer), (Strings { "GA", "LV", "MT", "MT", "MT", "MT" }));
    EXPECT_TRUE (contains (answer, "GA -12")) << "the unit's own master level";
    EXPECT_TRUE (contains (answer, "LV 5 -3")) << "band 3's level as reported";
}

TEST_F (KnownValues, ActionsThatSendShownValuesWaitForThemAndSayWhat)
{
    selectUnit();
    auto& left = window->getLeft();
    WindowPanels panels (*window);

    // Measurement mode on (the unit's report), then CHECK: the levels it
    // sends are not known yet.
    report ("48", { 1 });
    commands();
    auto* check = dynamic_cast<juce::Button*> (left.findChildWithID ("check"));
    ASSERT_NE (check, nullptr);
    check->triggerClick();
    pump();
    EXPECT_EQ (commands(), Strings {});
    ASSERT_EQ (alerts.messages.size(), 1);
    EXPECT_EQ (alerts.messages[0], "CHECK waits for the unit's mic gain, signal level, band 1 level, band 2 level, "
                                   "band 3 level and band 4 level: they show once the unit reports them.");

    // Once the user set them, CHECK sends them.
    panels.applyAsUser ({ UserControl::micGain }, 150);
    panels.applyAsUser ({ UserControl::signalLevel }, -20);
    for (int band = 1; band <= 4; ++band)
        panels.applyAsUser ({ UserControl::bandLevel, band }, -6.0);
    pump();
    commands();
    check->triggerClick();
    pump();
    const auto sent = codesOf (commands());
    EXPECT_EQ (sent, (Strings { "ML", "NL", "LV", "LV", "LV", "LV", "CM" }));
    check->triggerClick();
    pump();

    // The output configuration: a stereo format chosen while the sub is
    // unknown names both in its code, so it waits.
    alerts.messages.clear();
    commands();
    panels.applyAsUser ({ UserControl::stereoFormat }, 2);
    pump();
    EXPECT_FALSE (contains (commands(), "FO"));
    ASSERT_EQ (alerts.messages.size(), 1);
    EXPECT_TRUE (alerts.messages[0].startsWith ("The output configuration waits for the unit's sub setting")) << alerts.messages[0];
}

TEST_F (KnownValues, AMeasurementModeReportSendsThisUnitsOwn48VAndAReportedConfigurationKeepsItsPoints)
{
    // VELD72 kept 48V off for this unit; another unit's toggle is on.
    ASSERT_TRUE (unitOwnSettings().set (unitAddress, { false, 'S', 2 }));
    window->getLeft().setEnable48vState (true);

    selectUnit();
    EXPECT_FALSE (window->getLeft().getEnable48vState());

    report ("48", { 1 });
    const auto sent = commands();
    EXPECT_TRUE (contains (sent, "MT 5 0")) << "this unit's own 48V";
    EXPECT_FALSE (contains (sent, "MT 5 1"));

    // The unit reports another output configuration: the panel starts its
    // measurement anew, but the unit's measured points are its data.
    const auto reg = [] (std::uint32_t formatAndSub)
    {
        std::vector<std::uint32_t> words (14, 0);
        words[3] = CacheFiles::floatAsWord (1.0f);
        words[9] = formatAndSub;
        words[10] = 150;
        return words;
    };
    ReceiverTest::receiveBlock (window->getReceiver(), 17, reg (53));
    ReceiverTest::receiveBlock (window->getReceiver(), 102, { 0, CacheFiles::floatAsWord (0.0f), CacheFiles::floatAsWord (0.0f) });
    report ("RK");
    ASSERT_TRUE (unitValues.isKnown ({ UserControl::sub })) << "the unit's settings were read";
    pump (50);
    const auto afterReport = commands();
    EXPECT_FALSE (contains (afterReport, "PN")) << "a reported configuration erases nothing";

    // The user's own choice of another configuration still starts the
    // unit's measurement anew.
    WindowPanels (*window).applyAsUser ({ UserControl::sub }, 1);
    pump (50);
    const auto afterChoice = commands();
    EXPECT_TRUE (contains (afterChoice, "PN 0")) << ::testing::PrintToString (afterReport) << ::testing::PrintToString (afterChoice);
}

TEST (UnitComesBack, PollsAnsweredAgainAfterTheLinkAlertSelectTheUnitAgainAndSaySo)
{
    UdpCapture unit (Command::commandPort);
    ASSERT_TRUE (unit.isOpen());
    Alerts alerts;
    TopComponent top ({ 10, 30 });
    top.setTimePassed (3);
    bool reselected = false;
    top.onNewSelection = [&reselected] { reselected = true; };

    top.setSlot (1, { unitAddress, UnitAddress::defaultCommandPort });
    top.buttonClicked (&top.getAddressButton (1));
    reselected = false;

    // Polls, answered or not, as they reach the unit.
    const auto polls = [&] (int count, bool answer)
    {
        int seen = 0;
        return runUntil ([&]
        {
            for (auto& c : describeAll (unit.drain (1)))
                if (c == "NS")
                {
                    ++seen;
                    if (answer)
                        waitAbleEvent.signal();
                }
            return seen >= count;
        });
    };

    // Answered polls: nothing to do.
    ASSERT_TRUE (polls (3, true));
    EXPECT_FALSE (reselected);

    // Unanswered past the link alert, then answered again.
    waitAbleEvent.reset();
    ASSERT_TRUE (polls (4, false));
    ASSERT_TRUE (polls (1, true));
    ASSERT_TRUE (runUntil ([&] { return reselected; }, 2000)) << "selected again by itself";
    EXPECT_TRUE (alerts.messages.contains ("UNIT1 answers again: its settings were read again.")) << alerts.messages.joinIntoString ("|");

    // Once: the next answers select nothing again.
    reselected = false;
    ASSERT_TRUE (polls (2, true));
    EXPECT_FALSE (reselected);

    sendCommand.setCurrentIpAddr ({});
    waitAbleEvent.reset();
}
