/*
 * Checks that the cache writer and the curve and parameter savers keep the previous file whole
 * when the disk fills up or goes read-only mid-write, or when a block is cut short, and that no
 * temporary file is left behind. A StreamFixture feeds a DataStream raw byte blobs and records
 * every path its onBlockLost callback reports. The small-disk and read-only tests need a private
 * mount and skip themselves where PrivateMount cannot make one.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "model/XmlFiles.h"
#include "model/CacheFiles.h"
#include "link/Command.h"
#include "link/DataStream.h"
#include "app/WindowPanels.h"
#include "panels/ParameterLoad.h"
#include "support/PrivateMount.h"
#include "views/CurveComponent.h"
#include "views/CurveFile.h"

namespace
{
    // Packs each 32-bit word into four bytes with CacheFiles::wordToBytes, so {a, b} becomes an
    // 8-byte blob in whatever byte order that function uses.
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

    struct StreamFixture
    {
        DataStream stream;
        juce::StringArray lost;

        StreamFixture()
        {
            // The cache directory has to exist before the stream writes into it.
            CacheFiles::ensureCacheDirectory();
            stream.onBlockLost = [this] (const DataStream::LostBlock& b) { lost.add (b.path); };
        }
        void send (const std::vector<std::uint8_t>& blob) { stream.handleBlob (blob.data(), blob.size()); }

        // Sends a leading word, numWords copies of value, then a trailing word, each as its own
        // blob, so the stream must put one block together across three handleBlob calls.
        void sendRegBlock (std::uint32_t value, std::size_t numWords)
        {
            send (words ({ 17 }));
            std::vector<std::uint8_t> piece;
            for (std::size_t i = 0; i < numWords; ++i)
            {
                const auto w = words ({ value });
                piece.insert (piece.end(), w.begin(), w.end());
            }
            send (piece);
            send (words ({ 85 }));
        }
    };

    juce::MemoryBlock contentOf (const juce::String& path)
    {
        juce::MemoryBlock mb;
        juce::File (path).loadFileAsData (mb);
        return mb;
    }

    // Looks only at the folder itself, not at subfolders, for files that start with a dot and end
    // in .part.
    bool hiddenPartFilesIn (const juce::File& folder)
    {
        return ! folder.findChildFiles (juce::File::findFiles, false, ".*.part").isEmpty();
    }
}

TEST (DiskFaults, ABlockOnAFullDiskKeepsTheLastWholeBlockAndIsReported)
{
    const auto music = CacheFiles::getCacheDirectory();
    if (! PrivateMount::mountSmallDisk (music, "64k"))
        GTEST_SKIP() << "no private mount namespace here";

    StreamFixture f;
    // Fourteen words at four bytes each give the 56 bytes asserted below.
    f.sendRegBlock (7, 14);
    const auto before = contentOf (CacheFiles::path (CacheFiles::reg));
    ASSERT_EQ (before.getSize(), 56u);

    PrivateMount::fillDisk (music);
    // 4096 words come to 16384 bytes, which cannot fit once the disk is full.
    f.sendRegBlock (9, 4096);

    EXPECT_EQ (contentOf (CacheFiles::path (CacheFiles::reg)), before);
    // Exactly one lost block is reported, and it names the reg file.
    EXPECT_EQ (f.lost, juce::StringArray (CacheFiles::path (CacheFiles::reg)));
    EXPECT_FALSE (hiddenPartFilesIn (music));

    // Room again: the next block is written whole.
    music.getChildFile ("filler").deleteFile();
    f.sendRegBlock (11, 14);
    // Index 13 is the last of the 14 words, so the whole new block has reached the file.
    EXPECT_EQ (CacheFiles::readWords (CacheFiles::path (CacheFiles::reg), 14)->at (13), 11u);
}

TEST (DiskFaults, AReadOnlyMusicFolderDropsBlocksAndKeepsTheFiles)
{
    const auto music = CacheFiles::getCacheDirectory();
    StreamFixture f;
    f.sendRegBlock (7, 14);
    const auto before = contentOf (CacheFiles::path (CacheFiles::reg));

    // The first block is written before the folder turns read-only, so there is a baseline to
    // compare against.
    if (! PrivateMount::makeReadOnly (music))
        GTEST_SKIP() << "no private mount namespace here";

    f.sendRegBlock (9, 14);
    // With the folder read-only the stream is expected to hold no file open.
    EXPECT_FALSE (f.stream.isFileOpen());
    EXPECT_EQ (contentOf (CacheFiles::path (CacheFiles::reg)), before);
}

TEST (DiskFaults, AStreamCutOffByANewBlockKeepsTheLastWholeBlockAndTheNextBlockIsWhole)
{
    StreamFixture f;
    // 216 words that are all 3 make an existing cross file whose content can be told apart from
    // anything the stream writes.
    const std::vector<std::uint32_t> oldCross (216, 3);
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::cross), oldCross.data(), oldCross.size()));

    f.send (words ({ 34 }));
    f.send (words ({ 1, 2, 3, 4 }));           // the unit vanished here
    f.sendRegBlock (5, 14);                    // and came back with a new block
    EXPECT_EQ (CacheFiles::readAllWords (CacheFiles::path (CacheFiles::cross)), oldCross);
    EXPECT_EQ (CacheFiles::readWords (CacheFiles::path (CacheFiles::reg), 14).value_or (std::vector<std::uint32_t> (14)).at (13), 5u);
    // Only the cross block cut off partway is reported lost; the reg block that follows is not.
    EXPECT_EQ (f.lost, juce::StringArray (CacheFiles::path (CacheFiles::cross)));
    EXPECT_FALSE (hiddenPartFilesIn (CacheFiles::getCacheDirectory()));
}

TEST (DiskFaults, ACurveSaveOnAFullDiskKeepsTheOldFile)
{
    const auto music = CacheFiles::getCacheDirectory();
    if (! PrivateMount::mountSmallDisk (music, "64k"))
        GTEST_SKIP() << "no private mount namespace here";

    CurveComponent editor;
    // The editor is given a size before saving.
    editor.setSize (723, 358);
    const auto target = music.getChildFile ("room.curve");
    ASSERT_TRUE (saveCurveFile (editor, target).wasOk());
    const auto before = target.loadFileAsString();

    PrivateMount::fillDisk (music);
    // Moving the position makes the second save differ from the first, so an unchanged file shows
    // that the save did not go through.
    editor.setCurrentPos (100.0f);
    EXPECT_TRUE (saveCurveFile (editor, target).failed());
    EXPECT_EQ (target.loadFileAsString(), before);
}

TEST (DiskFaults, ALoadOnAFullDiskKeepsTheOldSpectrumFile)
{
    const auto music = CacheFiles::getCacheDirectory();
    if (! PrivateMount::mountSmallDisk (music, "64k"))
        GTEST_SKIP() << "no private mount namespace here";

    // A header of {1, 1400} followed by 1400 dB values gives 1402 words in the old spectrum file.
    std::vector<std::uint32_t> old { 1, 1400 };
    for (std::uint32_t i = 0; i < 1400; ++i)
        old.push_back (CacheFiles::floatAsWord (-20.0f - (float) (i % 30)));
    const auto path = CacheFiles::spectrumPath (1);
    ASSERT_TRUE (CacheFiles::writeWords (path, old.data(), old.size()));
    const auto before = contentOf (path);

    juce::String text ("<allValue><maxNum maxNum=\"1\"/>");
    for (int k = 0; k < 1402; ++k)
        text << "<fft1" << k << " fftValue=\"" << 7 * k << "\"/>";
    text << "</allValue>";
    // The stream does not copy the bytes, so text has to stay alive while bytes is read.
    juce::MemoryInputStream bytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    const auto document = XmlFiles::readDocumentStream (bytes);
    ASSERT_TRUE (document) << document.error;

    MainContentComponent content;
    WindowPanels target (content);
    Command command;   // no unit selected: the uploads go nowhere
    PrivateMount::fillDisk (music);
    // The load as a whole is still expected to succeed even though the spectrum file cannot be
    // replaced.
    EXPECT_TRUE (ParameterLoad::load (*document.document, target, command).wasOk());

    EXPECT_EQ (contentOf (path), before) << "the spectrum file is replaced only once whole";
    // No leftover file that starts with a dot and ends in .new may remain after the failed
    // replace.
    EXPECT_TRUE (music.findChildFiles (juce::File::findFiles, false, ".*.new").isEmpty());
}
