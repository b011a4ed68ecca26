#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "link/BlockLedger.h"
#include "model/FileLimits.h"
#include "link/Globals.h"
#include "panels/BottomMeasureComponent.h"
#include "support/PanelTestSupport.h"
#include "support/UdpCapture.h"

#include "Synthesis.h"

using ::testing::ElementsAre;
using PanelTest::runUntil;

namespace
{
    using Fault = unit::synth::PointFault;

    // The measurement panel with the spectra of a room in the cache files,
    // as the unit would have sent them.
    class MeasurePanelCheck : public ::testing::Test
    {
    protected:
        // Receives what the panel sends; sentCodes reads from it and the tests drain it.
        UdpCapture unit { 9001 };
        juce::Component window;
        BottomMeasureComponent panel;

        void SetUp() override
        {
            ASSERT_TRUE (unit.isOpen());
            // Sent commands go to this machine, where unit can capture them.
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            window.setSize (300, 300);
            window.setVisible (true);
            window.addAndMakeVisible (panel);
            panel.setClockSpeed (1000);
        }

        void TearDown() override
        {
            // Restores the empty address and deletes the five spectrum files writeRoom wrote, so
            // no later test reads this room.
            sendCommand.setCurrentIpAddr ({});
            for (int p = 1; p <= 5; ++p)
                juce::File (CacheFiles::spectrumPath (p)).deleteFile();
        }

        // Writes one spectrum file for each point 1 to 5, with the point number in k and the value
        // count in n. With a fault, each point's values pass through withFault before the count is
        // taken.
        static void writeRoom (std::optional<Fault> fault)
        {
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            for (int p = 1; p <= 5; ++p)
            {
                CacheFiles::Spectrum s;
                s.k = p;
                s.values = unit::synth::pointSpectrum (p, 1);
                if (fault)
                    s.values = unit::synth::withFault (std::move (s.values), p, *fault);
                s.n = (int) s.values.size();
                ASSERT_TRUE (CacheFiles::writeSpectrum (CacheFiles::spectrumPath (p), s));
            }
        }

        void measureAll()
        {
            for (int p = 1; p <= 5; ++p)
            {
                // The points are 35 apart along y 50: point 1 at x 20, point 3 at x 90, point 5 at
                // x 160. Each measurement must finish, with the running phase back at 0, before
                // the next click.
                panel.pointClicked ({ 20.0f + 35.0f * (float) (p - 1), 50.0f });
                ASSERT_TRUE (runUntil ([this] { return panel.getSequence().getRunningPhase() == 0; }));
            }
        }

        std::vector<int> flaggedPoints() const
        {
            // Point numbers of the panel's findings, in the order the panel lists them.
            std::vector<int> points;
            for (const auto& f : panel.getPointFindings())
                points.push_back (f.point);
            return points;
        }

        std::vector<std::string> sentCodes()
        {
            // Keeps the first two characters of each description, which is all ElementsAre
            // compares.
            std::vector<std::string> codes;
            for (const auto& d : describeAll (unit.drain (40)))
                codes.push_back (d.substr (0, 2));
            return codes;
        }
    };

