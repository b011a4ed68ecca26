/*
 * Feeds DataStream the pieces a unit sends and checks what lands in the cache files and what the
 * user is told. A 4-byte piece holding a start word opens that block's file, later pieces are
 * appended, and a closing word (85 or 187) ends the block; a 12-byte piece starting with 170 is a
 * spectrum header. Later tests check that a block replaces its cache file only when it arrived
 * whole, that a loss is told once while its alert is open, how PendingReports marks what it
 * dropped, and how a Receiver and a whole window pass losses on to the user and to the parameter
 * save.
 */
#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "app/MainComponent.h"
#include "link/DataStream.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "link/Receiver.h"

#include <memory>

namespace
{
    // Each word becomes 4 bytes in the byte order CacheFiles::wordToBytes uses, so words ({ 119 })
    // is the 4-byte start-word piece the stream expects.
    std::vector<std::uint8_t> words (std::initializer_list<std::uint32_t> ws)
    {
        std::vector<std::uint8_t> out;
        for (auto w : ws)
        {
            std::uint8_t b[4];
            CacheFiles::wordToBytes (w, b);
            out.insert (out.end(), b, b + 4);
        }
        return out;
    }

    std::vector<std::uint8_t> bytesOf (const juce::String& path)
    {
        juce::MemoryBlock mb;
        // Reads the whole file, so a cache file can be compared with what was sent byte for byte.
        juce::File (path).loadFileAsData (mb);
        const auto* p = static_cast<const std::uint8_t*> (mb.getData());
        return { p, p + mb.getSize() };
    }

    // Deterministic bytes: seed + 7i + i/251, kept to 8 bits; e.g. pattern (3, 2) is 2, 9, 16. The
    // i/251 term shifts the sequence so it does not repeat every 256 bytes, and each seed gives
    // different contents.
    std::vector<std::uint8_t> pattern (std::size_t size, std::uint8_t seed)
    {
        std::vector<std::uint8_t> out (size);
        for (std::size_t i = 0; i < size; ++i)
            out[i] = (std::uint8_t) (seed + 7 * i + i / 251);
        return out;
    }

    class DataStreamTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each test starts from an empty cache directory, so an old file cannot pass for one
            // just written.
            CacheFiles::getCacheDirectory().deleteRecursively();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        }

        void send (const std::vector<std::uint8_t>& blob) { stream.handleBlob (blob.data(), blob.size()); }

        // Splits data into 1024-byte pieces with a shorter last one; e.g. 5608 bytes go as five
        // pieces of 1024 and one of 488.
        void sendPieces (const std::vector<std::uint8_t>& data)
        {
            for (std::size_t at = 0; at < data.size(); at += 1024)
                send ({ data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) std::min (data.size(), at + 1024) });
        }

        DataStream stream;
    };
}

TEST_F (DataStreamTest, BlockIsWrittenInOrderUntilItsClosingWord)
{
    std::vector<std::uint8_t> big (1024), twelve (12);
    for (size_t i = 0; i < big.size(); ++i) big[i] = (std::uint8_t) i;
    for (size_t i = 0; i < twelve.size(); ++i) twelve[i] = (std::uint8_t) (200 + i);

    // A power spectrum: a block of any number of words.
    send (words ({ 119 }));
    send (big);
    // The 12-byte piece starts with 200, not 170, so it is data and not a spectrum header.
    send (twelve);
    send (words ({ 85 }));
    EXPECT_FALSE (stream.isFileOpen());

    // 1024 + 12 = 1036 bytes, in the order they came.
    auto expected = big;
    expected.insert (expected.end(), twelve.begin(), twelve.end());
    EXPECT_EQ (bytesOf (CacheFiles::path (CacheFiles::psdL)), expected);

    // Pieces after the closing word go nowhere.
    send (big);
    EXPECT_EQ (bytesOf (CacheFiles::path (CacheFiles::psdL)).size(), 1036u);
}

TEST_F (DataStreamTest, StartWordsOpenTheirFiles)
{
    // Each block as large as its readers take at least (a point record of
    // one point: n, x, y, X[0], Y[0]).
    struct { std::uint32_t word; const char* name; std::size_t bytes; } cases[] = {
        { 17, CacheFiles::reg, 56 }, { 34, CacheFiles::cross, 864 }, { 51, CacheFiles::amplitude, 32768 },
        { 102, CacheFiles::despoint, 20 }, { 119, CacheFiles::psdL, 8 }, { 136, CacheFiles::psdR, 8 },
        { 153, CacheFiles::lmt, 32 },
    };
    for (const auto& c : cases)
    {
        auto data = pattern (c.bytes, (std::uint8_t) c.word);
        // The record's first word is its point count n, set to 1 so that 20 bytes (five words) are
        // exactly one point's record.
        if (c.word == 102)
            CacheFiles::wordToBytes (1, data.data());

        send (words ({ c.word }));
        sendPieces (data);
        // Word 187 closes these blocks, as 85 does elsewhere.
        send (words ({ 187 }));
        EXPECT_EQ (bytesOf (CacheFiles::path (c.name)), data) << c.name;
    }
}

