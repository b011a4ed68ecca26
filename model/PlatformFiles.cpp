#include "model/PlatformFiles.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#if JUCE_WINDOWS

std::FILE* PlatformFiles::open (const juce::String& path, const char* mode)
{
    return ::_wfopen (path.toWideCharPointer(), juce::String (mode).toWideCharPointer());
}

bool PlatformFiles::replace (const juce::String& from, const juce::String& to)
{
    return ::MoveFileExW (from.toWideCharPointer(), to.toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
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
