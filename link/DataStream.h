#pragma once

#include "link/BlockLedger.h"
#include "model/CacheFiles.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

// The data stream: blob-only messages that fill the cache files. A start word
// (or a spectrum header) opens a block, data pieces are appended to it, a
// closing word ends it. One block at most is in progress at a time.
//
// A block replaces its cache file only when it is whole: it ended with its
// closing word, no piece of it was lost, and it has its size: at least the
// bytes its readers use (settings, crossover, amplitude, which the unit may
// pad), exactly the compressor's 32 bytes, or exactly the size its own header
// declares (target-curve points; spectra, which must hold the 1400 values
// the response view reads). Every other block is discarded, and its cache
// file keeps its last whole block byte for byte. The ledger tells the readers
// which blocks arrived whole.
class DataStream
{
public:
    static constexpr std::uint32_t spectrumHeaderWord = 170;

    // The start words of the other blocks.
    static constexpr std::uint32_t regWord = 17, crossWord = 34, amplitudeWord = 51, despointWord = 102,
                                   psdLWord = 119, psdRWord = 136, lmtWord = 153;

    enum class Loss
    {
        incomplete,   // cut off, short of or past its size, or a piece of it lost on the way
        notSaved      // the cache file could not be written (a full or read-only disk)
    };

    struct LostBlock
    {
        juce::String path;              // the cache file that keeps its last whole block; empty when not known
        std::uint32_t startWord = 0;    // spectrumHeaderWord for a spectrum, 0 when not known
        int spectrumNumber = 0;         // the number a spectrum header carried
        Loss loss = Loss::incomplete;
    };

    DataStream() = default;

    // Handles one blob of the stream. Data with no block open is the rest of
    // a block whose start word was lost: that block is lost, and told so.
    void handleBlob (const std::uint8_t* data, std::size_t size);

    // A piece of the stream was dropped before it got here: the block in
    // progress can no longer be whole. With no block in progress, the piece
    // was most likely the start of one, which is lost as a whole.
    void pieceLost();

    // A coded report was dropped before it got here: what the unit said in
    // it is missing, and the user is told to select the unit again, as for a
    // block lost as a whole. The blocks are not touched.
    void reportLost();

    // A report that reads blocks of these kinds (start words, or
    // spectrumHeaderWord) arrived. The unit sends it only after the closing
    // word of such a block, so a block of these kinds still in progress lost
    // its closing word, and is discarded.
    void blockReaderArrived (std::initializer_list<std::uint32_t> startWords);

    // A report that reads a block of this kind (a start word) found none
    // fresh: unless the user has already been told of a loss that covers
    // it, the whole block vanished on the way, and the user is told now.
    void blockMissing (std::uint32_t startWord);

    // Another unit was selected: a block still in progress is dropped
    // without a word (it is the previous unit's), and the ledger forgets
    // every block.
    void selectionChanged();

    // The number carried by the last spectrum header; "MN" hands it to the
    // response view.
    int getDisplayMode() const noexcept { return displayMode; }

    // Spectrum numbers the unit uses: the measured points 1..5 (6 in a
    // parameter file), the left (11) and the right (12) result. A header
    // with any other number opens nothing.
    static bool isSpectrumNumber (int k) noexcept { return (k >= 1 && k <= 6) || k == 11 || k == 12; }

    const BlockLedger& getLedger() const noexcept { return ledger; }
    BlockLedger& getLedger() noexcept { return ledger; }

    bool isBlockInProgress() const noexcept { return block.has_value(); }
    bool isFileOpen() const noexcept { return fpin.isOpen(); }

    // Told of every block that did not replace its cache file, once, when the
    // block ends (its closing word, a new start word, a report that reads it).
    // A block still in progress when the stream is destroyed (the application
    // quits) is discarded without a word.
    std::function<void (const LostBlock&)> onBlockLost;

    // The cache file a 4-byte start word opens, or nullptr for a word that
    // opens nothing.
    static const char* fileForStartWord (std::uint32_t word) noexcept;
    static bool isClosingWord (std::uint32_t word) noexcept { return word == 85 || word == 187; }

private:
    struct Block
    {
        std::uint32_t startWord = 0;
        juce::String path;
        int spectrumNumber = 0;                // k of a spectrum header
        std::int32_t declaredValues = 0;       // N of a spectrum header
        std::int64_t received = 0;             // data bytes after the start word or header
        std::uint8_t firstWord[4] {};          // the first four data bytes
        std::optional<Loss> loss;
    };

    void startBlock (std::uint32_t startWord, const juce::String& path, int spectrumNumber = 0, std::int32_t declaredValues = 0);
    void appendPiece (const std::uint8_t* data, std::size_t size);
    void closeBlock();
    void dropUnclosedBlock();
    void breakBlock (Loss);
    void loseBlock (Loss);
    void tellLoss (const LostBlock&);
    void loseUnknownBlock();

    static std::optional<std::int64_t> declaredBytes (const Block&) noexcept;
    static std::optional<std::int64_t> mostBytes (const Block&) noexcept;
    static bool hasWholeSize (const Block&) noexcept;

    static BlockLedger::Kind kindOf (const Block&) noexcept;

    CacheFiles::StreamFile fpin;
    std::optional<Block> block;
    int displayMode = 0;
    // Data with no block open is dropped without a word until the next start
    // or closing word: its loss has been told, or it belongs to a spectrum
    // of a number no file of ours has.
    bool piecesDropQuietly = false;
    BlockLedger ledger;
};

// Tells the user of lost blocks, through the warning alerts, in one plain
// sentence that says what to do. One alert per lost block; while an alert is
// open, a further loss with the same remedy (the same point to measure again,
// or the unit to select again) adds no second one, as the alert on screen
// already says what to do.
namespace BlockLossAlerts
{
    inline constexpr const char* title = "Incomplete data";

    juce::String messageFor (const DataStream::LostBlock&);

    // The remedy the message ends with ("select the unit again").
    juce::String remedyFor (const DataStream::LostBlock&);

    // A handler for DataStream::onBlockLost. It runs on the message thread.
    std::function<void (const DataStream::LostBlock&)> makeHandler();
}
