#pragma once

#include "model/CacheFiles.h"

// Empties the cache folder (the Music folder of the test's own home or Wine
// prefix). On Windows the folder itself stays: the shell gives no Music
// folder once it is gone.
inline void clearCacheDirectory()
{
    const auto dir = CacheFiles::getCacheDirectory();
   #if defined (_WIN32)
    for (const auto& child : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
        child.deleteRecursively();
   #else
    dir.deleteRecursively();
   #endif
}
