#include "model/PlatformFiles.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#if JUCE_WINDOWS

std::FILE* PlatformFiles::open (const juce::String& path, const char* mode)
{
    return ::_wfopen (path.toWideCharPointer(), juce::String (mode).toWideCharPointer());
}

namespace
{
    // The new file's bytes on the disk before its name replaces the old one:
    // after a power cut the name then leads to the whole new file or to the
    // old one, not to an empty file.
    bool flushToDisk (const juce::String& path)
    {
        const HANDLE file = ::CreateFileW (path.toWideCharPointer(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;

        const bool flushed = ::FlushFileBuffers (file) != 0;
        ::CloseHandle (file);
        return flushed;
    }

    // What another program holding the file for a moment (a virus scanner,
    // the search indexer, a folder synchronised to the cloud) makes a rename
    // fail with.
    bool heldByAnotherProgram (DWORD error)
    {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    }
}

bool PlatformFiles::replace (const juce::String& from, const juce::String& to)
{
    if (! flushToDisk (from))
        return false;

    // Tried again five times, 100 ms apart, while another program holds the
    // file; then the old file stays and the failure is reported.
    constexpr int retries = 5;
    for (int attempt = 0;; ++attempt)
    {
        if (::MoveFileExW (from.toWideCharPointer(), to.toWideCharPointer(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
            return true;

        if (attempt == retries || ! heldByAnotherProgram (::GetLastError()))
            return false;

        ::Sleep (100);
    }
}

bool PlatformFiles::remove (const juce::String& path)
{
    return ::_wremove (path.toWideCharPointer()) == 0;
}

#else

std::FILE* PlatformFiles::open (const juce::String& path, const char* mode)
{
    return std::fopen (path.toRawUTF8(), mode);
}

bool PlatformFiles::replace (const juce::String& from, const juce::String& to)
{
    return std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
}

bool PlatformFiles::remove (const juce::String& path)
{
    return std::remove (path.toRawUTF8()) == 0;
}

#endif
