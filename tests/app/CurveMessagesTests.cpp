/*
 * Drives the curve editor inside a whole window's content and checks the messages its Apply and
 * Reset buttons send, as captured on the command port and decoded by liblo. Each click sends a
 * "DP" message and then an "AT" message, each with six leading arguments and 128 float values: the
 * x values of the curve first, then its y values, padded with zeros. The tests check the start
 * state, the sorting of points and the cap of 62 points, and that Reset flattens the curve while
 * keeping both marker positions. SetUp points sendCommand at the loopback address so the messages
 * reach the capture, and TearDown clears it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/Globals.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"
#include "views/CurveComponent.h"

#include <algorithm>

using juce::Point;

namespace
{
    // The editor's expected size; SetUp stops a test early if the window lays it out otherwise,
    // since every x value checked below is in its pixels.
    constexpr int W = 698, H = 297;

    // The editor inside a whole window's content, as the user has it.
    class CurveMessages : public ::testing::Test
    {
    protected:
        // Listens on the command port, so whatever the application sends there can be read back;
        // SetUp fails first if it could not open.
        UdpCapture unit { Command::commandPort };
        std::unique_ptr<MainContentComponent> content;
        CurveComponent* editor = nullptr;

        void SetUp() override
        {
            ASSERT_TRUE (unit.isOpen());
            content = std::make_unique<MainContentComponent>();
            editor = &content->getCenter().getCurveEditor();
            ASSERT_EQ (editor->getWidth(), W);
            ASSERT_EQ (editor->getHeight(), H);

            // The panels' start-up notifications run before a unit is selected.
            pump();
            // From here on commands go to the loopback address the capture listens on; TearDown
            // clears it so later tests send nothing.
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            // The curve shown is the user's to send.
            unitValues.noteFromUser ({ UserControl::curveShape });
        }

        void TearDown() override
        {
            sendCommand.setCurrentIpAddr ({});
            content.reset();
        }

        // Runs the message loop for 30 ms so that posted calls, and the sends they trigger, have
        // happened before a test reads the capture.
        static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

        void click (juce::Button& b)
        {
            b.triggerClick();
            pump();
        }

        // The curve messages the unit received, decoded independently.
        std::vector<DecodedMessage> received()
        {
            std::vector<DecodedMessage> messages;
            // Keeps only datagrams liblo could decode, and drops those coded "NS", so each test
            // sees just its DP and AT pair.
            for (const auto& d : unit.drain (100))
                if (auto m = decodeWithLiblo (d); m && m->code() != "NS")
                    messages.push_back (*m);
            return messages;
        }

        // Every curve message shares one layout: its code, the path, types "iiiffi" followed by
        // 128 floats, 134 arguments in all.
        static void expectLayout (const DecodedMessage& m, const char* code)
        {
            EXPECT_EQ (m.code(), code);
            EXPECT_EQ (m.path, "/juce/rotaryknob");
            EXPECT_EQ (m.types, "iiiffi" + std::string (128, 'f'));
            EXPECT_EQ (m.args.size(), 134u);
        }

        static std::vector<float> valuesOf (const DecodedMessage& m)
        {
            std::vector<float> v;
            // The 128 values start after the six leading arguments, so args[6] is value 0.
            for (size_t i = 6; i < m.args.size(); ++i)
                v.push_back (m.args[i].f);
            return v;
        }

        static std::vector<float> padded (std::vector<float> v)
        {
            // Pads with zeros to 128, as the messages do when fewer points are sent; e.g. the 8
            // values of four points become those 8 plus 120 zeros.
            v.resize (128, 0.0f);
            return v;
        }
    };

    TEST_F (CurveMessages, ApplyInTheStartState)
    {
        // In the start state DP carries the x values 1, 300, 500, 24000, then their y values, all
        // 112, with 13 and 688 in args 3 and 4.
        click (editor->getApplyButton());
        const auto messages = received();
        ASSERT_EQ (messages.size(), 2u);

        const auto& dp = messages[0];
        expectLayout (dp, "DP");
        EXPECT_EQ (dp.args[2].i, 4);
        EXPECT_EQ (dp.args[3].f, 13.0f);
        EXPECT_EQ (dp.args[4].f, 688.0f);
        EXPECT_EQ (dp.args[5].i, 1);
        EXPECT_THAT (valuesOf (dp), ::testing::ElementsAreArray (padded ({ 1, 300, 500, 24000, 112, 112, 112, 112 })));

        const auto& at = messages[1];
        expectLayout (at, "AT");
        EXPECT_EQ (at.args[2].i, 4);
        // AT's args 3 and 4 are DP's 13 and 688 through the marker scale given in
        // ResetToFlatAfterEditing: 20 * 1200^((13 - 15) / 673) is about 19.58, and 20 * 1200^1 is
        // 24000.
        EXPECT_NEAR (at.args[3].f, 19.58f, 0.005f);
        EXPECT_FLOAT_EQ (at.args[4].f, 24000.0f);
        EXPECT_EQ (at.args[5].i, 1);
        const auto v = valuesOf (at);
        EXPECT_EQ (v[0], 1.0f);
        EXPECT_NEAR (v[1], 419.97f, 0.01f);
        EXPECT_NEAR (v[2], 3428.25f, 0.05f);
        EXPECT_EQ (v[3], 24000.0f);
        for (size_t i = 4; i <= 7; ++i)
            EXPECT_EQ (v[i], -0.7421875f);
        EXPECT_TRUE (std::all_of (v.begin() + 8, v.end(), [] (float x) { return x == 0.0f; }));

        EXPECT_EQ (editor->getApplyButton().findColour (juce::TextButton::buttonColourId), juce::Colours::grey);
        EXPECT_EQ (CurveComponent::num, 2);
        EXPECT_EQ (CurveComponent::w, W);
        EXPECT_EQ (CurveComponent::h, H);
    }

    TEST_F (CurveMessages, ApplySortsThePointsAndSendsAtMost62)
    {
        struct Case { const char* name; int points; int count; };
        const Case cases[] = { { "62 points fill all 128 values", 62, 64 },
                               { "63 points send the 62 leftmost", 63, 64 },
                               { "64 points send the 62 leftmost", 64, 64 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case starts from an empty list before adding its points.
            editor->removeAllPoints();
            // Created right to left, so that sorting matters; x = 20 .. 20 + 10 (n - 1).
            for (int i = c.points - 1; i >= 0; --i)
                editor->addPoint ({ 14 + 10 * i, 34 + 3 * i });

            // Apply sorts the list, so the points added right to left go out left to right.
            click (editor->getApplyButton());
            const auto messages = received();
            ASSERT_EQ (messages.size(), 2u);
            const auto& dp = messages[0];
            expectLayout (dp, "DP");
            // The count is 64 in every case: the 62 points plus the two ends, whose 64 x values
            // and 64 y values fill all 128.
            EXPECT_EQ (dp.args[2].i, c.count);

            // x values first (1, the 62 leftmost centres, 24000), then y values (P1's y, those
            // points' y, P2's y); with 63 points the rightmost, at x = 640, is left out.
            std::vector<float> expected { 1.0f };
            for (int i = 0; i < 62; ++i)
                expected.push_back ((float) (20 + 10 * i));
            expected.push_back (24000.0f);
            expected.push_back ((float) editor->getP1().y);
            for (int i = 0; i < 62; ++i)
                expected.push_back ((float) (40 + 3 * i));
            expected.push_back ((float) editor->getP2().y);
            ASSERT_EQ (expected.size(), 128u);
            EXPECT_THAT (valuesOf (dp), ::testing::ElementsAreArray (expected));

            // The list itself is now sorted, and every point stays on screen.
            const auto centres = editor->getPointCentres();
            EXPECT_EQ ((int) centres.size(), c.points);
            EXPECT_TRUE (std::is_sorted (centres.begin(), centres.end(), [] (auto a, auto b) { return a.x < b.x; }));
        }
    }

    TEST_F (CurveMessages, ResetToFlatAfterEditing)
    {
        // Moves a point, both end levels and both marker positions away from the start state
        // before Reset.
        editor->addPoint ({ 100, 30 });
        editor->getPoint (0)->setTopLeftPosition (250, 200);
        editor->setP1Level (20);
        editor->setP2Level (280);
        CurveComponent::setCurrentPos (150.0f);
        CurveComponent::setCurrentPosH (500.0f);

        click (editor->getResetButton());

        // Reset leaves two points at y 112 and puts P1 and P2 back, but the marker positions set
        // above stay.
        EXPECT_THAT (editor->getPointCentres(), ::testing::ElementsAre (Point<int> (300, 112), Point<int> (500, 112)));
        EXPECT_EQ (editor->getP1(), Point<int> (5, 112));
        EXPECT_EQ (editor->getP2(), Point<int> (688, 112));
        EXPECT_EQ (CurveComponent::getCurrentPos(), 150);
        EXPECT_EQ (CurveComponent::getCurrentPosH(), 500);

        const auto messages = received();
        ASSERT_EQ (messages.size(), 2u);
        expectLayout (messages[0], "DP");
        // 120 zeros: the 128 values minus the 8 of four x values and four y values.
        std::string zeros;
        for (int i = 0; i < 120; ++i)
            zeros += " 0";
        // Args 3 and 4 now carry the kept marker positions 150 and 500 instead of the start
        // state's 13 and 688.
        EXPECT_EQ (messages[0].describe(), "DP 4 150 500 1 1 300 500 24000 112 112 112 112" + zeros);

        const auto& at = messages[1];
        expectLayout (at, "AT");
        EXPECT_EQ (at.args[2].i, 4);
        // The markers by the marker scale 20 * 1200^((x - 15) / 673): 82.927 Hz at 150, 3311.72 Hz at 500.
        EXPECT_FLOAT_EQ (at.args[3].f, 82.9270782f);
        EXPECT_FLOAT_EQ (at.args[4].f, 3311.72021f);
        const auto v = valuesOf (at);
        EXPECT_EQ (v[0], 1.0f);
        EXPECT_NEAR (v[1], 419.97f, 0.01f);
        EXPECT_NEAR (v[2], 3428.25f, 0.05f);
        EXPECT_EQ (v[3], 24000.0f);
        // Unlike the start state, every value after 24000 here is zero.
        EXPECT_TRUE (std::all_of (v.begin() + 4, v.end(), [] (float x) { return x == 0.0f; }));
    }
}
