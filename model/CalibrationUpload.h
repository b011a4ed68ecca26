#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// The microphone calibration upload: the file passes to the unit byte for
// byte, framed by a start word and an end word, in blocks of 1024 bytes.
namespace CalibrationUpload
{
    inline constexpr std::uint32_t startWord = 204;
    inline constexpr std::uint32_t endWord = 85;
    inline constexpr int blockSize = 1024;

    // Every byte of the file, or nothing when it cannot be opened or any
    // read fails (a directory, a read error, a file that ends early).
    std::optional<juce::MemoryBlock> readWholeFile (const juce::File&);

    // The 4-byte start block, the full blocks, the remainder if any, and the
    // 4-byte end block, in sending order.
    std::vector<juce::MemoryBlock> frame (const juce::MemoryBlock& content);

    // readWholeFile, then frame; nothing when the file cannot be read whole.
    std::optional<std::vector<juce::MemoryBlock>> blocksForFile (const juce::File&);
}
