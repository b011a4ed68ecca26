#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

// Numbers read from text that anyone may have written: a file from elsewhere,
// a value typed into a field. The same grammar as the framework's string
// conversions (leading white space, a sign, digits, and for decimals a point
// and an exponent; reading stops at the first other character), without their
// signed overflow on long digit runs or huge exponents. Integers saturate at
// the ends of their range, as the C library's conversions do.
namespace NumberText
{
    juce::int64 toInt64 (juce::String::CharPointerType text) noexcept;

    // The same for UTF-8 text ending in a zero byte: a document's attribute
    // value or tag. A text that starts with a sign or a digit is read here
    // byte by byte (digits are never part of a longer UTF-8 sequence).
    juce::int64 toInt64 (const char* utf8) noexcept;
    juce::int64 toInt64 (const juce::String& text) noexcept;
    int toInt (const juce::String& text) noexcept;

    // An exponent too large for a double gives infinity, too small zero.
    double toDouble (juce::String::CharPointerType text) noexcept;
    double toDouble (const juce::String& text) noexcept;

    //==========================================================================
    // The decimal digits at the start of a text, read eight at a time: at
    // most 16 of them (`count`, from 0 to 16) and their value. It reads the
    // 16 bytes from `text` on whatever the text's length, so those bytes
    // must all be readable: a text in a buffer with that many bytes to spare
    // behind its end (a document's own copy of its text).
    struct LeadingDigits
    {
        std::uint64_t value = 0;
        int count = 0;
    };

    inline constexpr int leadingDigitsReadBytes = 16;

    namespace detail
    {
        // How many of the eight bytes, first byte first, are digits before
        // the first that is not. A byte is a digit when its high half is 3
        // and stays 3 with 6 added; a byte that carries into the next one is
        // itself no digit, so the first non-digit is always told right.
        inline int digitRunLength (std::uint64_t word) noexcept
        {
            constexpr std::uint64_t high = 0xf0f0f0f0f0f0f0f0ull, threes = 0x3030303030303030ull, sixes = 0x0606060606060606ull;
            auto notDigit = ((word & high) ^ threes) | (((word + sixes) & high) ^ threes);
            if (notDigit == 0)
                return 8;

            int zeros = 0;
           #if defined (__GNUC__) || defined (__clang__)
            zeros = __builtin_ctzll (notDigit);
           #else
            for (; (notDigit & 1u) == 0; notDigit >>= 1)
                ++zeros;
           #endif
            return zeros / 8;
        }

        // The value of the first `count` bytes (all digits), the first the
        // most significant: moved behind zeros to the end of the word, then
        // pairs, fours and eights of digits combined by multiplication.
        inline std::uint64_t eightBytes (const char* text) noexcept
        {
            std::uint64_t word;
            std::memcpy (&word, text, sizeof (word));
            return juce::ByteOrder::swapIfBigEndian (word);
        }

        inline std::uint64_t valueOfDigits (std::uint64_t word, int count) noexcept
        {
            if (count == 0)
                return 0;

            word <<= 8 * (8 - count);
            word = ((word & 0x0f0f0f0f0f0f0f0full) * 2561) >> 8;
            word = ((word & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
            return ((word & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;
        }
    }

    inline LeadingDigits readLeadingDigits (const char* text) noexcept
    {
        static constexpr std::uint64_t powersOfTen[] = { 1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
                                                         1000000ull, 10000000ull, 100000000ull };

        const auto first = detail::eightBytes (text);
        const auto firstCount = detail::digitRunLength (first);
        if (firstCount < 8)
            return { detail::valueOfDigits (first, firstCount), firstCount };

        const auto second = detail::eightBytes (text + 8);
        const auto secondCount = detail::digitRunLength (second);
        return { detail::valueOfDigits (first, 8) * powersOfTen[secondCount] + detail::valueOfDigits (second, secondCount),
                 8 + secondCount };
    }
}
