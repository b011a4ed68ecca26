/*
 * Turns a calibration file into the blocks sent to the unit: readWholeFile gathers its bytes,
 * frame wraps them between a start word and an end word, and blocksForFile chains the two so a
 * failed read sends nothing.
 */
#include "model/CalibrationUpload.h"
#include "model/PlatformFiles.h"

#include <cstdio>
#include <memory>

namespace
{
    // Closes the handle on every return path of readWholeFile.
    struct FileCloser { void operator() (std::FILE* f) const noexcept { if (f != nullptr) std::fclose (f); } };

    // Little-endian, as every word the unit reads.
    void wordToBytes (std::uint32_t w, std::uint8_t* b) noexcept
    {
        b[0] = (std::uint8_t) w;
        b[1] = (std::uint8_t) (w >> 8);
        b[2] = (std::uint8_t) (w >> 16);
        b[3] = (std::uint8_t) (w >> 24);
    }
}

namespace CalibrationUpload
{

std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file)
{
    const std::unique_ptr<std::FILE, FileCloser> f (PlatformFiles::open (file.getFullPathName(), "rb"));
    if (f == nullptr)
        return std::nullopt;

    juce::MemoryOutputStream content;
    char chunk[8192];

    for (;;)
    {
        const auto got = std::fread (chunk, 1, sizeof (chunk), f.get());
        content.write (chunk, got);

        // A short read means either end of file or an error; ferror below tells the two apart.
        if (got < sizeof (chunk))
            break;
    }

    if (std::ferror (f.get()) != 0)
        return std::nullopt;

    return content.getMemoryBlock();
}

std::vector<juce::MemoryBlock> frame (const juce::MemoryBlock& content)
{
    const auto wordBlock = [] (std::uint32_t word)
    {
        std::uint8_t bytes[4];
        wordToBytes (word, bytes);
        return juce::MemoryBlock (bytes, sizeof (bytes));
    };

    const auto* data = static_cast<const char*> (content.getData());
    const auto size = content.getSize();

    std::vector<juce::MemoryBlock> blocks;
    // One block per started 1024 bytes plus the start and end words: 2500 bytes give 1024, 1024
    // and 452, five blocks in all, while empty content gives only the two words.
    blocks.reserve (size / blockSize + 3);
    blocks.push_back (wordBlock (startWord));

    for (size_t offset = 0; offset < size; offset += blockSize)
        blocks.emplace_back (data + offset, juce::jmin ((size_t) blockSize, size - offset));

    blocks.push_back (wordBlock (endWord));
    return blocks;
}

std::optional<std::vector<juce::MemoryBlock>> blocksForFile (const juce::File& file)
{
    if (const auto content = readWholeFile (file))
        return frame (*content);
    return std::nullopt;
}

}
