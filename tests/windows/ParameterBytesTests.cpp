#include <gtest/gtest.h>

#include "link/Globals.h"
#include "model/CacheFiles.h"
#include "model/ParameterDocument.h"
#include "support/CacheDirectory.h"

#include <vector>

// The Windows build writes a parameter file byte for byte as the Linux build
// does: the same fixed state as ParameterFiles.ASaveOfAFixedStateMatchesTheGoldenFile
// (which holds the Linux build to the golden file) saved under Wine.
namespace
{
    using Words = std::vector<std::uint32_t>;

    void writeWords (const juce::String& path, const Words& words)
    {
        ASSERT_TRUE (CacheFiles::writeWords (path, words.data(), words.size()));
    }
}

TEST (WindowsParameterFile, ASaveOfAFixedStateMatchesTheGoldenFileOfTheLinuxBuild)
{
    clearCacheDirectory();
    ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
    allValue.deleteAllChildElements();
    const auto dir = juce::File::createTempFile ("parameters");
    ASSERT_TRUE (dir.createDirectory().wasOk());

    writeWords (CacheFiles::path (CacheFiles::reg), { 0x3F800000u, 0xBF800000u });
    writeWords (CacheFiles::path (CacheFiles::lmt), { 50463036, 134678086, 218893136, 673059940, 16844036, 2569, 16846606, 2610 });
    writeWords (CacheFiles::spectrumPath (1), { 1, 2, 0x3F800000u, 0 });
    writeWords (CacheFiles::spectrumPath (2), { 2, 2, 5, 6 });
    writeWords (CacheFiles::spectrumPath (11), { 11, 1, 0x80000000u });
    writeWords (CacheFiles::path (CacheFiles::psdL), { 7, 8, 9 });

    ParameterDocument::PanelSettings s;
    s.circles = { { 88, 100 }, { 300, 60 } };
    s.p1x = 5;     s.p1y = 110;
    s.p2x = 688;   s.p2y = 130;
    s.currentPos = 40;
    s.currentPosH = 650;
    s.ml = 120;    s.nl = -30;
    s.m48v = true; s.en48v = true;
    s.mute = false; s.bypass = true;
    s.masterValue = -6;
    s.anaAes = 1;  s.clockSource = 3;
    s.sampleClock = "192k";
    s.stereoFormat = 2; s.with = 3; s.amptitude = 4;
    s.red = 400;   s.green = 250; s.blue = 90;
    s.bandMutes = { false, true, false, true };
    s.freqs = { 150, 1200, 6000 };
    s.levels = { -1, 3, -20, 0 };
    s.maxNum = 1;
    s.textNote = "golden & <hand-made> \"note\"";
    s.lmt = { 100, 20, 30, 40, 50, 10 };
    s.comid = 4;
    s.lmtbypass = false;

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
