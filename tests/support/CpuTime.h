#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

#if ! defined (_WIN32)
 #include <time.h>
#endif

// The processor time the calling thread spends, in seconds: on a machine
// shared with other work it counts what the code under test did, not the
// time it waited for a core.
inline double threadCpuSeconds()
{
   #if defined (_WIN32)
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
   #else
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
   #endif
}

// The processor time of the fastest of several runs of `work`: the runs
// that others' work or a cold cache slowed down do not count. A run that
// takes longer than `enough` ends the runs at once (a check that fails on
// it need not wait for more).
template <typename Work>
double fastestCpuSeconds (Work&& work, int runs = 7, double enough = std::numeric_limits<double>::max())
{
    auto fastest = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
    {
        const auto start = threadCpuSeconds();
        work();
        const auto took = threadCpuSeconds() - start;
        fastest = std::min (fastest, took);
        if (took > enough)
            break;
    }
    return fastest;
}
