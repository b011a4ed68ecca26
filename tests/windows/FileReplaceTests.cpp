#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "model/PlatformFiles.h"

#include <windows.h>

#include <thread>

// A cache file another program holds open (a virus scanner, the search
// indexer, a synchronised Music folder) without letting it be deleted or
// renamed over: the replacement waits a moment for it, and when the file
// stays held, the old file stays whole and the failure is reported.
namespace
{
    struct Folder
    {
        juce::File dir = juce::File::createTempFile ("replace");
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
        juce::File file (const char* name) const { return dir.getChildFile (name); }
    };

    // Opened as such a program opens a file: reading, sharing reading and
    // writing but not deleting (which is what a rename over it needs).
    HANDLE holdOpen (const juce::File& f)
    {
        return ::CreateFileW (f.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
}

TEST (WindowsFileReplace, ATargetHeldOpenThroughoutIsLeftWholeAndTheFailureReported)
{
    const Folder folder;
    const auto target = folder.file ("amplitude");
    const auto replacement = folder.file ("amplitude.part");
    ASSERT_TRUE (target.replaceWithText ("old bytes"));
    ASSERT_TRUE (replacement.replaceWithText ("new bytes"));

    const HANDLE held = holdOpen (target);
    ASSERT_NE (held, INVALID_HANDLE_VALUE);

    EXPECT_FALSE (PlatformFiles::replace (replacement.getFullPathName(), target.getFullPathName()));

    // The cache file writer reports it too, and leaves no replacement behind.
    const char bytes[] = "newer bytes";
    EXPECT_EQ (CacheFiles::replaceFile (target.getFullPathName(), bytes, sizeof (bytes) - 1),
               CacheFiles::WriteResult::incomplete);

    ::CloseHandle (held);

    EXPECT_EQ (target.loadFileAsString(), "old bytes");
    EXPECT_EQ (replacement.loadFileAsString(), "new bytes") << "the replacement is the caller's to remove";
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "nothing left but the two files";

    // Released, the same replacement goes through.
    EXPECT_TRUE (PlatformFiles::replace (replacement.getFullPathName(), target.getFullPathName()));
    EXPECT_EQ (target.loadFileAsString(), "new bytes");
    EXPECT_FALSE (replacement.exists());
}

TEST (WindowsFileReplace, ATargetReleasedWhileTheReplacementWaitsIsReplaced)
{
    const Folder folder;
    const auto target = folder.file ("amplitude");
    const auto replacement = folder.file ("amplitude.part");
    ASSERT_TRUE (target.replaceWithText ("old bytes"));
    ASSERT_TRUE (replacement.replaceWithText ("new bytes"));

    const HANDLE held = holdOpen (target);
    ASSERT_NE (held, INVALID_HANDLE_VALUE);

    // Let go of well within the half second the replacement waits.
    std::thread release ([held] { ::Sleep (100); ::CloseHandle (held); });
    const bool replaced = PlatformFiles::replace (replacement.getFullPathName(), target.getFullPathName());
    release.join();

    EXPECT_TRUE (replaced);
    EXPECT_EQ (target.loadFileAsString(), "new bytes");
    EXPECT_FALSE (replacement.exists());
}
