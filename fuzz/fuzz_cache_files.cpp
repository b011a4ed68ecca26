// Any bytes as any cache file: every reader stays inside the data present.
#include "FuzzHome.h"
#include "model/CacheFiles.h"

#include <cstdlib>

// Runs once before any input, so every file this target writes goes into the private Music folder.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Every input overwrites this one file, which each reader below then reads back.
    const auto target = CacheFiles::path ("//fuzzed");
    if (! CacheFiles::writeBytes (target, data, size))
        return 0;

    const auto despoint = CacheFiles::readDespoint (target);
    if (despoint)
    {
        // A despoint that was read must have n from 0 to maxDespoints and exactly n X and n Y
        // values. Its encoding must be 12 bytes plus 8 per point, so n = 3 gives 36.
        if (despoint->n < 0 || despoint->n > CacheFiles::maxDespoints
             || despoint->X.size() != (std::size_t) despoint->n || despoint->Y.size() != (std::size_t) despoint->n)
            std::abort();
        const auto encoded = CacheFiles::encodeDespoint (*despoint);
        if (encoded.size() != 12 + 8 * (std::size_t) despoint->n)
            std::abort();
    }

    if (const auto spectrum = CacheFiles::readSpectrum (target))
        if (spectrum->values.size() != (std::size_t) CacheFiles::spectrumValues || size < 8 + 4 * 1400)
            std::abort();

    // Each fixed word count must read successfully from any file, whatever its length, and return
    // exactly that many words.
    for (int count : { CacheFiles::regWords, CacheFiles::lmtWords, CacheFiles::crossWords })
        if (const auto words = CacheFiles::readWords (target, count); ! words || words->size() != (std::size_t) count)
            std::abort();

    // One word for each whole 4 bytes, with trailing bytes dropped: 10 bytes give 2 words.
    if (const auto all = CacheFiles::readAllWords (target); ! all || all->size() != size / 4)
        std::abort();

    return 0;
}
