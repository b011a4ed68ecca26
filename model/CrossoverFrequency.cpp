/*
 * Reads the leading digits, saturating at the int range.
 */
#include "model/CrossoverFrequency.h"

#include <limits>

int parseCrossoverFrequency (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // The negative limit is one larger, so "-99999999999" clamps to 2147483648 and, negated, gives
    // the int minimum; clamping at each digit keeps value * 10 inside long long.
    const auto limit = negative ? -(long long) std::numeric_limits<int>::min() : (long long) std::numeric_limits<int>::max();
    long long value = 0;

    for (; p.isDigit(); ++p)
        value = juce::jmin (limit, value * 10 + (long long) (*p - '0'));

    return (int) (negative ? -value : value);
}
