#include <gtest/gtest.h>

#include "model/UnitOwnSettings.h"
#include "model/ValueOrigins.h"

#include <vector>

// Where a value on screen came from belongs to one selection; what VELD72
// keeps of a unit's own settings belongs to one unit.
namespace
{
    using Origin = ValueOrigins::Origin;

    const UserSetting master { UserControl::masterLevel };
    const UserSetting band2 { UserControl::bandLevel, 2 };
    const UserSetting band3 { UserControl::bandLevel, 3 };

    struct Selections
    {
        ValueOrigins::Selection now = 0;
        ValueOrigins origins { [this] { return now; } };
    };
}

TEST (ValueOrigins, AValueIsKnownOnlyUnderTheSelectionItArrivedUnder)
{
    Selections s;

    // No unit selected: nothing is vouched for, whoever sets it.
    s.origins.noteFromUser (master);
    EXPECT_EQ (s.origins.originOf (master), Origin::unknown);

    s.now = 1;
    EXPECT_EQ (s.origins.originOf (master), Origin::unknown);
    s.origins.noteFromUnit (master);
    s.origins.noteFromUser (band2);
    EXPECT_EQ (s.origins.originOf (master), Origin::unit);
    EXPECT_EQ (s.origins.originOf (band2), Origin::user);
    EXPECT_EQ (s.origins.originOf (band3), Origin::unknown) << "another index of the same control";

    // Another unit, or the same one again: a selection of its own.
    s.now = 2;
    EXPECT_EQ (s.origins.originOf (master), Origin::unknown);
    EXPECT_EQ (s.origins.originOf (band2), Origin::unknown);

    s.origins.noteFromUnit (band2);
    s.origins.forget (band2);
    EXPECT_EQ (s.origins.originOf (band2), Origin::unknown);

    // An earlier selection's values do not come back with its stamp's turn.
    s.now = 1;
    EXPECT_EQ (s.origins.originOf (master), Origin::unit);
    s.now = 3;
    EXPECT_FALSE (s.origins.isKnown (master));
}

TEST (ValueOrigins, TellsEachChangeOfOriginOnceAndNamesWhatAnActionWaitsFor)
{
    Selections s;
    s.now = 7;
    std::vector<UserSetting> told;
    s.origins.onChange = [&told] (const UserSetting& setting) { told.push_back (setting); };

    s.origins.noteFromUnit (master);
    s.origins.noteFromUnit (master);   // the same again: nothing to tell
    s.origins.noteFromUser (master);   // now the user's
    s.origins.forget (band2);          // was unknown already
    EXPECT_EQ (told, (std::vector<UserSetting> { master, master }));

    const auto unknown = s.origins.unknownAmong ({ master, band2, { UserControl::micGain }, band3 });
    EXPECT_EQ (unknown, (std::vector<UserSetting> { band2, { UserControl::micGain }, band3 }));
    EXPECT_FALSE (s.origins.allKnown ({ master, band2 }));
    EXPECT_TRUE (s.origins.allKnown ({ master }));

    EXPECT_EQ (UnitValueTexts::waitsFor ("CHECK", unknown),
               "CHECK waits for the unit's band 2 level, mic gain and band 3 level: they show once the unit reports them.");
    EXPECT_EQ (UnitValueTexts::waitsFor ("Apply CrossOver", { { UserControl::sub } }),
               "Apply CrossOver waits for the unit's sub setting: it shows once the unit reports it.");
    EXPECT_EQ (UnitValueTexts::waitsFor ("CHECK", {}), "");
}

//==============================================================================
namespace
{
    juce::File settingsFile()
    {
        return juce::File::createTempFile ("unit-settings").withFileExtension ("txt");
    }
}

TEST (UnitOwnSettings, KeptPerUnitAcrossRestartsWithDefaultsForAUnitNeverDriven)
{
    const auto file = settingsFile();
    {
        UnitOwnSettings kept (file);
        EXPECT_FALSE (kept.isKnownUnit ("10.0.0.2"));
        EXPECT_TRUE (kept.get ("10.0.0.2") == UnitOwnSettings::Settings {}) << "the defaults: 48V on, STEREO, 24 dB/Oct";
        EXPECT_TRUE (kept.get ("10.0.0.2").phantomPower);

        ASSERT_TRUE (kept.set ("10.0.0.2", { false, 'L', 3 }));
        ASSERT_TRUE (kept.set ("10.0.0.3", { true, 'R', 1 }));
        EXPECT_FALSE (kept.set ("", {})) << "no unit, nothing kept";
    }

    // As after a restart: read from the file.
    UnitOwnSettings again (file);
    EXPECT_TRUE (again.get ("10.0.0.2") == (UnitOwnSettings::Settings { false, 'L', 3 }));
    EXPECT_TRUE (again.get ("10.0.0.3") == (UnitOwnSettings::Settings { true, 'R', 1 }));
    EXPECT_TRUE (again.get ("10.0.0.4") == UnitOwnSettings::Settings {});
    file.deleteFile();
}

TEST (UnitOwnSettings, LinesThatDoNotReadWholeAreSkippedAndTheCountIsBounded)
{
    struct Line { const char* text; bool kept; };
    const Line lines[] = {
        { "10.0.0.1 0 L 1", true },
        { "10.0.0.2 1 R 3", true },
        { "10.0.0.3 2 L 1", false },      // 48V neither 0 nor 1
        { "10.0.0.4 1 X 1", false },      // no such channel
        { "10.0.0.5 1 S 4", false },      // no such slope
        { "10.0.0.6 1 S", false },        // a field short
        { "10.0.0.7 1 S 2 9", false },    // a field over
        { "", false },
    };

    juce::String text;
    for (const auto& l : lines)
        text << l.text << "\n";

    const auto read = UnitOwnSettings::fromText (text);
    for (const auto& l : lines)
    {
        const auto address = juce::String (l.text).upToFirstOccurrenceOf (" ", false, false);
        if (address.isNotEmpty())
            EXPECT_EQ (read.count (address) == 1, l.kept) << l.text;
    }
    EXPECT_EQ (read.size(), 2u);

    // Of more units than are kept, the ones set last stay.
    juce::String many;
    for (int i = 0; i < UnitOwnSettings::maxUnits + 10; ++i)
        many << "10.1." << (i / 200) << "." << (i % 200) << " 1 S 2\n";
    juce::StringArray order;
    const auto bounded = UnitOwnSettings::fromText (many, &order);
    EXPECT_EQ ((int) bounded.size(), UnitOwnSettings::maxUnits);
    EXPECT_EQ (bounded.count ("10.1.0.0"), 0u) << "the first set went";
    EXPECT_EQ (order[order.size() - 1], juce::String ("10.1.1.65"));
}