TEST_F (DataStreamTest, SpectrumHeaderWritesItsTwoWordsAndSetsTheDisplayMode)
{
    // Header 170, then k = 3 and 1400 declared values; the display mode takes k at once, before
    // any value arrives.
    send (words ({ 170, 3, 1400 }));
    EXPECT_EQ (stream.getDisplayMode(), 3);
    std::vector<float> values (1400);
    for (size_t i = 0; i < values.size(); ++i) values[i] = (float) i;
    std::vector<std::uint8_t> piece;
    for (auto v : values) { auto w = words ({ CacheFiles::floatAsWord (v) }); piece.insert (piece.end(), w.begin(), w.end()); }
    send (piece);
    send (words ({ 85 }));

    const auto file = bytesOf (CacheFiles::spectrumPath (3));
    // 5608 bytes: the two header words after 170 (8 bytes) plus 1400 floats of 4 bytes each.
    EXPECT_EQ (file.size(), 5608u);
    const auto spectrum = CacheFiles::readSpectrum (CacheFiles::spectrumPath (3));
    ASSERT_TRUE (spectrum.has_value());
    EXPECT_EQ (spectrum->k, 3);
    EXPECT_EQ (spectrum->n, 1400);
    EXPECT_EQ (spectrum->values, values);
}

TEST_F (DataStreamTest, IgnoredWordsAndPiecesWithoutAFile)
{
    send (words ({ 85 }));                 // nothing open: nothing happens
    send (words ({ 1, 2, 3 }));            // a 12-byte piece with no file open
    EXPECT_FALSE (stream.isFileOpen());

    // With the 12 bytes of 9, 9, 9 this fills the crossover file to exactly 4 * crossWords bytes.
    const auto rest = pattern (4 * CacheFiles::crossWords - 12, 1);
    send (words ({ 34 }));
    send (words ({ 5 }));                  // an unknown word is not data
    send (words ({ 9, 9, 9 }));            // a 12-byte piece not starting with 170 is data
    send (rest);
    send (words ({ 85 }));

    auto expected = words ({ 9, 9, 9 });
    expected.insert (expected.end(), rest.begin(), rest.end());
    // The file holds 9, 9, 9 then rest, with neither the start word 34 nor the unknown word 5 in
    // it.
    EXPECT_EQ (bytesOf (CacheFiles::path (CacheFiles::cross)), expected);
}

TEST_F (DataStreamTest, AStreamThatNeverClosesStopsAtTheCap)
{
    send (words ({ 119 }));
    // Forty 64 KiB pieces, 2.5 MiB in all, with no closing word; the file ends up closed and no
    // larger than maxStreamFileBytes.
    std::vector<std::uint8_t> piece (64 * 1024, 0xAB);
    for (int i = 0; i < 40; ++i)
        send (piece);

    EXPECT_FALSE (stream.isFileOpen());
    EXPECT_LE ((std::int64_t) bytesOf (CacheFiles::path (CacheFiles::psdL)).size(), CacheFiles::maxStreamFileBytes);
}

TEST_F (DataStreamTest, AFileThatCannotBeCreatedDropsItsPieces)
{
    // Removes the directory SetUp made, so the reg file for start word 17 cannot be opened.
    CacheFiles::getCacheDirectory().deleteRecursively();
    send (words ({ 17 }));
    EXPECT_FALSE (stream.isFileOpen());
    // These pieces find no open file and are dropped; no file appears.
    send (words ({ 1, 2 }));
    send (words ({ 85 }));
    EXPECT_FALSE (juce::File (CacheFiles::path (CacheFiles::reg)).exists());
}

//==============================================================================
// A block replaces its cache file only when whole; the user hears of every
// other block once.
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    Bytes concat (std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }

    // The alerts shown, with what closes each.
    struct Alerts
    {
        // Each alert keeps its title, message and the callback that closes it, so a test can close
        // one as the user would.
        struct Shown { juce::String title, message; std::function<void()> close; };
        std::vector<Shown> shown;

        // While this presenter lives, alerts are collected in shown instead of being put on
        // screen.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon, const juce::String& t, const juce::String& m, std::function<void()> close)
                                                   { shown.push_back ({ t, m, std::move (close) }); } };

        // Only the messages under the given title, by default the block-loss alerts.
        juce::StringArray messages (const juce::String& title = BlockLossAlerts::title) const
        {
            juce::StringArray out;
            for (const auto& a : shown)
                if (a.title == title)
                    out.add (a.message);
            return out;
        }
    };

    // A stream as the application sets it up, fed block by block.
    struct Feed
    {
        std::unique_ptr<DataStream> stream = std::make_unique<DataStream>();

        // Installs the loss handler BlockLossAlerts makes, so a loss in this stream raises one of
        // its alerts.
        Feed() { stream->onBlockLost = BlockLossAlerts::makeHandler(); }

        void send (const Bytes& blob) { stream->handleBlob (blob.data(), blob.size()); }

        void pieces (const Bytes& data, std::size_t pieceSize = 1024)
        {
            for (std::size_t at = 0; at < data.size(); at += pieceSize)
                send ({ data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) std::min (data.size(), at + pieceSize) });
        }

        // A start word, the data in 1024-byte pieces, then closing word 85.
        void block (std::uint32_t startWord, const Bytes& data)
        {
            send (words ({ startWord }));
            pieces (data);
            send (words ({ 85 }));
        }

        // A spectrum header: 170, the number k and how many float values are declared.
        void spectrumHeader (int k, std::uint32_t declaredValues) { send (words ({ 170, (std::uint32_t) k, declaredValues })); }

        void spectrum (int k, const Bytes& values)
        {
            // Declares exactly the values sent, 4 bytes each; e.g. the 5600 bytes of newValues
            // declare 1400.
            spectrumHeader (k, (std::uint32_t) values.size() / 4);
            pieces (values);
            send (words ({ 187 }));
        }

        // Destroys the stream, as quitting does, possibly in the middle of a block.
        void quit() { stream.reset(); }
    };

    // 5600 bytes, the 1400 floats of one spectrum.
    const Bytes newValues = pattern (5600, 2);

    // A record of n points is 3 + 2n words (n, x, y, then an X and a Y per point): n = 4 takes 44
    // bytes, so 36 is short and 52 too long.
    Bytes pointRecord (std::uint32_t n, std::size_t totalBytes)
    {
        auto record = pattern (totalBytes, 9);
        CacheFiles::wordToBytes (n, record.data());
        return record;
    }

    bool hiddenPartFilesIn (const juce::File& folder)
    {
        // Looks for files matching ".*.part" in the folder; every case expects none left, whether
        // the block was whole or lost.
        return ! folder.findChildFiles (juce::File::findFiles, false, ".*.part").isEmpty();
    }

    const juce::String point3Lost = "The measurement of point 3 did not arrive whole (the network lost part of it): measure point 3 again.";
    const juce::String settingsLost = "The unit's settings did not arrive whole (the network lost part of it): select the unit again.";
    const juce::String unknownLost = "Data from the unit did not arrive whole (the network lost part of it): select the unit again.";
}