    TEST_F (MeasurePanelCheck, AFaultyPointIsNamedInTheNoteAreaAndComputeStillRuns)
    {
        // Point 3 is offset by -9 and the note is filled first, so the test can show that the
        // advice neither replaces nor covers the note.
        writeRoom (Fault { 3, Fault::Kind::offset, -9.0f });
        panel.getTextNote()->setText ("left wall, mic at ear height");

        measureAll();
        EXPECT_THAT (flaggedPoints(), ElementsAre (3));
        EXPECT_TRUE (panel.getPointAdvice().isVisible());
        EXPECT_TRUE (panel.getPointAdvice().getText().startsWith ("Point 3 is 9 dB below the others between "))
            << panel.getPointAdvice().getText();
        EXPECT_EQ (panel.getTextNote()->getText(), "left wall, mic at ear height");
        // The advice is laid out beside the note, not over it.
        EXPECT_FALSE (panel.getPointAdvice().getBounds().intersects (panel.getTextNote()->getBounds()));

        // Drops what measuring sent, so sentCodes sees only what Compute sends.
        unit.drain (40);
        panel.getComputeButton().triggerClick();
        ASSERT_TRUE (runUntil ([this] { return panel.getCurrentTest() == 6; }));
        EXPECT_THAT (sentCodes(), ElementsAre ("DP", "AT"));
        // Compute runs even with a finding, and the finding survives it.
        EXPECT_THAT (flaggedPoints(), ElementsAre (3));

        ASSERT_TRUE (runUntil ([this] { return panel.getSequence().getRunningPhase() == 0; }));
        // Reset clears the findings, hides the advice and gives the note back its full bounds.
        panel.getResetButton().triggerClick();
        ASSERT_TRUE (runUntil ([this] { return panel.getPointFindings().empty(); }));
        EXPECT_FALSE (panel.getPointAdvice().isVisible());
        EXPECT_EQ (panel.getTextNote()->getBounds(), juce::Rectangle<int> (10, 170, 205, 120));
    }

    // The check reads only spectra that arrived whole under this selection:
    // a file an earlier selection left is not this room's.
    TEST_F (MeasurePanelCheck, OnlySpectraThatArrivedWholeUnderThisSelectionAreChecked)
    {
        writeRoom (Fault { 3, Fault::Kind::offset, -9.0f });

        // The ledger sees all five arrive, forgets them, then sees only points 1, 2, 4 and 5
        // again. Point 3's file therefore belongs to the earlier selection, and the four checked
        // points agree.
        BlockLedger ledger;
        for (int p = 1; p <= 5; ++p)
            ledger.arrivedWhole (BlockLedger::spectrumKind (p));
        ledger.forget();
        for (int p : { 1, 2, 4, 5 })
            ledger.arrivedWhole (BlockLedger::spectrumKind (p));
        panel.setBlockLedger (&ledger);

        measureAll();
        EXPECT_TRUE (flaggedPoints().empty()) << "point 3's file is an earlier selection's";

        ledger.arrivedWhole (BlockLedger::spectrumKind (3));
        // Once point 3 arrives whole, a new check reads it and flags it.
        panel.checkPoints();
        EXPECT_THAT (flaggedPoints(), ElementsAre (3));
        // Detaches the ledger before the local goes out of scope, so the panel keeps no pointer to
        // it.
        panel.setBlockLedger (nullptr);
    }

    TEST_F (MeasurePanelCheck, ConsistentPointsLeaveTheNoteAreaAlone)
    {
        writeRoom (std::nullopt);
        measureAll();
        EXPECT_TRUE (panel.getPointFindings().empty());
        EXPECT_FALSE (panel.getPointAdvice().isVisible());
        // Without a finding, the note keeps the same bounds it has after a reset.
        EXPECT_EQ (panel.getTextNote()->getBounds(), juce::Rectangle<int> (10, 170, 205, 120));
    }
}

namespace
{
    // The note takes from the user's typing and pasting no more than a
    // parameter file may give it.
    TEST (MeasurePanelNote, TypingStopsAtTheLongestNoteAFileMayGive)
    {
        BottomMeasureComponent panel;
        auto& note = *panel.getTextNote();

        // Fills to one below the limit with a repeated character. getTotalNumChars counts
        // characters, so the count equals the number of repeats.
        note.insertTextAtCaret (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), FileLimits::maxNoteCharacters - 1));
        EXPECT_EQ (note.getTotalNumChars(), FileLimits::maxNoteCharacters - 1);

        // Of "abc" only "a" fits, so the count reaches the limit exactly.
        note.insertTextAtCaret ("abc");
        EXPECT_EQ (note.getTotalNumChars(), FileLimits::maxNoteCharacters);
        EXPECT_TRUE (note.getText().endsWith (juce::String::fromUTF8 ("\xc3\xbc") + "a"));

        // At the limit, further typing is dropped whole.
        note.insertTextAtCaret ("d");
        EXPECT_EQ (note.getTotalNumChars(), FileLimits::maxNoteCharacters);
    }
}
