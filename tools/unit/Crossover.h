#pragma once

#include <array>

// The crossover markers of the application's response view are pixel
// positions; the crossover frequencies are what the view shows for them and
// hands to its output bands panel. The unit keeps the positions and takes its
// crossover frequencies from them in the same way, so that what it reports
// is one consistent set.
namespace unit::crossover
{

// The width of the application's response view in its fixed window.
inline constexpr int viewWidth = 723;

// The markers where the application starts: blue, green, red.
inline constexpr std::array<int, 3> startPositions { 34, 400, 600 };

// The frequency of a marker at x on the view's logarithmic scale (20 Hz at
// x = 30, 20 kHz at x = W - 10).
double frequencyAt (double x, int W = viewWidth) noexcept;

// The whole number of hertz the view shows for a marker at x: its label
// ("21", "850", "6.38k") as a number (21, 850, 6380).
int shownFrequency (int x, int W = viewWidth);

} // namespace unit::crossover