TEST_F (DataStreamTest, ABlockReplacesItsCacheFileOnlyWhenWholeAndTheUserHearsOfEveryOtherOnce)
{
    const auto spectrumPath = CacheFiles::spectrumPath (3);
    const auto regPath = CacheFiles::path (CacheFiles::reg);
    // A whole spectrum 3 leaves the words 3 and 1400 ahead of its values, 5608 bytes.
    const auto newSpectrum = concat ({ words ({ 3, 1400 }), newValues });
    const auto newReg = pattern (56, 5);

    struct Case
    {
        const char* name;
        juce::String path;                  // the cache file looked at
        std::function<void (Feed&)> run;
        std::optional<Bytes> replacedBy;    // none: the old file stays byte for byte
        juce::StringArray told;
    };

    // A block cut off by quitting keeps the old file and tells nothing; every other cut-off,
    // short, long or dropped block below keeps the old file and tells exactly one sentence.
    const Case cases[] = {
        { "a whole spectrum", spectrumPath,
          [&] (Feed& f) { f.spectrum (3, newValues); },
          newSpectrum, {} },
        { "a spectrum cut off at quit", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1400); f.pieces ({ newValues.begin(), newValues.begin() + 2048 }); f.quit(); },
          std::nullopt, {} },
        { "a spectrum cut off by a new start word", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1400); f.pieces ({ newValues.begin(), newValues.begin() + 2048 }); f.block (17, newReg); },
          std::nullopt, { point3Lost } },
        { "a spectrum cut off by the next spectrum's header", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1400); f.pieces ({ newValues.begin(), newValues.begin() + 2048 }); f.spectrum (4, newValues); },
          std::nullopt, { point3Lost } },
        { "a spectrum with a piece dropped on the way in", spectrumPath,
          [&] (Feed& f)
          {
              f.spectrumHeader (3, 1400);
              f.pieces ({ newValues.begin(), newValues.begin() + 1024 });
              // A piece lost between the first 1024 bytes and the rest: all 5600 bytes still
              // arrive, yet the block is not whole.
              f.stream->pieceLost();
              f.pieces ({ newValues.begin() + 1024, newValues.end() });
              f.send (words ({ 187 }));
          },
          std::nullopt, { point3Lost } },
        { "a spectrum short of its declared size", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1400); f.pieces ({ newValues.begin(), newValues.end() - 4 }); f.send (words ({ 187 })); },
          std::nullopt, { point3Lost } },
        { "a spectrum past its declared size", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1399); f.pieces (newValues); f.send (words ({ 187 })); },
          std::nullopt, { point3Lost } },
        { "a spectrum of fewer values than the view reads, whole as declared", spectrumPath,
          [&] (Feed& f) { f.spectrum (3, { newValues.begin(), newValues.end() - 4 }); },
          std::nullopt, { point3Lost } },
        { "a spectrum of more values than the view reads, whole as declared", spectrumPath,
          [&] (Feed& f) { f.spectrum (3, concat ({ newValues, pattern (4, 1) })); },
          std::nullopt, { point3Lost } },
        { "a spectrum whose closing word was lost, then MN", spectrumPath,
          [&] (Feed& f) { f.spectrumHeader (3, 1400); f.pieces (newValues); f.stream->blockReaderArrived ({ 170 }); f.send (words ({ 187 })); },
          std::nullopt, { point3Lost } },

        { "whole settings", regPath,
          [&] (Feed& f) { f.block (17, newReg); },
          newReg, {} },
        { "settings padded past the 56 bytes used", regPath,
          [&] (Feed& f) { f.block (17, pattern (60, 5)); },
          pattern (60, 5), {} },
        { "padded settings with a piece dropped on the way in", regPath,
          [&] (Feed& f)
          {
              f.send (words ({ 17 }));
              f.pieces (pattern (1024, 5));
              // 1024 + 12 bytes is well past the 56 used, so size alone would pass; the dropped
              // piece is what makes it a loss.
              f.stream->pieceLost();
              f.pieces (pattern (12, 6));
              f.send (words ({ 85 }));
          },
          std::nullopt, { settingsLost } },
        { "settings cut off at quit", regPath,
          [&] (Feed& f) { f.send (words ({ 17 })); f.pieces ({ newReg.begin(), newReg.begin() + 28 }); f.quit(); },
          std::nullopt, {} },
        { "settings cut off by a new start word", regPath,
          [&] (Feed& f) { f.send (words ({ 17 })); f.pieces ({ newReg.begin(), newReg.begin() + 28 }); f.block (34, pattern (864, 1)); },
          std::nullopt, { settingsLost } },
        { "settings with a piece dropped on the way in", regPath,
          [&] (Feed& f)
          {
              f.send (words ({ 17 }));
              f.pieces ({ newReg.begin(), newReg.begin() + 28 });
              // The second half still arrives, so the block reaches its 56 bytes; the lost piece
              // alone spoils it.
              f.stream->pieceLost();
              f.pieces ({ newReg.begin() + 28, newReg.end() });
              f.send (words ({ 85 }));
          },
          std::nullopt, { settingsLost } },
        { "settings short of their layout", regPath,
          [&] (Feed& f) { f.block (17, { newReg.begin(), newReg.end() - 8 }); },
          std::nullopt, { settingsLost } },
        { "settings whose closing word was lost, then RK", regPath,
          [&] (Feed& f) { f.send (words ({ 17 })); f.pieces (newReg); f.stream->blockReaderArrived ({ 17, 102 }); },
          std::nullopt, { settingsLost } },
        { "an empty settings block (its one piece lost)", regPath,
          [&] (Feed& f) { f.block (17, {}); },
          std::nullopt, { settingsLost } },
        { "a piece dropped while no block is in progress (a start word)", regPath,
          [&] (Feed& f) { f.stream->pieceLost(); f.pieces (newReg); f.send (words ({ 85 })); },
          std::nullopt, { unknownLost } },

        { "settings whose start word was lost (pieces with no block open)", regPath,
          [&] (Feed& f) { f.pieces (newReg, 20); f.send (words ({ 85 })); },
          std::nullopt, { unknownLost } },
        { "a 12-byte piece with no block open", regPath,
          [&] (Feed& f) { f.send (words ({ 9, 9, 9 })); },
          std::nullopt, { unknownLost } },
        { "pieces after a whole block's closing word", regPath,
          [&] (Feed& f) { f.block (17, newReg); f.pieces (pattern (2048, 1)); },
          newReg, { unknownLost } },
        { "a block with no start word between two whole ones", regPath,
          [&] (Feed& f) { f.block (34, pattern (864, 1)); f.pieces (pattern (100, 2)); f.send (words ({ 85 })); f.block (17, newReg); },
          newReg, { unknownLost } },
        { "the values of a spectrum of a number no file has", spectrumPath,
          [&] (Feed& f) { f.spectrum (7, newValues); },
          std::nullopt, {} },
        { "a whole point record of four points", CacheFiles::path (CacheFiles::despoint),
          [&] (Feed& f) { f.block (102, pointRecord (4, 44)); },
          pointRecord (4, 44), {} },
        { "a point record short of its count", CacheFiles::path (CacheFiles::despoint),
          [&] (Feed& f) { f.block (102, pointRecord (4, 36)); },
          std::nullopt, { "The unit's target curve did not arrive whole (the network lost part of it): select the unit again." } },
        { "a point record past its count", CacheFiles::path (CacheFiles::despoint),
          [&] (Feed& f) { f.block (102, pointRecord (4, 52)); },
          std::nullopt, { "The unit's target curve did not arrive whole (the network lost part of it): select the unit again." } },
        { "a power spectrum cut inside a word", CacheFiles::path (CacheFiles::psdL),
          [&] (Feed& f) { f.block (119, pattern (1023, 3)); },
          std::nullopt, { "The unit's power spectrum of the left channel did not arrive whole (the network lost part of it): select the unit again." } },
        { "compressor settings whose closing word was lost, then LK", CacheFiles::path (CacheFiles::lmt),
          [&] (Feed& f) { f.send (words ({ 153 })); f.pieces (pattern (32, 4)); f.stream->blockReaderArrived ({ 153 }); },
          std::nullopt, { "The unit's compressor settings did not arrive whole (the network lost part of it): select the unit again." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 5608 bytes for the spectrum file, 100 otherwise, so a replacement of any other length
        // would show.
        const auto old = pattern (c.path == spectrumPath ? 5608 : 100, 77);
        ASSERT_TRUE (CacheFiles::writeBytes (c.path, old.data(), old.size()));

        Alerts alerts;
        Feed feed;
        c.run (feed);

        // A case with no replacement expects the old bytes unchanged.
        EXPECT_EQ (bytesOf (c.path), c.replacedBy.value_or (old));
        EXPECT_EQ (alerts.messages(), c.told);
        EXPECT_EQ (alerts.shown.size(), (std::size_t) c.told.size()) << "no other alert";
        // After quit the stream is gone; otherwise it must not be left waiting inside a block.
        if (feed.stream != nullptr)
            EXPECT_FALSE (feed.stream->isBlockInProgress());
        EXPECT_FALSE (hiddenPartFilesIn (CacheFiles::getCacheDirectory()));
    }
}

