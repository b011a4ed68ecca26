#include <gtest/gtest.h>

#include "link/Globals.h"
#include "model/CacheFiles.h"
#include "model/ParameterDocument.h"
#include "support/CacheDirectory.h"
#include "support/GoldenParameters.h"

// The Windows build writes a parameter file byte for byte as the Linux build
// does: the same fixed state as ParameterFiles.ASaveOfAFixedStateMatchesTheGoldenFile
// (which holds the Linux build to the golden file) saved under Wine.
TEST (WindowsParameterFile, ASaveOfAFixedStateMatchesTheGoldenFileOfTheLinuxBuild)
{
    clearCacheDirectory();
    ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
    allValue.deleteAllChildElements();
    const auto dir = juce::File::createTempFile ("parameters");
    ASSERT_TRUE (dir.createDirectory().wasOk());

    ASSERT_TRUE (GoldenParameters::writeCacheFiles());
    const auto s = GoldenParameters::panelSettings();

    ParameterDocument::appendChildren (allValue, ParameterDocument::makePanelElements (s));
    const auto file = dir.getChildFile ("fixed.parameter");
    ASSERT_TRUE (ParameterDocument::finishSave (allValue, file, s.maxNum).wasOk());

    juce::MemoryBlock saved, golden;
    ASSERT_TRUE (file.loadFileAsData (saved));
    ASSERT_TRUE (juce::File (VELD72_SOURCE_DIR "/tests/fixtures/parameter/golden-save.parameter").loadFileAsData (golden));
    EXPECT_EQ (saved.toString(), golden.toString());
    EXPECT_TRUE (saved == golden);

    allValue.deleteAllChildElements();
    dir.deleteRecursively();
}
