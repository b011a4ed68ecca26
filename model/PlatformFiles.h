#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// The few file operations the cache files need beyond the framework, the
// same on every platform: paths are the framework's strings (on Windows
// opened by their wide-character names, so any user's folder name works).
namespace PlatformFiles
{
    // std::fopen with the C library's modes ("rb", "wb", "rb+").
    std::FILE* open (const juce::String& path, const char* mode);

    // Puts `from` in the place of `to` in one step, replacing a file that is
    // there: a reader opens either the old file or the new one, never a part
    // of one. False if it failed; `to` is unchanged then. (std::rename does
    // this on POSIX systems; on Windows it fails when `to` exists.) On
    // Windows the new file is flushed to the disk first, and a `to` that
    // another program holds open is tried again for half a second.
    bool replace (const juce::String& from, const juce::String& to);

    bool remove (const juce::String& path);
}