TEST_F (DataStreamTest, SettingsCrossoverAndAmplitudeBlocksHoldAtLeastTheirUsedBytes)
{
    // The unit gives these sizes as the bytes used: it may send more, which
    // are kept as they came; fewer are a loss.
    struct Kind { std::uint32_t word; const char* name; std::size_t used; };
    // Each kind's start word, file and bytes used; 32768 of amplitude data in 1024-byte pieces
    // plus 4 extra bytes would end in a 4-byte piece.
    const Kind kinds[] = { { 17, CacheFiles::reg, 56 }, { 34, CacheFiles::cross, 864 }, { 51, CacheFiles::amplitude, 32768 } };

    struct Size { const char* name; std::ptrdiff_t beyondUsed; bool whole; };
    const Size sizes[] = { { "exactly the bytes used", 0, true },       { "one word more", 4, true },
                           { "980 bytes more", 980, true },              { "one byte more", 1, true },
                           { "one word short", -4, false },              { "one byte short", -1, false } };

    int compared = 0;
    for (const auto& kind : kinds)
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (juce::String (kind.name) + ", " + size.name);
            const auto path = CacheFiles::path (kind.name);
            const auto old = pattern (40, 77);
            ASSERT_TRUE (CacheFiles::writeBytes (path, old.data(), old.size()));

            // e.g. settings one byte short are 55 bytes, one word more are 60.
            const auto data = pattern ((std::size_t) ((std::ptrdiff_t) kind.used + size.beyondUsed), (std::uint8_t) kind.word);
            // In pieces of 1000 bytes: a last piece of 4 bytes would be a
            // control word, which the unit never sends as data.
            Alerts alerts;
            Feed f;
            f.send (words ({ kind.word }));
            f.pieces (data, 1000);
            f.send (words ({ 85 }));

            EXPECT_EQ (bytesOf (path), size.whole ? data : old);
            EXPECT_EQ (alerts.messages().size(), size.whole ? 0 : 1);
            // The ledger counts a start word as fresh only when its block arrived whole.
            EXPECT_EQ (f.stream->getLedger().isFresh (kind.word), size.whole);
            ++compared;
        }
    }
    // 3 kinds times 6 sizes: every pair ran.
    EXPECT_EQ (compared, 18);
}

