#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Text the framework reads without trouble must read the same here.
TEST (NumberText, AgreesWithTheFrameworkOnOrdinaryText)
{
    for (const char* text : { "0", "42", "-17", "  12abc", "+5", "3.25", "-0.5e2", "1e-3", "1.5E+10",
                              "007", ".5", "-", "", "abc", "1.2.3", "12e", "4294967295", "2.0000000000000004",
                              "123456789012345678901234567890", "1e308", "0.0000e0000000000000000001" })
    {
        SCOPED_TRACE (text);
        const juce::String s (text);
        EXPECT_EQ (NumberText::toInt64 (s), s.getLargeIntValue());
        EXPECT_EQ (NumberText::toDouble (s), s.getDoubleValue());
    }
}

TEST (NumberText, ExtremeTextGivesBoundedValues)
{
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
    constexpr auto intMin = std::numeric_limits<int>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();

    EXPECT_EQ (NumberText::toInt64 (juce::String ("-9223372036854775808")), int64Min);
    EXPECT_EQ (NumberText::toInt64 (juce::String ("-99999999999999999999")), int64Min);

    const struct { const char* text; int expected; } ints[] {
        { "2147483647", intMax }, { "2147483648", intMax }, { "99999999999999999999999", intMax },
        { "-2147483648", intMin }, { "-2147483649", intMin }, { "-99999999999999999999999", intMin },
        { " -12x", -12 },
    };
    for (const auto& c : ints)
        EXPECT_EQ (NumberText::toInt (c.text), c.expected) << c.text;

    const auto inf = std::numeric_limits<double>::infinity();
    const struct { const char* text; double expected; } doubles[] {
        { "1e1396080621", inf }, { "-1e99999999999999", -inf }, { "1e-1396080621", 0.0 },
{ "5e+00000000000000000000000001", 50.0 },
        { "2.5e10000", inf },
    };
    for (const auto& c : doubles)
        EXPECT_EQ (NumberText::toDouble (c.text), c.expected) << c.text;
}

// The digits read eight at a time against the same read byte by byte: every
// length of digit run from none to more than sixteen, ended by every byte
// value, and runs of random digits among random bytes.
TEST (NumberText, LeadingDigitsAgreeWithAByteByByteRead)
{
    const auto expected = [] (const char* text)
    {
        NumberText::LeadingDigits d;
        for (; d.count < 16 && text[d.count] >= '0' && text[d.count] <= '9'; ++d.count)
            d.value = d.value * 10 + (std::uint64_t) (text[d.count] - '0');
        return d;
    };

    const auto check = [&] (const char* text, const std::string& what)
    {
        const auto want = expected (text);
        const auto got = NumberText::readLeadingDigits (text);
        EXPECT_EQ (got.count, want.count) << what;
        EXPECT_EQ (got.value, want.value) << what;
    };

    char text[40];
    juce::Random random (72);

    for (int length = 0; length <= 17; ++length)
    {
        for (int ender = 0; ender < 256; ++ender)
        {
            for (int i = 0; i < length; ++i)
                text[i] = (char) ('0' + (i * 7 + ender) % 10);
            for (int i = length; i < (int) sizeof (text); ++i)
                text[i] = (char) ender;
            check (text, std::to_string (length) + " digits, then byte " + std::to_string (ender));
        }
    }

    for (int round = 0; round < 20000; ++round)
    {
        for (auto& c : text)
            c = random.nextInt (4) == 0 ? (char) random.nextInt (256) : (char) ('0' + random.nextInt (10));
        check (text, "random round " + std::to_string (round));
    }

    std::memcpy (text, "9999999999999999", 16);
    EXPECT_EQ (NumberText::readLeadingDigits (text).value, 9999999999999999ull);
}
