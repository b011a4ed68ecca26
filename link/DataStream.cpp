#include "link/DataStream.h"

#include "link/UserAlerts.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

const char* DataStream::fileForStartWord (std::uint32_t word) noexcept
{
    switch (word)
    {
        case regWord:       return CacheFiles::reg;
        case crossWord:     return CacheFiles::cross;
        case amplitudeWord: return CacheFiles::amplitude;
        case despointWord:  return CacheFiles::despoint;
        case psdLWord:      return CacheFiles::psdL;
        case psdRWord:      return CacheFiles::psdR;
        case lmtWord:       return CacheFiles::lmt;
        default:            return nullptr;
    }
}

//==============================================================================
// The size a block's own header states: a spectrum header gives the number of
// values, a point record its number of points (n, x, y, then 2n values).
std::optional<std::int64_t> DataStream::declaredBytes (const Block& b) noexcept
{
    if (b.startWord == spectrumHeaderWord)
        return b.declaredValues < 0 ? std::optional<std::int64_t> (-1) : 4 * (std::int64_t) b.declaredValues;

    if (b.startWord == despointWord && b.received >= 4)
    {
        const auto n = (std::int32_t) CacheFiles::wordFromBytes (b.firstWord);

        // The reader ignores a record of more points than the curve editor
        // holds; its size says nothing then.
        if (n >= 0 && n <= CacheFiles::maxDespoints)
            return 12 + 8 * (std::int64_t) n;
    }

    return std::nullopt;
}

std::optional<std::int64_t> DataStream::mostBytes (const Block& b) noexcept
{
    if (const auto declared = declaredBytes (b))
        return declared;

    // The settings, crossover and amplitude blocks may be padded past the
    // bytes their readers use; only the stream file's cap bounds them.
    return b.startWord == lmtWord ? std::optional<std::int64_t> (CacheFiles::lmtBytes) : std::nullopt;
}

bool DataStream::hasWholeSize (const Block& b) noexcept
{
    // A spectrum holds exactly the values its header declares, and those are
    // the values the response view and the point check read.
    if (b.startWord == spectrumHeaderWord && b.declaredValues != CacheFiles::spectrumValues)
        return false;

    if (const auto declared = declaredBytes (b))
        return b.received == *declared;

    switch (b.startWord)
    {
        // The unit uses the first bytes of these blocks and may send more
        // (its settings block of 1036 bytes holds 56 used ones).
        case regWord:       return b.received >= 4 * CacheFiles::regWords;
        case crossWord:     return b.received >= 4 * CacheFiles::crossWords;
        case amplitudeWord: return b.received >= 4 * CacheFiles::amplitudeWords;

        // The compressor settings are exactly four bands' eight words.
        case lmtWord:       return b.received == CacheFiles::lmtBytes;

        // A point record whose n is out of range has no size to check; it
        // holds at least its three header words.
        case despointWord:  return b.received >= 12;

        // Power spectra may hold any number of words: only whole words can
        // be asked for.
        case psdLWord:
        case psdRWord:      return b.received % 4 == 0;
        default:            return true;
    }
}

//==============================================================================
void DataStream::startBlock (std::uint32_t startWord, const juce::String& path, int spectrumNumber, std::int32_t declaredValues)
{
    dropUnclosedBlock();

    Block next;
    next.startWord = startWord;
    next.path = path;
    next.spectrumNumber = spectrumNumber;
    next.declaredValues = declaredValues;
    block = std::move (next);

    if (! fpin.open (path))
        block->loss = Loss::notSaved;
}

void DataStream::appendPiece (const std::uint8_t* data, std::size_t size)
{
    if (! block)
    {
        // Data with no block open belongs to a block whose start word was
        // lost: that block is lost as a whole, told once for the run of its
        // pieces.
        if (! std::exchange (piecesDropQuietly, true))
            loseUnknownBlock();
        return;
    }

    for (std::size_t i = 0; i < size && block->received + (std::int64_t) i < 4; ++i)
        block->firstWord[block->received + (std::int64_t) i] = data[i];

    block->received += (std::int64_t) size;

    if (block->loss)
        return;

    if (const auto most = mostBytes (*block); most && block->received > *most)
    {
        breakBlock (Loss::incomplete);
        return;
    }

    // A piece that would take the block past the size cap drops the file.
    if (! fpin.append (data, size))
        breakBlock (fpin.isOpen() ? Loss::notSaved : Loss::incomplete);
}

void DataStream::closeBlock()
{
    if (! block)
        return;

    if (! block->loss && ! hasWholeSize (*block))
        block->loss = Loss::incomplete;

    if (block->loss)
    {
        loseBlock (*block->loss);
        return;
    }

    const auto lost = LostBlock { block->path, block->startWord, block->spectrumNumber, Loss::notSaved };
    const auto kind = kindOf (*block);
    block.reset();

    if (! fpin.close())
    {
        ledger.lost (kind);
        tellLoss (lost);
        return;
    }

    ledger.arrivedWhole (kind);
}

void DataStream::selectionChanged()
{
    fpin.discard();
    block.reset();
    piecesDropQuietly = false;
    ledger.forget();
}

BlockLedger::Kind DataStream::kindOf (const Block& b) noexcept
{
    return b.startWord == spectrumHeaderWord ? BlockLedger::spectrumKind (b.spectrumNumber) : b.startWord;
}

void DataStream::dropUnclosedBlock()
{
    if (block)
        loseBlock (block->loss.value_or (Loss::incomplete));
}

void DataStream::breakBlock (Loss loss)
{
    if (! block->loss)
        block->loss = loss;

    fpin.discard();
}

