/*
 * Checks the virtual unit's own parts without its sockets, each against what the application
 * computes or what the unit must report. The crossover scale is checked against ResponseMath. The
 * OT report and the crossover filter data are checked against the marker positions. Link's seeded
 * losses, delays and ordering are checked against their set shares. spectraCount, the state
 * document's round trip, and front-panel changes reported to a selecting application are checked
 * as well. Each test builds its own UnitState, Link or VirtualUnit, so no state carries from one
 * test to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "views/ResponseMath.h"

// The virtual unit's own parts, without its sockets.
#include "Blocks.h"
#include "Crossover.h"
#include "Link.h"
#include "Reports.h"
#include "StateDocument.h"
#include "UnitState.h"
#include "VirtualUnit.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // What the application keeps as the crossover frequency of a marker at x:
    // the number its marker label hands to the output bands panel.
    int appCrossoverFrequency (int x)
    {
        // The label for x is rendered at the fixed view width, passed through the same hand-over
        // text the output bands panel reads, and parsed as an integer.
        return ResponseMath::handOverText (ResponseMath::markerLabel (x, unit::crossover::viewWidth)).getIntValue();
    }
}

TEST (VirtualUnitCrossover, FrequenciesOfMarkersAreTheAppsOwn)
{
    // Every position a marker can be dragged to, and some beyond.
    for (int x = -20; x <= 760; ++x)
    {
        // The range runs past both ends of the 723-pixel view, so positions outside the drawn
        // scale must also match the application's rounding.
        ASSERT_EQ (unit::crossover::shownFrequency (x), appCrossoverFrequency (x)) << "x " << x;
        // ASSERT_DOUBLE_EQ allows only a few units in the last place, so the unit's scale
        // constants must reproduce ResponseMath's formula almost bit for bit.
        ASSERT_DOUBLE_EQ (unit::crossover::frequencyAt (x), ResponseMath::frequencyAt (x, unit::crossover::viewWidth));
    }

    // Another width keeps its scale too.
    for (int x = 30; x <= 590; x += 7)
        ASSERT_EQ (unit::crossover::shownFrequency (x, 600),
                   ResponseMath::handOverText (ResponseMath::markerLabel (x, 600)).getIntValue()) << "x " << x;
}

TEST (VirtualUnitCrossover, ReportedFrequenciesFollowTheReportedMarkers)
{
    struct Case
    {
        const char* name;
        // Three arguments make the command a "CP" (blue, green and red marker positions). Any
        // other count makes it an "HI", as chosen where the commands are applied.
        std::vector<std::vector<unit::osc::Arg>> commands;   // each a "CP" or "HI", after the code letters
    };

    using unit::osc::Arg;
    const auto cp = [] (int b, int g, int r) { return std::vector<Arg> { Arg::int32 (b), Arg::int32 (g), Arg::int32 (r) }; };
    // Builds an HI request with a given pair number and frequency. The 1 and the 24 are the same
    // in every case.
    const auto hi = [] (int pair, int hz) { return std::vector<Arg> { Arg::int32 (pair), Arg::int32 (1), Arg::int32 (hz), Arg::int32 (24) }; };

    // The cases mix markers alone, HI requests that contradict the markers, HI requests with no
    // markers (so the start positions apply), and the sequence the application sends. In every
    // case the reported frequencies must come from the markers.
    const Case cases[] = {
        { "start", {} },
        { "markers placed", { cp (120, 380, 650) } },
        { "at both ends", { cp (30, 400, 713) } },
        { "requests that disagree with the markers", { cp (200, 420, 610), hi (1, 80), hi (3, 500), hi (5, 4000) } },
        { "requests alone", { hi (1, 120), hi (3, 1500), hi (5, 9000) } },
        { "as Apply CrossOver sends them", { cp (90, 350, 560), hi (1, appCrossoverFrequency (90)),
                                             hi (3, appCrossoverFrequency (350)), hi (5, appCrossoverFrequency (560)) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        unit::UnitState state ("Hall");

        for (const auto& args : c.commands)
        {
            // Every command must be accepted, which the test reads as apply returning something.
            ASSERT_FALSE (state.apply (unit::osc::coded (args.size() == 3 ? "CP" : "HI", args)).empty());
        }

        std::optional<unit::osc::Message> ot;
        for (const auto& r : unit::selectionReports (state, "127.0.0.1"))
            if (r.code() == "OT")
                ot = r;

        ASSERT_TRUE (ot.has_value());
        // OT carries ten values from selectionReports plus two leading arguments for the code
        // letters. So the crossover frequencies sit at 2..4 and the marker positions at 9..11.
        ASSERT_EQ (ot->args.size(), 12u);

        for (std::size_t k = 0; k < 3; ++k)
        {
            const auto position = ot->args[9 + k].i;
            // The float must equal the application's integer exactly. A frequency from an HI
            // request would fail this whenever it differs from the marker's own.
            EXPECT_EQ (ot->args[2 + k].f, (float) appCrossoverFrequency (position)) << "marker " << k;
        }

        // Its filters use the same frequencies: in "3 Way" with a sub, the
        // corners of outputs 3 and 5 in the crossover data (27 words an
        // output: its number, high-pass, low-pass, coefficients).
        ASSERT_FALSE (state.apply (unit::osc::coded ("FO", { Arg::int32 (15) })).empty());
        // After FO the crossover block has been rebuilt from the same frequencies, and it is read
        // as float words.
        const auto& cross = state.blocks.at (unit::blocks::cross);
        const auto word = [&] (std::size_t i) { return unit::blocks::floatWord (cross, i); };
        // Output index 2 starts at word 2 * 27 = 54. Word 55 is its high-pass corner and word 56
        // its low-pass corner, so they must equal the blue and green markers' frequencies.
        EXPECT_EQ (word (2 * 27 + 1), ot->args[2].f) << "band 2 high-pass";
        EXPECT_EQ (word (2 * 27 + 2), ot->args[3].f) << "band 2 low-pass";
        // Output index 4 starts at word 108, so word 110 is its low-pass corner, which must equal
        // the red marker's frequency.
        EXPECT_EQ (word (4 * 27 + 2), ot->args[4].f) << "band 3 low-pass";
    }
}

//==============================================================================
TEST (VirtualUnitLink, LosesItsShareOfEachDirection)
{
    // The cases include shares of 0 and 1 to check the ends. Since uniform draws lie in [0, 1), a
    // share of 1 loses every datagram and a share of 0 loses none.
    struct Case { double in, out; std::uint32_t seed; };
    const Case cases[] = { { 0.0, 0.0, 1 }, { 0.2, 0.2, 1 }, { 0.5, 0.0, 7 }, { 0.0, 0.1, 42 }, { 1.0, 0.3, 3 } };

    constexpr int n = 10000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("in " + std::to_string (c.in) + " out " + std::to_string (c.out) + " seed " + std::to_string (c.seed));
        // Listed in the order of Faults: dropIn, dropOut, delayMs, jitterMs, seed. dropPieces
        // stays 0.
        unit::Link link ({ c.in, c.out, 0, 0, c.seed });

        int lostIn = 0, lostOut = 0;
        for (int i = 0; i < n; ++i)
        {
            lostIn += link.losesIncoming() ? 1 : 0;
            lostOut += link.losesOutgoing() ? 1 : 0;
        }

        // Five standard deviations of the share at most.
        const auto tolerance = [] (double p) { return 5.0 * std::sqrt (p * (1 - p) / n) + 1e-9; };
        // Worked example for p = 0.2 and n = 10000: 5 * sqrt(0.16 / 10000) = 0.02. The added 1e-9
        // leaves a share of 0 or 1 a tolerance that still allows no miss.
        EXPECT_NEAR (lostIn / (double) n, c.in, tolerance (c.in));
        EXPECT_NEAR (lostOut / (double) n, c.out, tolerance (c.out));
    }
}

TEST (VirtualUnitLink, TheSameSeedLosesTheSameDatagrams)
{
    // Records 1000 outgoing decisions as 'x' or '.', with a given number of incoming draws taken
    // before each one.
    const auto pattern = [] (std::uint32_t seed, int incomingBetween)
    {
        unit::Link link ({ 0.3, 0.3, 0, 0, seed });
        std::string lost;
        for (int i = 0; i < 1000; ++i)
        {
            for (int k = 0; k < incomingBetween; ++k)
                link.losesIncoming();
            lost += link.losesOutgoing() ? 'x' : '.';
        }
        return lost;
    };

    EXPECT_EQ (pattern (5, 1), pattern (5, 1));
    // Link draws incoming and outgoing decisions from separate generators, so extra incoming draws
    // must not shift the outgoing pattern.
    EXPECT_EQ (pattern (5, 1), pattern (5, 3)) << "the way out does not depend on what comes in";
    EXPECT_NE (pattern (5, 1), pattern (6, 1));
}

TEST (VirtualUnitLink, DeparturesKeepTheirOrderAndTheirDelay)
{
    struct Case { double delay, jitter; };
    // Jitter of 200 ms against a 0.5 ms send interval makes later datagrams regularly draw shorter
    // delays than earlier ones, which exercises the hold-back in departureMs.
    const Case cases[] = { { 0, 0 }, { 30, 0 }, { 30, 50 }, { 0, 200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + " jitter " + std::to_string (c.jitter));
        unit::Link link ({ 0, 0, c.delay, c.jitter, 9 });

        double last = -1, latest = 0;
        bool varied = false;
        for (int i = 0; i < 1000; ++i)
        {
            const double now = i * 0.5;
            const double leaves = link.departureMs (now);
            EXPECT_GE (leaves, now + c.delay);
            // A datagram can leave later than its own delay plus jitter, but only when it is held
            // back to the latest departure so far.
            EXPECT_LE (leaves, std::max (latest, now + c.delay + c.jitter));
            EXPECT_GE (leaves, last) << "in order";
            // The earlier datagram was sent at now - 0.5, so last - (now - 0.5) is its delay.
            // varied records whether any two consecutive delays differ.
            varied = varied || (last >= 0 && leaves - now != last - (now - 0.5));
            last = leaves;
            latest = std::max (latest, leaves);
        }

        if (c.jitter == 0)
            EXPECT_FALSE (varied) << "a fixed delay is the same for every datagram";
        else
            EXPECT_TRUE (varied);
    }
}

//==============================================================================
TEST (VirtualUnitSpectra, TheCountFollowsWhatItKeeps)
{
    // spectraCount returns nothing for no spectra. When 11 or 12 is present it returns 13 if a key
    // below 11 is also kept, otherwise 12. Otherwise it returns the highest key kept.
    struct Case { std::vector<std::int32_t> spectra; std::optional<std::int32_t> count; };
    const Case cases[] = {
        { {}, std::nullopt },
        { { 1 }, 1 },
        { { 1, 2, 3 }, 3 },
        { { 1, 2, 3, 4, 5, 11, 12 }, 13 },
        { { 2, 11, 12 }, 13 },
        { { 11, 12 }, 12 },
    };

    for (const auto& c : cases)
    {
        unit::UnitState state ("Hall");
        for (auto k : c.spectra)
            state.spectra[k] = std::vector<float> (1400, 1.0f);

        // Only the keys of state.spectra matter here, not the 1400 values.
        EXPECT_EQ (unit::spectraCount (state), c.count) << ::testing::PrintToString (c.spectra);
    }
}

//==============================================================================
TEST (VirtualUnitState, TheDocumentHoldsEverySettingAndReadsBackExactly)
{
    using unit::osc::Arg;
    // Each setting is sent as a coded command, and the document must carry the resulting state.
    unit::UnitState state ("Hall");
    for (const auto& m : { unit::osc::coded ("GA", { Arg::float32 (-6.1f) }),
                           unit::osc::coded ("LV", { Arg::int32 (3), Arg::float32 (-2.25f) }),
                           unit::osc::coded ("MT", { Arg::int32 (2), Arg::int32 (1) }),
                           unit::osc::coded ("LM", { Arg::int32 ((2 << 16) | (1 << 8) | 77) }),
                           unit::osc::coded ("UN", { Arg::string ("Big Hall") }) })
        ASSERT_FALSE (state.apply (m).empty()) << m.describe();

    // The document is text, and parsing it gives back the name, a map of settings by key, and the
    // lmt values.
    const auto text = unit::stateDocument (state);
    const auto d = unit::parseStateDocument (text);
    ASSERT_TRUE (d.has_value()) << text;

    EXPECT_EQ (d->name, "Big Hall");
    ASSERT_EQ (d->settings.at ("GA").size(), 1u);
    // The document must write enough digits for -6.1f to parse back to the same float, not just to
    // a close double.
    EXPECT_EQ ((float) d->settings.at ("GA")[0], -6.1f) << "floats read back exactly";
    // Band settings are keyed "LV/<band>", and each holds the band number followed by the level.
    EXPECT_EQ (d->settings.at ("LV/3"), (std::vector<double> { 3, -2.25 }));
    EXPECT_EQ (d->settings.at ("MT/2"), (std::vector<double> { 2, 1 }));
    ASSERT_EQ (d->lmt.size(), 32u);
    // The LM word (2 << 16) | (1 << 8) | 77 places 77 at lmt[4 * 2 + 1], which is entry 9 of the
    // 32.
    EXPECT_EQ (d->lmt[4 * 2 + 1], 77);

    // Settings never sent have the start values the unit reports.
    EXPECT_EQ (d->settings.at ("ML"), std::vector<double> { 190 });
    EXPECT_EQ (d->settings.at ("LV/5"), (std::vector<double> { 5, 0 }));
    EXPECT_EQ (d->settings.at ("OP"), std::vector<double> { 1 });
    // An unsent CP yields the start marker positions 34, 400 and 600.
    EXPECT_EQ (d->settings.at ("CP"), (std::vector<double> { 34, 400, 600 }));

    // Half a document must fail to parse rather than yield a partial state.
    EXPECT_FALSE (unit::parseStateDocument (text.substr (0, text.size() / 2)).has_value()) << "a document cut off";
}

TEST (VirtualUnitState, AChangeOnTheUnitItselfIsReportedToTheAppThatSelectedIt)
{
    unit::VirtualUnit u ({});
    // The arrival gives the sender's host and port, then another address and its text. The reports
    // carry that text and go to the sender's host.
    const unit::Arrival app { { 0x7f000001, 40000 }, 0x7f000002, "127.0.0.2" };

    struct Case { const char* change; const char* report; };
    // Each front-panel code is reported under the code the application knows from the selection
    // reports: GA as GN, MU as MT, OP as BP, SE as AA.
    const Case cases[] = {
        { "GA -6", "GN -6 '127.0.0.2'" }, { "LV 3 -2.5", "LV 3 -2.5" }, { "MU 1", "MT 1 '127.0.0.2'" },
        { "OP 0", "BP 0 '127.0.0.2'" }, { "SE 1", "AA 1 '127.0.0.2'" }, { "UN Big Hall", "UN 'Big Hall'" },
    };

    // Before a selection the unit changes but reports nothing.
    const auto unselected = u.frontPanel ("GA -3");
    ASSERT_TRUE (unselected.has_value());
    // Before selection frontPanel returns an engaged but empty list: the change was accepted, but
    // there is no one to report it to.
    EXPECT_TRUE (unselected->empty());
    EXPECT_EQ (u.getState().floatSetting ("GA", 0, 0), -3.0f);

    // Sending SR and then SL as datagrams from the arrival makes it the selecting application for
    // the cases below.
    for (const auto* code : { "SR", "SL" })
    {
        const auto bytes = unit::osc::encode (unit::osc::coded (code));
        u.onCommandDatagram (bytes.data(), bytes.size(), app);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto reports = u.frontPanel (c.change);
        ASSERT_TRUE (reports.has_value());
        ASSERT_EQ (reports->size(), 1u);
        const auto m = unit::osc::decode (reports->front().bytes.data(), reports->front().bytes.size());
        ASSERT_TRUE (m.has_value());
        EXPECT_EQ (m->describe(), c.report);
        EXPECT_EQ (reports->front().to.host, app.from.host);
        // A single coded report follows each change, with no block datagrams.
        EXPECT_FALSE (reports->front().blockPiece);
    }

    // Unknown codes, missing or non-numeric arguments, and NS and FO 3 must all be refused with no
    // value, rather than with an empty report list.
    for (const auto* wrong : { "XX 1", "GA", "GA loud", "NS", "FO 3" })
        EXPECT_FALSE (u.frontPanel (wrong).has_value()) << wrong;

    // Its state again: the reports, then the blocks.
    const auto again = u.reportState();
    ASSERT_FALSE (again.empty());
    EXPECT_FALSE (again.front().blockPiece);
    // reportState sends coded reports before any block pieces.
    EXPECT_TRUE (std::any_of (again.begin(), again.end(), [] (const unit::Outgoing& o) { return o.blockPiece; }));
}

TEST (VirtualUnitLink, LosesItsShareOfTheBlocksAlone)
{
    unit::Link::Faults f;
    f.seed = 9;
    // Only dropPieces is set, so dropOut stays 0 and losesOutgoing must never lose.
    f.dropPieces = 0.25;
    unit::Link link (f);

    constexpr int n = 10000;
    int lostPieces = 0, lostOthers = 0;
    for (int i = 0; i < n; ++i)
    {
        lostPieces += link.losesPiece() ? 1 : 0;
        lostOthers += link.losesOutgoing() ? 1 : 0;
    }

    EXPECT_NEAR (lostPieces / (double) n, 0.25, 5.0 * std::sqrt (0.25 * 0.75 / n));
    EXPECT_EQ (lostOthers, 0) << "coded reports are kept";

    // With the share set to 0 at run time, losesPiece returns false without drawing a number.
    link.setDropPieces (0);
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE (link.losesPiece());
}
