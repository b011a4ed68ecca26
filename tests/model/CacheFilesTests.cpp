/*
 * These tests fix the on-disk layouts that CacheFiles reads and writes in the cache directory.
 * They cover fixed-size word files, little-endian words, float bit patterns, power spectra, the
 * despoint record, spectrum files with a header, and byte offsets into the 32-byte lmt file. Each
 * test starts in an emptied cache folder, writes either through CacheFiles or as raw bytes, then
 * checks the result both through the CacheFiles readers and as plain file bytes. StreamFile's
 * append, cap and abandon rules and replaceFile's result codes are tested the same way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "support/CacheDirectory.h"

#include <cstdlib>

using ::testing::ElementsAre;

namespace
{
    // Fixture whose SetUp guards, empties and recreates the cache directory, plus helpers to see
    // and forge raw file contents.
    class CacheFileLayouts : public ::testing::Test
    {
    protected:
        // Each test starts from an empty cache folder, so files an earlier
        // test of the same process left behind never decide the outcome.
        void SetUp() override
        {
            // The directory is fetched before clearing so the guards below can check it.
            const auto dir = CacheFiles::getCacheDirectory();
           #if defined (_WIN32)
            // A failed ASSERT stops SetUp before clearCacheDirectory runs. The folder is therefore
            // emptied only when the run is inside the tests' own environment: an environment
            // variable on Windows, a /tmp test home elsewhere.
            ASSERT_NE (std::getenv ("VELD72_TEST_PRIVATE_MUSIC"), nullptr) << "not the tests' own Wine prefix";
           #else
            ASSERT_TRUE (dir.getFullPathName().startsWith ("/tmp/veld72-test-home-")) << "not the test's own home";
           #endif
            // Clearing may remove the directory itself, so it is created again next and the tests
            // can write into it.
            clearCacheDirectory();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
        }

        // Reads the whole file as bytes, so tests can check exact byte order and length without
        // going through CacheFiles' own decoding.
        static std::vector<std::uint8_t> bytesOf (const juce::String& path)
        {
            juce::MemoryBlock block;
            juce::File (path).loadFileAsData (block);
            const auto* data = static_cast<const std::uint8_t*> (block.getData());
            return { data, data + block.getSize() };
        }

        // Writes exact bytes, including lengths that are not a multiple of four and bad headers,
        // which the typed writers cannot produce.
        static void writeRaw (const juce::String& path, std::vector<std::uint8_t> bytes)
        {
            ASSERT_TRUE (CacheFiles::writeBytes (path, bytes.data(), bytes.size()));
        }

        // Every word depends on both seed and index (wrapping mod 2^32), so a shifted, dropped or
        // swapped word shows up. For example, seed 7 gives word 0 = 7 * 2654435761 mod 2^32 =
        // 1401181143 and word 1 = 1401181143 + 40503 = 1401221646.
        static std::vector<std::uint32_t> pattern (int count, std::uint32_t seed)
        {
            std::vector<std::uint32_t> words ((size_t) count);
            for (size_t k = 0; k < words.size(); ++k)
                words[k] = seed * 2654435761u + (std::uint32_t) k * 40503u;
            return words;
        }
    };
}

TEST_F (CacheFileLayouts, FixedSizeFilesRoundTripWordForWord)
{
    // Pairs each fixed-size file with its expected word count.
    struct Case { const char* name; int words; };
    // Using the word count as the seed gives each file different content.
    for (const auto& c : { Case { CacheFiles::reg, CacheFiles::regWords },
                           Case { CacheFiles::cross, CacheFiles::crossWords },
                           Case { CacheFiles::amplitude, CacheFiles::amplitudeWords },
                           Case { CacheFiles::lmt, CacheFiles::lmtWords } })
    {
        SCOPED_TRACE (c.name);
        const auto path = CacheFiles::path (c.name);
        const auto words = pattern (c.words, (std::uint32_t) c.words);

        ASSERT_TRUE (CacheFiles::writeWords (path, words.data(), words.size()));
        // Four bytes per word, with no header or padding.
        EXPECT_EQ (juce::File (path).getSize(), 4 * c.words);
        // The fixed-count reader and the read-everything reader must both return exactly what was
        // written.
        EXPECT_EQ (CacheFiles::readWords (path, c.words), words);
        EXPECT_EQ (CacheFiles::readAllWords (path), words);
    }

    // This pins lmtWords to 8, the two words per band that the lmt offset tests assume.
    EXPECT_EQ (juce::File (CacheFiles::path (CacheFiles::lmt)).getSize(), 32);
}

TEST_F (CacheFileLayouts, WordsAreLittleEndianAndFloatsKeepTheirBits)
{
    const auto path = CacheFiles::path (CacheFiles::reg);
    // -6.5f is 0xC0D00000 in IEEE single precision. floatAsWord keeps those bits rather than
    // converting the value.
    const std::uint32_t words[] = { 0x11223344u, CacheFiles::floatAsWord (-6.5f) };
    ASSERT_TRUE (CacheFiles::writeWords (path, words, 2));

    // 0x11223344 is stored low byte first, and so is the float word.
    EXPECT_THAT (bytesOf (path), ElementsAre (0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0xD0, 0xC0));
    EXPECT_EQ (CacheFiles::wordAsFloat ((*CacheFiles::readWords (path, 2))[1]), -6.5f);
}

TEST_F (CacheFileLayouts, PowerSpectraKeepEveryWholeWord)
{
    for (const auto* name : { CacheFiles::psdL, CacheFiles::psdR })
    {
        SCOPED_TRACE (name);
        const auto path = CacheFiles::path (name);
        // Zero words (an empty file), one word and a large count.
        for (int count : { 0, 1, 3000 })
        {
            const auto words = pattern (count, 7);
            ASSERT_TRUE (CacheFiles::writeWords (path, words.data(), words.size()));
            EXPECT_EQ (CacheFiles::readAllWords (path), words);
        }

        // A trailing partial word is not a word.
        writeRaw (path, { 1, 0, 0, 0, 2, 0, 0 });
        // Seven bytes hold one whole word; the three trailing bytes are dropped rather than padded
        // into a second word.
        EXPECT_THAT (*CacheFiles::readAllWords (path), ElementsAre (1u));
    }
}

TEST_F (CacheFileLayouts, ShortOrMissingFilesReadMissingWordsAsZero)
{
    const auto path = CacheFiles::path (CacheFiles::reg);
    // Six bytes: word 0 is 1, and word 1 has only its two low bytes present.
    writeRaw (path, { 1, 0, 0, 0, 0x78, 0x56 });
    // Unlike readAllWords, readWords pads to the requested count. The partial word's missing high
    // bytes become zero (0x5678), and words 2 and 3 are zero.
    EXPECT_THAT (*CacheFiles::readWords (path, 4), ElementsAre (1u, 0x5678u, 0u, 0u));

    // Three bytes only; readLmtBytes still returns a full buffer with the rest zero-filled.
    writeRaw (CacheFiles::path (CacheFiles::lmt), { 9, 8, 7 });
    const auto lmt = CacheFiles::readLmtBytes (CacheFiles::path (CacheFiles::lmt));
    ASSERT_TRUE (lmt.has_value());
    EXPECT_EQ ((*lmt)[0], 9);
    EXPECT_EQ ((*lmt)[2], 7);
    for (size_t k = 3; k < lmt->size(); ++k)
        EXPECT_EQ ((*lmt)[k], 0) << k;

    // A path that does not exist. Every reader reports absence as an empty optional rather than a
    // zero-filled result.
    const auto missing = CacheFiles::path ("//nothing-here");
    EXPECT_FALSE (CacheFiles::readWords (missing, 14).has_value());
    EXPECT_FALSE (CacheFiles::readAllWords (missing).has_value());
    EXPECT_FALSE (CacheFiles::readLmtBytes (missing).has_value());
    EXPECT_FALSE (CacheFiles::readDespoint (missing).has_value());
    EXPECT_FALSE (CacheFiles::readSpectrum (missing).has_value());
}

TEST_F (CacheFileLayouts, DespointOfTwoPointsIs28BytesInFieldOrder)
{
    CacheFiles::DespointRecord r;
    r.n = 2;
    r.x = 1.5f;
    r.y = 2.5f;
    r.X = { 10.0f, 600.0f };
    r.Y = { 100.0f, 120.0f };

    // 28 bytes = n (4) + x (4) + y (4) + two X floats (8) + two Y floats (8). That is 12 + 8n in
    // general.
    const auto bytes = CacheFiles::encodeDespoint (r);
    ASSERT_EQ (bytes.size(), 28u);

    std::vector<std::uint32_t> words;
    for (size_t k = 0; k < 7; ++k)
        words.push_back (CacheFiles::wordFromBytes (bytes.data() + 4 * k));
    EXPECT_EQ (words[0], 2u);
    EXPECT_THAT (std::vector<float> ({ CacheFiles::wordAsFloat (words[1]), CacheFiles::wordAsFloat (words[2]),
                                       CacheFiles::wordAsFloat (words[3]), CacheFiles::wordAsFloat (words[4]),
                                       CacheFiles::wordAsFloat (words[5]), CacheFiles::wordAsFloat (words[6]) }),
                 ElementsAre (1.5f, 2.5f, 10.0f, 600.0f, 100.0f, 120.0f));

    const auto path = CacheFiles::path (CacheFiles::despoint);
    writeRaw (path, bytes);
    const auto back = CacheFiles::readDespoint (path);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->n, 2);
    EXPECT_EQ (back->x, 1.5f);
    EXPECT_EQ (back->y, 2.5f);
    EXPECT_EQ (back->X, r.X);
    EXPECT_EQ (back->Y, r.Y);
}

TEST_F (CacheFileLayouts, DespointCountsOutsideZeroTo64AreIgnored)
{
    const auto path = CacheFiles::path (CacheFiles::despoint);

    // Both ends of the accepted range round-trip. n = 0 gives a 12-byte record with empty X and Y.
    for (const int n : { 0, 64 })
    {
        CacheFiles::DespointRecord r;
        r.n = n;
        for (int i = 0; i < n; ++i)
        {
            r.X.push_back ((float) i);
            r.Y.push_back ((float) -i);
        }
        writeRaw (path, CacheFiles::encodeDespoint (r));
        const auto back = CacheFiles::readDespoint (path);
        ASSERT_TRUE (back.has_value()) << n;
        EXPECT_EQ (back->X, r.X);
        EXPECT_EQ (back->Y, r.Y);
    }

    // 65, -1 and INT32_MIN are rejected even though the file below holds 12 + 8*70 bytes. The
    // count itself is refused, not the file length.
    for (const std::int32_t n : { 65, -1, std::numeric_limits<std::int32_t>::min() })
    {
        std::vector<std::uint8_t> bytes (12 + 8 * 70, 0);
        // n is stored as its two's-complement word, so -1 appears as 0xFFFFFFFF.
        CacheFiles::wordToBytes ((std::uint32_t) n, bytes.data());
        writeRaw (path, bytes);
        EXPECT_FALSE (CacheFiles::readDespoint (path).has_value()) << n;
    }
}

TEST_F (CacheFileLayouts, ShortDespointReadsMissingValuesAsZero)
{
    const auto path = CacheFiles::path (CacheFiles::despoint);
    // n = 3, but only the three X floats follow the header; the Y floats are absent.
    std::vector<std::uint8_t> bytes (12 + 4 * 3, 0);
    CacheFiles::wordToBytes (3, bytes.data());
    for (int i = 0; i < 3; ++i)
        CacheFiles::wordToBytes (CacheFiles::floatAsWord (5.0f + (float) i), bytes.data() + 12 + 4 * i);
    writeRaw (path, bytes);

    const auto r = CacheFiles::readDespoint (path);
    ASSERT_TRUE (r.has_value());
    EXPECT_THAT (r->X, ElementsAre (5.0f, 6.0f, 7.0f));
    // The missing Y values read as zero rather than failing the read.
    EXPECT_THAT (r->Y, ElementsAre (0.0f, 0.0f, 0.0f));
}

// 5608 bytes = an 8-byte header (k, then n) + 1400 floats of 4 bytes each.
TEST_F (CacheFileLayouts, SpectrumOf1400ValuesIs5608BytesWithItsHeader)
{
    CacheFiles::Spectrum s;
    s.k = 3;
    s.n = 1400;
    for (int i = 0; i < 1400; ++i)
        s.values.push_back (i < 700 ? -0.25f * (float) i : 20.0f + 30.0f * (float) (i - 700));

    const auto path = CacheFiles::spectrumPath (3);
    // spectrumPath builds the file name from k inside the cache directory.
    EXPECT_EQ (juce::File (path), CacheFiles::getCacheDirectory().getChildFile ("reveivefft3.bin"));
    ASSERT_TRUE (CacheFiles::writeSpectrum (path, s));

    const auto bytes = bytesOf (path);
    ASSERT_EQ (bytes.size(), 5608u);
    // k = 3 and n = 1400 = 0x0578, each as a little-endian word.
    EXPECT_THAT (std::vector<std::uint8_t> (bytes.begin(), bytes.begin() + 8), ElementsAre (3, 0, 0, 0, 0x78, 0x05, 0, 0));

    const auto back = CacheFiles::readSpectrum (path);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->k, 3);
    EXPECT_EQ (back->n, 1400);
    EXPECT_EQ (back->values, s.values);
}

TEST_F (CacheFileLayouts, SpectrumReaderTakes1400ValuesWhateverNSaysAndSkipsShortFiles)
{
    const auto path = CacheFiles::spectrumPath (11);

    CacheFiles::Spectrum longer;
    longer.k = 11;
    // The n field is returned as stored (7) and does not limit how many values are read.
    longer.n = 7;   // wrong on purpose: the reader does not use it
    longer.values.assign (1500, 1.0f);
    longer.values[1399] = 42.0f;
    ASSERT_TRUE (CacheFiles::writeSpectrum (path, longer));

    const auto read = CacheFiles::readSpectrum (path);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->n, 7);
    // Of the 1500 written values only the first 1400 are read. Index 1399 still carries the 42
    // that was planted there.
    ASSERT_EQ (read->values.size(), 1400u);
    EXPECT_EQ (read->values.back(), 42.0f);

    CacheFiles::Spectrum shorter;
    shorter.k = 11;
    shorter.n = 1400;
    shorter.values.assign (1399, 1.0f);
    ASSERT_TRUE (CacheFiles::writeSpectrum (path, shorter));
    // 1399 values are one short of 1400, so the whole file is treated as missing.
    EXPECT_FALSE (CacheFiles::readSpectrum (path).has_value());
}

TEST_F (CacheFileLayouts, RatioOfBand2ChangesOnlyByte9)
{
    const auto path = CacheFiles::path (CacheFiles::lmt);
    const auto words = pattern (8, 3);
    ASSERT_TRUE (CacheFiles::writeWords (path, words.data(), words.size()));
    auto expected = bytesOf (path);

    // Band 2's ratio is the second byte of word 2: 4*2 + 1 = 9.
    const auto offset = CacheFiles::lmtOffset (2, CacheFiles::LmtField::ratio);
    EXPECT_EQ (offset, 9);
    // XOR with 0x5A guarantees the new byte differs from the old one.
    const std::uint8_t value = (std::uint8_t) (expected[9] ^ 0x5A);
    ASSERT_TRUE (CacheFiles::patchBytes (path, offset, &value, 1));

    expected[9] = value;
    // Comparing the whole file shows that patchBytes changed byte 9 and nothing else.
    EXPECT_EQ (bytesOf (path), expected);
}

TEST_F (CacheFileLayouts, LmtOffsetsOfEveryBand)
{
    // Band k's first word is word k (threshold, ratio, knee, attack at bytes
    // 4k .. 4k + 3), its second word is word 4 + k (release, make-up gain,
    // bypass, bypass again at bytes 16 + 4k .. 16 + 4k + 3).
    using F = CacheFiles::LmtField;
    // Field order matches the columns of the offsets table below.
    const F fields[] = { F::threshold, F::ratio, F::knee, F::attack, F::release, F::makeUpGain, F::bypass, F::bypassAgain };
    const int offsets[4][8] = {
        {  0,  1,  2,  3, 16, 17, 18, 19 },
        {  4,  5,  6,  7, 20, 21, 22, 23 },
        {  8,  9, 10, 11, 24, 25, 26, 27 },
        { 12, 13, 14, 15, 28, 29, 30, 31 },
    };

    // Across the four bands all 32 bytes of the file are covered, each exactly once.
    for (int band = 0; band < 4; ++band)
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ (CacheFiles::lmtOffset (band, fields[f]), offsets[band][f]) << "band " << band << ", field " << f;
}

TEST_F (CacheFileLayouts, PatchingAMissingFileCreatesNothing)
{
    const juce::File file (CacheFiles::path (CacheFiles::lmt));
    file.deleteFile();

    const std::uint8_t value = 7;
    // patchBytes only edits an existing file; it fails instead of creating a new one.
    EXPECT_FALSE (CacheFiles::patchBytes (file.getFullPathName(), 9, &value, 1));
    EXPECT_FALSE (file.exists());
}

TEST_F (CacheFileLayouts, StreamFileAppendsPiecesAndStopsAtItsCap)
{
    const auto path = CacheFiles::path (CacheFiles::amplitude);
    CacheFiles::StreamFile stream;
    ASSERT_TRUE (stream.open (path));

    const std::vector<std::uint8_t> piece (4096, 0xAB);
    std::int64_t total = 0;
    // Appends 4096-byte pieces as long as the running total stays at or below the cap.
    while (total + (std::int64_t) piece.size() <= CacheFiles::maxStreamFileBytes)
    {
        ASSERT_TRUE (stream.append (piece.data(), piece.size()));
        total += (std::int64_t) piece.size();
    }

    // The block that runs past the cap is dropped whole: the cache file keeps
    // its previous content (here: none) and no partial file is left.
    EXPECT_FALSE (stream.append (piece.data(), piece.size()));
    // Going over the cap closes the stream, so later appends fail until open is called again.
    EXPECT_FALSE (stream.isOpen());
    EXPECT_FALSE (stream.append (piece.data(), 1));
    EXPECT_FALSE (juce::File (path).exists());
    EXPECT_FALSE (juce::File (CacheFiles::StreamFile::partPathFor (path)).exists());

    // A new block starts the file again.
    ASSERT_TRUE (stream.open (path));
    ASSERT_TRUE (stream.append (piece.data(), 8));
    stream.close();
    // After close, the cache file holds exactly the bytes appended in that block.
    EXPECT_EQ (juce::File (path).getSize(), 8);
}

TEST_F (CacheFileLayouts, AStreamBlockNeverClosedLeavesTheCacheFileAsItWas)
{
    const auto path = CacheFiles::path (CacheFiles::cross);
    // Existing cross content that an unfinished block must not disturb.
    const auto old = pattern (216, 3);
    ASSERT_TRUE (CacheFiles::writeWords (path, old.data(), old.size()));
    const auto before = bytesOf (path);
    const std::vector<std::uint8_t> piece (100, 0xCD);

    // Destroyed with the block open (the application quits).
    {
        CacheFiles::StreamFile stream;
        ASSERT_TRUE (stream.open (path));
        ASSERT_TRUE (stream.append (piece.data(), piece.size()));
    }
    // The appended bytes never reached the cache file, and the part file was removed.
    EXPECT_EQ (bytesOf (path), before);
    EXPECT_FALSE (juce::File (CacheFiles::StreamFile::partPathFor (path)).exists());

    // Opened again before it was closed (a new block begins).
    CacheFiles::StreamFile stream;
    ASSERT_TRUE (stream.open (path));
    ASSERT_TRUE (stream.append (piece.data(), piece.size()));
    // Opening a second path abandons the open block on the first one.
    ASSERT_TRUE (stream.open (CacheFiles::path (CacheFiles::reg)));
    EXPECT_EQ (bytesOf (path), before);
    // discard drops the block on reg; the setup emptied the folder, so reg was never written.
    stream.discard();
    EXPECT_FALSE (juce::File (CacheFiles::path (CacheFiles::reg)).exists());
}

TEST_F (CacheFileLayouts, AFileThatAlreadyHoldsTheBytesIsKeptAndGetsTheTimeOfNow)
{
    const auto path = CacheFiles::spectrumPath (3);
    // 5608 bytes, the size of a 1400-value spectrum; i * 7 wraps mod 256.
    std::vector<std::uint8_t> bytes (5608);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (std::uint8_t) (i * 7);
    writeRaw (path, bytes);

    const juce::File file (path);
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (file.setLastModificationTime (anHourAgo));

    EXPECT_EQ (CacheFiles::replaceFile (path, bytes.data(), bytes.size()), CacheFiles::WriteResult::replaced);
    EXPECT_EQ (bytesOf (path), bytes);
    // The 30-minute margin checks the time was moved near now without depending on exact clocks.
    EXPECT_GT (file.getLastModificationTime(), anHourAgo + juce::RelativeTime::minutes (30));
    // replaceFile leaves no .new files behind in the directory.
    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*.new").isEmpty());

    // A single byte more, less or different is a new file.
    auto changed = bytes;
    changed.back() ^= 1;
    auto longer = bytes;
    longer.push_back (0);
    const auto shorter = std::vector<std::uint8_t> (bytes.begin(), bytes.end() - 1);

    // Each variant replaces the file and then reads back exactly. The final original bytes check
    // that a return to earlier content is handled too.
    for (const auto& other : { changed, longer, shorter, bytes })
    {
        EXPECT_EQ (CacheFiles::replaceFile (path, other.data(), other.size()), CacheFiles::WriteResult::replaced);
        EXPECT_EQ (bytesOf (path), other);
    }
}

TEST_F (CacheFileLayouts, AReplacementThatCannotBeCreatedIsReportedEvenForTheSameBytes)
{
    // A name so long that the hidden file beside it cannot be named.
    const auto path = CacheFiles::getCacheDirectory().getFullPathName() + "/" + juce::String::repeatedString ("x", 252);
    const std::uint8_t bytes[] = { 1, 2, 3, 4 };
    {
        // Written directly, so the file already holds exactly the bytes passed to replaceFile.
        juce::FileOutputStream out { juce::File (path) };
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.write (bytes, sizeof (bytes)));
    }

    // The result is notCreated although the contents already match, so the unchanged-bytes case
    // does not skip creating the new file.
    EXPECT_EQ (CacheFiles::replaceFile (path, bytes, sizeof (bytes)), CacheFiles::WriteResult::notCreated);
    // Removed here because the fixture's guard only covers the start of the next test.
    juce::File (path).deleteFile();
}