TEST_F (DataStreamTest, ALostBlockIsToldOnceAndNotAgainWhileItsAlertIsOpen)
{
    Alerts alerts;
    Feed f;
    // Settings cut off after 20 of their 56 bytes by the compressor's start word 153, whose 32
    // bytes then close whole with 85.
    const auto cutOffSettings = [&f] { f.send (words ({ 17 })); f.send (pattern (20, 1)); f.send (words ({ 153 })); f.send (pattern (32, 2)); f.send (words ({ 85 })); };
    // Point k's spectrum cut off after 1024 of its 5600 bytes by a whole crossover block.
    const auto cutOffPoint = [&f] (int k) { f.spectrumHeader (k, 1400); f.send (pattern (1024, 3)); f.block (34, pattern (864, 4)); };

    cutOffSettings();
    cutOffSettings();
    ASSERT_EQ (alerts.messages(), juce::StringArray (settingsLost)) << "the same remedy is on screen";

    // The target curve is also mended by selecting the unit again.
    f.block (102, pointRecord (2, 20));
    // Two points need 3 + 2 * 2 = 7 words, 28 bytes, so this 20-byte record is a loss, yet the
    // count of alerts stays at one.
    EXPECT_EQ (alerts.shown.size(), 1u);

    // Each point to measure again has an alert of its own, once.
    cutOffPoint (3);
    // The same point lost twice still makes one alert; point 2 then gets its own.
    cutOffPoint (3);
    cutOffPoint (2);
    EXPECT_EQ (alerts.messages(), juce::StringArray (settingsLost, point3Lost,
        "The measurement of point 2 did not arrive whole (the network lost part of it): measure point 2 again."));

    // Once the user has closed it, the next loss is told again.
    alerts.shown[0].close();
    // With the first alert closed, the same settings loss is told again, as a fourth alert.
    cutOffSettings();
    EXPECT_EQ (alerts.messages().size(), 4);
    EXPECT_EQ (alerts.messages()[3], settingsLost);
}