void DataStream::loseBlock (Loss loss)
{
    fpin.discard();
    const auto lost = LostBlock { block->path, block->startWord, block->spectrumNumber, loss };
    const auto kind = kindOf (*block);
    block.reset();

    ledger.lost (kind);
    tellLoss (lost);
}

void DataStream::tellLoss (const LostBlock& lost)
{
    if (onBlockLost)
        onBlockLost (lost);
}

void DataStream::pieceLost()
{
    if (block)
    {
        breakBlock (Loss::incomplete);
        return;
    }

    // The rest of that block follows with no block open: it is the same loss.
    piecesDropQuietly = true;
    loseUnknownBlock();
}

void DataStream::reportLost()
{
    tellLoss ({});
}

void DataStream::loseUnknownBlock()
{
    ledger.lostUnknown();
    tellLoss ({});
}

void DataStream::blockReaderArrived (std::initializer_list<std::uint32_t> startWords)
{
    if (block && std::find (startWords.begin(), startWords.end(), block->startWord) != startWords.end())
        loseBlock (block->loss.value_or (Loss::incomplete));
}

void DataStream::blockMissing (std::uint32_t startWord)
{
    const auto* name = fileForStartWord (startWord);
    if (name == nullptr || ! ledger.lossUntold (startWord))
        return;

    ledger.lost (startWord);
    tellLoss ({ CacheFiles::path (name), startWord, 0, Loss::incomplete });
}

void DataStream::handleBlob (const std::uint8_t* data, std::size_t size)
{
    if (size == 12 && CacheFiles::wordFromBytes (data) == spectrumHeaderWord)
    {
        const auto number = (int) (std::int32_t) CacheFiles::wordFromBytes (data + 4);

        // A number the unit does not use names no file of ours: the header
        // ends the block before it as a start word would, and opens nothing.
        if (! isSpectrumNumber (number))
        {
            dropUnclosedBlock();
            piecesDropQuietly = true;   // its values are no lost block's
            return;
        }

        piecesDropQuietly = false;
        displayMode = number;
        startBlock (spectrumHeaderWord, CacheFiles::spectrumPath (displayMode), displayMode,
                    (std::int32_t) CacheFiles::wordFromBytes (data + 8));

        // The header's number and count open the spectrum file.
        if (! block->loss && ! fpin.append (data + 4, 8))
            breakBlock (Loss::notSaved);

        return;
    }

    if (size == 4)
    {
        const auto word = CacheFiles::wordFromBytes (data);

        // A start or closing word ends a run of pieces that had no block.
        if (fileForStartWord (word) != nullptr || isClosingWord (word))
            piecesDropQuietly = false;

        if (const auto* name = fileForStartWord (word))
            startBlock (word, CacheFiles::path (name));
        else if (isClosingWord (word))
            closeBlock();

        return;
    }

    appendPiece (data, size);
}

//==============================================================================
namespace BlockLossAlerts
{
    namespace
    {
        // What was lost, as the user knows it.
        juce::String whatWasLost (const DataStream::LostBlock& b)
        {
            switch (b.startWord)
            {
                case DataStream::regWord:       return "The unit's settings";
                case DataStream::crossWord:     return "The unit's crossover data";
                case DataStream::amplitudeWord: return "The unit's amplitude data";
                case DataStream::despointWord:  return "The unit's target curve";
                case DataStream::psdLWord:      return "The unit's power spectrum of the left channel";
                case DataStream::psdRWord:      return "The unit's power spectrum of the right channel";
                case DataStream::lmtWord:       return "The unit's compressor settings";
                default:                        break;
            }

            if (b.startWord != DataStream::spectrumHeaderWord)
                return "Data from the unit";

            if (b.spectrumNumber >= 1 && b.spectrumNumber <= 5)
                return "The measurement of point " + juce::String (b.spectrumNumber);
            if (b.spectrumNumber == 11)
                return "The processed response of the left channel";
            if (b.spectrumNumber == 12)
                return "The processed response of the right channel";

            return "The unit's spectrum number " + juce::String (b.spectrumNumber);
        }

        bool isMeasuredPoint (const DataStream::LostBlock& b)
        {
            return b.startWord == DataStream::spectrumHeaderWord && b.spectrumNumber >= 1 && b.spectrumNumber <= 5;
        }
    }

    juce::String remedyFor (const DataStream::LostBlock& b)
    {
        const auto again = isMeasuredPoint (b) ? "measure point " + juce::String (b.spectrumNumber) + " again"
                                               : juce::String ("select the unit again");

        return b.loss == DataStream::Loss::notSaved ? "make room in your Music folder, then " + again : again;
    }

    juce::String messageFor (const DataStream::LostBlock& b)
    {
        const auto what = whatWasLost (b);

        if (b.loss == DataStream::Loss::notSaved)
            return what + " could not be saved in your Music folder (the disk may be full or read-only): "
                        + remedyFor (b) + ".";

        return what + " did not arrive whole (the network lost part of it): " + remedyFor (b) + ".";
    }

    std::function<void (const DataStream::LostBlock&)> makeHandler()
    {
        // The remedies of the alerts on screen; touched on the message thread only.
        auto onScreen = std::make_shared<std::set<juce::String>>();

        return [onScreen] (const DataStream::LostBlock& b)
        {
            auto remedy = remedyFor (b);
            if (! onScreen->insert (remedy).second)
                return;

            WarningAlerts::show (title, messageFor (b), [onScreen, remedy] { onScreen->erase (remedy); });
        };
    }
}
