/*
 * Gives the tests one fixed state: writeCacheFiles writes known word lists into the reg, lmt,
 * three spectrum and psdL cache files, and panelSettings returns one fixed set of panel values. A
 * test sets up both before it saves or compares.
 */
#pragma once

#include "model/CacheFiles.h"
#include "model/ParameterDocument.h"

#include <cstdint>
#include <vector>

// The fixed state whose save is tests/fixtures/parameter/golden-save.parameter:
// the cache files as a unit left them and the panels' settings.
namespace GoldenParameters
{
    // False when a cache file could not be written.
    inline bool writeCacheFiles()
    {
        // The words are taken by value, so each braced list becomes a vector whose data pointer
        // and length go to CacheFiles::writeWords.
        const auto write = [] (const juce::String& path, std::vector<std::uint32_t> words)
        {
            return CacheFiles::writeWords (path, words.data(), words.size());
        };

        // The && chain stops at the first failed write, so the files after it are never written
        // and the result is false.
        return write (CacheFiles::path (CacheFiles::reg), { 0x3F800000u, 0xBF800000u })          // 8 bytes of 56
            && write (CacheFiles::path (CacheFiles::lmt), { 50463036, 134678086, 218893136, 673059940, 16844036, 2569, 16846606, 2610 })
            && write (CacheFiles::spectrumPath (1), { 1, 2, 0x3F800000u, 0 })
            && write (CacheFiles::spectrumPath (2), { 2, 2, 5, 6 })                             // point 2 was not measured
            && write (CacheFiles::spectrumPath (11), { 11, 1, 0x80000000u })
            && write (CacheFiles::path (CacheFiles::psdL), { 7, 8, 9 });
    }

    inline ParameterDocument::PanelSettings panelSettings()
    {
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
        return s;
    }
}