TEST (BlockLossAlerts, EachSentenceSaysWhatWasLostAndWhatToDo)
{
    using L = DataStream::Loss;
    const struct { std::uint32_t startWord; int number; L loss; const char* sentence; } cases[] = {
        { 170, 1, L::incomplete, "The measurement of point 1 did not arrive whole (the network lost part of it): measure point 1 again." },
        { 170, 5, L::incomplete, "The measurement of point 5 did not arrive whole (the network lost part of it): measure point 5 again." },
        { 170, 11, L::incomplete, "The processed response of the left channel did not arrive whole (the network lost part of it): select the unit again." },
        { 170, 12, L::incomplete, "The processed response of the right channel did not arrive whole (the network lost part of it): select the unit again." },
        { 170, 7, L::incomplete, "The unit's spectrum number 7 did not arrive whole (the network lost part of it): select the unit again." },
        { 17, 0, L::incomplete, "The unit's settings did not arrive whole (the network lost part of it): select the unit again." },
        { 34, 0, L::incomplete, "The unit's crossover data did not arrive whole (the network lost part of it): select the unit again." },
        { 51, 0, L::incomplete, "The unit's amplitude data did not arrive whole (the network lost part of it): select the unit again." },
        { 136, 0, L::incomplete, "The unit's power spectrum of the right channel did not arrive whole (the network lost part of it): select the unit again." },
        { 170, 2, L::notSaved, "The measurement of point 2 could not be saved in your Music folder (the disk may be full or read-only): make room in your Music folder, then measure point 2 again." },
        { 17, 0, L::notSaved, "The unit's settings could not be saved in your Music folder (the disk may be full or read-only): make room in your Music folder, then select the unit again." },
    };

    // For start word 170 the sentence depends on the spectrum number, for the others on the start
    // word alone; notSaved swaps the network cause for a full or read-only Music folder.
    for (const auto& c : cases)
    {
        DataStream::LostBlock b;
        b.startWord = c.startWord;
        b.spectrumNumber = c.number;
        b.loss = c.loss;
        EXPECT_EQ (BlockLossAlerts::messageFor (b), c.sentence);
    }
}

//==============================================================================
TEST (PendingReportsQueue, ADroppedStreamPieceIsMarkedWhereItWas)
{
    using ReceiverTest::levels;
    using ReceiverTest::streamPiece;
    // An 8-byte piece; maxMessages of them fill the queue.
    const ReceiverTest::Blob piece (8, 1);

    PendingReports q;
    for (std::size_t i = 0; i < PendingReports::maxMessages; ++i)
        ASSERT_TRUE (q.add (streamPiece (piece)));

    // The queue is full: the status answer is dropped and a mark takes its place, one entry past
    // maxMessages.
    EXPECT_FALSE (q.add (UnitReports::StatusAnswer {}));
    EXPECT_EQ (q.size(), PendingReports::maxMessages + 1) << "a coded report dropped leaves a mark";
    // Pieces dropped right after join that mark instead of adding entries.
    EXPECT_FALSE (q.add (streamPiece (piece)));
    EXPECT_FALSE (q.add (streamPiece (piece)));
    EXPECT_EQ (q.size(), PendingReports::maxMessages + 1) << "one mark where the report and the pieces were";
    // A level report is still taken while the queue is full.
    ASSERT_TRUE (q.add (levels (1.0f)));

    // The first two entries came before the gap and carry no flag.
    for (const auto& e : q.take (2))
        EXPECT_FALSE (e.streamPieceLostBefore || e.reportLostBefore);

    // Room again: what comes next follows the gap.
    ASSERT_TRUE (q.add (streamPiece (piece)));
    ASSERT_TRUE (q.add (streamPiece (piece)));

    // The mark rides on the first entry after it: of maxMessages + 1 entries (maxMessages - 2 old
    // pieces, the two new pieces, the level report), index maxMessages - 2, the first new piece,
    // carries both flags.
    const auto all = q.take (2 * PendingReports::maxMessages);
    ASSERT_EQ (all.size(), PendingReports::maxMessages + 1);
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        ASSERT_TRUE (all[i].report.has_value());
        EXPECT_EQ (all[i].streamPieceLostBefore, i == PendingReports::maxMessages - 2) << i;
        EXPECT_EQ (all[i].reportLostBefore, i == PendingReports::maxMessages - 2) << i;
    }
    EXPECT_TRUE (std::holds_alternative<UnitReports::Levels> (*all.back().report)) << "the level report last";

    // A gap with nothing after it is handed over on its own.
    for (std::size_t i = 0; i <= PendingReports::maxMessages; ++i)
        q.add (streamPiece (piece));
    // maxMessages + 1 pieces into an empty queue: the last is dropped, and with nothing after it
    // the mark comes out as an entry with no report.
    const auto again = q.take (2 * PendingReports::maxMessages);
    ASSERT_EQ (again.size(), PendingReports::maxMessages + 1);
    EXPECT_FALSE (again.back().report.has_value());
    EXPECT_TRUE (again.back().streamPieceLostBefore);
    EXPECT_FALSE (again.back().reportLostBefore);
    EXPECT_EQ (q.size(), 0u);

    // So is a coded report's, apart from the pieces'.
    for (std::size_t i = 0; i < PendingReports::maxMessages; ++i)
        q.add (streamPiece (piece));
    // A coded report dropped behind a full queue of pieces sets only reportLostBefore.
    EXPECT_FALSE (q.add (UnitReports::MasterGain { -3.0f }));
    const auto reportGap = q.take (2 * PendingReports::maxMessages);
    ASSERT_EQ (reportGap.size(), PendingReports::maxMessages + 1);
    EXPECT_FALSE (reportGap.back().report.has_value());
    EXPECT_FALSE (reportGap.back().streamPieceLostBefore);
    EXPECT_TRUE (reportGap.back().reportLostBefore);
}

