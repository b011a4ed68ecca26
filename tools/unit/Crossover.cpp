#include "Crossover.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace unit::crossover
{

namespace
{
    // To the nearest whole number, halves to even, as the view rounds.
    int rounded (double v) noexcept
    {
        return (int) std::nearbyint (v);
    }
}

double frequencyAt (double x, int W) noexcept
{
    const double x100 = 30.0 + (W - 40) * 0.23299000144533963;   // log10 (5) / 3
    const double x10k = x100 + (W - 40) * 0.6666666666666666;
    return std::pow (10.0, 2.0 + 2.0 * (x - x100) / (x10k - x100));
}

int shownFrequency (int x, int W)
{
    const auto f = frequencyAt (x, W);
    const auto k = f / 1000.0;

    if (k >= 1.0)
    {
        // The label has one decimal above 10 kHz, two below, and is read
        // back as a float before it is scaled to hertz.
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", k > 10.0 ? 1 : 2, k);
        const auto kilohertz = (float) std::strtod (text, nullptr);
        return rounded (kilohertz * 1000.0f);
    }

    const auto r = rounded (f);
    if (r >= 100 && r <= 500)
        return rounded ((f + 2.5) / 5.0) * 5;
    if (r > 500 && r <= 1000)
        return rounded ((f + 5.0) / 10.0) * 10;

    return rounded (f + 0.5);
}

} // namespace unit::crossover