namespace
{
    class BlocksThroughTheReceiver : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CacheFiles::getCacheDirectory().deleteRecursively();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            // Commands go to the loopback address, which selects that unit for these tests.
            sendCommand.setCurrentIpAddr ("127.0.0.1");
        }

        void TearDown() override
        {
            sendCommand.setCurrentIpAddr ({});
        }

        static void receive (Receiver& r, const std::vector<ReceiverTest::Arg>& args)
        {
            // Builds a datagram from the arguments and delivers it as if from 127.0.0.1.
            const auto d = ReceiverTest::datagram (args);
            r.receiveDatagram (d.data(), d.size(), "127.0.0.1");
        }

        static ReceiverTest::Blob blob (const Bytes& b) { return { b.begin(), b.end() }; }
    };
}

TEST_F (BlocksThroughTheReceiver, APieceTheQueueDropsBreaksOnlyTheBlockItBelongedTo)
{
    const auto regPath = CacheFiles::path (CacheFiles::reg);
    const auto crossPath = CacheFiles::path (CacheFiles::cross);
    const auto oldReg = pattern (56, 40), oldCross = pattern (864, 41);
    ASSERT_TRUE (CacheFiles::writeBytes (regPath, oldReg.data(), oldReg.size()));
    ASSERT_TRUE (CacheFiles::writeBytes (crossPath, oldCross.data(), oldCross.size()));

    Alerts alerts;
    Receiver receiver;
    receiver.setOnBlockLost (BlockLossAlerts::makeHandler());

    // A whole settings block, then a crossover block that floods the queue.
    const auto newReg = pattern (56, 50);
    receive (receiver, { blob (words ({ 17 })) });
    receive (receiver, { blob (newReg) });
    receive (receiver, { blob (words ({ 85 })) });
    receive (receiver, { blob (words ({ 34 })) });
    const auto piece = pattern (8, 51);
    // Nothing is handled yet, so the whole settings block waits in the same queue as these
    // crossover pieces.
    while (receiver.getPendingReports().getNumDropped() == 0)
        receive (receiver, { blob (piece) });

    // Handling writes the settings and reaches the dropped piece's mark inside the crossover
    // block, which stays open until its closing word.
    receiver.handlePendingReports();
    EXPECT_TRUE (receiver.getDataStream().isBlockInProgress());
    receive (receiver, { blob (words ({ 85 })) });
    receiver.handlePendingReports();

    // Only the block the dropped piece belonged to keeps its old file and is told.
    EXPECT_EQ (bytesOf (regPath), newReg);
    EXPECT_EQ (bytesOf (crossPath), oldCross);
    EXPECT_EQ (alerts.messages(), juce::StringArray (
        "The unit's crossover data did not arrive whole (the network lost part of it): select the unit again."));
}

TEST_F (BlocksThroughTheReceiver, TheWindowTellsTheUserOfALostMeasurement)
{
    // The old file: the words 2 and 1400, then 5600 bytes of values.
    const auto old = concat ({ words ({ 2, 1400 }), pattern (5600, 60) });
    ASSERT_TRUE (CacheFiles::writeBytes (CacheFiles::spectrumPath (2), old.data(), old.size()));

    Alerts alerts;
    MainContentComponent content;
    auto& receiver = content.getReceiver();

    // Point 2's closing word is lost: "MN" comes right after its last piece.
    receive (receiver, { blob (words ({ 170, 2, 1400 })) });
    for (std::size_t at = 0; at < newValues.size(); at += 1024)
        receive (receiver, { blob ({ newValues.begin() + (std::ptrdiff_t) at,
                                     newValues.begin() + (std::ptrdiff_t) std::min (newValues.size(), at + 1024) }) });
    receive (receiver, { (int) 'M', (int) 'N', 2 });
    // Handled in arrival order, the MN report finds point 2's block still open, so the block is a
    // loss and the old file stays.
    receiver.handlePendingReports();

    EXPECT_EQ (bytesOf (CacheFiles::spectrumPath (2)), old);
    EXPECT_EQ (alerts.messages(), juce::StringArray (
        "The measurement of point 2 did not arrive whole (the network lost part of it): measure point 2 again."));
    waitFftEvent.reset();
}

// The queue was full: a coded report it dropped (whatever it said, a gain, a
// name, a report that reads a block) is missing, and the user is told to
// select the unit again. The blocks that arrived whole stay whole.
TEST_F (BlocksThroughTheReceiver, ACodedReportTheQueueDropsIsToldAndLeavesTheBlocksWhole)
{
    const auto compressor = pattern ((std::size_t) CacheFiles::lmtBytes, 80);

    struct Case { const char* name; std::vector<ReceiverTest::Arg> dropped; };
    const Case cases[] = {
        { "a gain", { (int) 'G', (int) 'N', -3.0f, std::string ("127.0.0.1") } },
        { "a unit name", { (int) 'U', (int) 'N', std::string ("Hall") } },
        { "the report that reads the settings", { (int) 'R', (int) 'K' } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Alerts alerts;
        Receiver receiver;
        receiver.setOnBlockLost (BlockLossAlerts::makeHandler());

        receive (receiver, { blob (words ({ DataStream::lmtWord })) });
        receive (receiver, { blob (compressor) });
        receive (receiver, { blob (words ({ 85 })) });
        // OK reports fill the queue to maxMessages after the whole compressor block, so the next
        // report is the one dropped.
        while (receiver.getPendingReports().size() < PendingReports::maxMessages)
            receive (receiver, { (int) 'O', (int) 'K' });

        receive (receiver, c.dropped);
        ASSERT_EQ (receiver.getPendingReports().getNumDropped(), 1u);
        receiver.handlePendingReports();

        EXPECT_EQ (alerts.messages(), juce::StringArray (
            "Data from the unit did not arrive whole (the network lost part of it): select the unit again."));
        // The compressor block before the dropped report still counts as whole.
        EXPECT_TRUE (receiver.getDataStream().getLedger().isFresh (DataStream::lmtWord));
        waitAbleEvent.reset();
    }
}

// A parameter save copies the groups whose blocks arrived whole from the
// selected unit since it was selected, and no other.
TEST_F (BlocksThroughTheReceiver, TheWindowSavesOnlyGroupsThatArrivedWholeUnderThisSelection)
{
    Alerts alerts;
    MainContentComponent content;
    auto& receiver = content.getReceiver();
    const auto block = [&] (std::uint32_t word, const Bytes& data)
    {
        receive (receiver, { blob (words ({ word })) });
        receive (receiver, { blob (data) });
        receive (receiver, { blob (words ({ 85 })) });
    };
    const auto spectrum = [&] (int k)
    {
        receive (receiver, { blob (words ({ 170, (std::uint32_t) k, 1400 })) });
        receive (receiver, { blob (newValues) });
        receive (receiver, { blob (words ({ 187 })) });
    };

    // Point 2 came before the unit was selected again.
    spectrum (2);
    receiver.handlePendingReports();
    // Setting the address again selects the unit anew; point 2's spectrum came before and so is
    // not saved.
    sendCommand.setCurrentIpAddr ("127.0.0.1");

    block (DataStream::regWord, pattern (1036, 1));           // whole, padded
    block (DataStream::crossWord, pattern (800, 2));          // short
    block (DataStream::lmtWord, pattern (32, 3));             // whole
    spectrum (1);
    receiver.handlePendingReports();

    const auto saved = content.getTop().groupsToSave();
    // groupsToSave must give a predicate over group names here.
    ASSERT_TRUE (saved != nullptr);

    struct Expected { const char* group; bool saved; };
    // cross was 64 bytes short of 864 and the others marked false had no whole block under this
    // selection.
    const Expected expected[] = { { "reg", true }, { "cross", false }, { "amp", false }, { "lmtt", true },
                                  { "fft1", true }, { "fft2", false }, { "lrfft11", false }, { "psdl", false } };
    for (const auto& e : expected)
        EXPECT_EQ (saved (e.group), e.saved) << e.group;
}

// The system's receive buffer overflowed: what it dropped may have been a
// piece of the block in flight, or a report that reads a block ("LK" right
// after the compressor block). Either way the block's readers leave its file
// alone and the user is told to select the unit again.
TEST_F (BlocksThroughTheReceiver, DatagramsTheSystemDroppedAreALossOfTheBlockInFlightOrOfWhatCameNext)
{
    const auto compressor = pattern ((std::size_t) CacheFiles::lmtBytes, 70);
    const auto settings = pattern (56, 71);

    struct Case { const char* name; bool dropInsideTheBlock; const char* told; };
    const Case cases[] = {
        { "inside the settings block", true,
          "The unit's settings did not arrive whole (the network lost part of it): select the unit again." },
        { "after the compressor block", false,
          "Data from the unit did not arrive whole (the network lost part of it): select the unit again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Alerts alerts;
        Receiver receiver;
        receiver.setOnBlockLost (BlockLossAlerts::makeHandler());

        receive (receiver, { blob (words ({ DataStream::lmtWord })) });
        receive (receiver, { blob (compressor) });
        receive (receiver, { blob (words ({ 85 })) });
        receive (receiver, { blob (words ({ DataStream::regWord })) });
        receive (receiver, { blob ({ settings.begin(), settings.begin() + 28 }) });
        // The drop falls between the settings' two 28-byte halves in one case, after its closing
        // word in the other.
        if (c.dropInsideTheBlock)
            receiver.datagramsDropped();
        receive (receiver, { blob ({ settings.begin() + 28, settings.end() }) });
        receive (receiver, { blob (words ({ 85 })) });
        if (! c.dropInsideTheBlock)
            receiver.datagramsDropped();
        receiver.handlePendingReports();

        // Whole before the drop, the compressor block still counts when the
        // loss is known to be the settings block's.
        const auto& ledger = receiver.getDataStream().getLedger();
        EXPECT_FALSE (ledger.isFresh (DataStream::regWord));
        EXPECT_EQ (ledger.isFresh (DataStream::lmtWord), c.dropInsideTheBlock);
        // A drop inside the settings names them; one after both blocks cannot be placed, so the
        // general sentence is told and neither block counts as fresh.
        EXPECT_EQ (alerts.messages(), juce::StringArray (c.told));
    }
}
