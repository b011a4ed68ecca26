#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "panels/BottomMeasureComponent.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
    // Gives repeatable pseudo-random bytes from a linear congruential generator, using the top 8
    // bits of each 32-bit state. The same seed always gives the same content, and size 0 gives an
    // empty block.
    juce::MemoryBlock noise (size_t size, juce::uint32 seed)
    {
        juce::MemoryBlock block (size);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        for (size_t k = 0; k < size; ++k)
        {
            seed = seed * 1664525u + 1013904223u;
            bytes[k] = (juce::uint8) (seed >> 24);
        }
        return block;
    }

    // Only the sizes are compared, so a failure prints short, readable vectors.
    std::vector<size_t> sizesOf (const std::vector<juce::MemoryBlock>& blocks)
    {
        std::vector<size_t> sizes;
        for (const auto& b : blocks)
            sizes.push_back (b.getSize());
        return sizes;
    }

    class CalibrationUploadToUnit : public ::testing::Test
    {
    protected:
        // Bound without address reuse: if the port is taken, isOpen fails in SetUp.
        UdpCapture unit { 9001 };
        juce::Component window;
        BottomMeasureComponent panel;
        juce::File folder { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("mic") };
        juce::StringArray warnings;
        // Replaces the presenter for the fixture's lifetime and keeps only the message text; the
        // callback argument is never called.
        UserAlerts::ScopedPresenter recorded { [this] (UserAlerts::Icon, const juce::String&, const juce::String& message, std::function<void()>)
                                               {
                                                   warnings.add (message);
                                               } };

        void SetUp() override
        {
            // A fatal failure in SetUp skips the test body.
            ASSERT_TRUE (unit.isOpen());
            ASSERT_TRUE (folder.createDirectory().wasOk());
            sendCommand.setCurrentIpAddr ("127.0.0.1");
            window.setSize (300, 300);
            window.setVisible (true);
            window.addAndMakeVisible (panel);
        }

        void TearDown() override
        {
            sendCommand.setCurrentIpAddr ({});
            folder.deleteRecursively();
        }

        // The blobs the unit received, in order; anything else fails.
        std::vector<std::vector<std::uint8_t>> receivedBlobs()
        {
            std::vector<std::vector<std::uint8_t>> blobs;
            // The upload counts as finished once 60 ms pass with no datagram.
            for (const auto& datagram : unit.drain (60))
            {
                const auto m = decodeWithLiblo (datagram);
                // An undecodable datagram fails the test but is skipped, so the rest are still
                // checked.
                EXPECT_TRUE (m.has_value());
                if (! m.has_value())
                    continue;
                EXPECT_EQ (m->path, "/juce/rotaryknob");
                EXPECT_EQ (m->types, "b");
                // The size check guards args[0] even when the types check has already failed.
                if (m->args.size() == 1)
                    blobs.push_back (m->args[0].blob);
            }
            return blobs;
        }
    };
}

TEST (CalibrationUpload, FramesTheFileInBlocksOf1024)
{
    struct Case { size_t size; std::vector<size_t> blocks; };
    // Each case pairs a content size with the expected block sizes, for example 2500 → 4, 1024,
    // 1024, 452, 4 (1024 + 1024 + 452 = 2500).
    const Case cases[] = {
        { 0, { 4, 4 } },
        { 1, { 4, 1, 4 } },
        { 1024, { 4, 1024, 4 } },
        { 1025, { 4, 1024, 1, 4 } },
        { 2048, { 4, 1024, 1024, 4 } },
        { 2500, { 4, 1024, 1024, 452, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto content = noise (c.size, 1);
        const auto blocks = CalibrationUpload::frame (content);
        EXPECT_EQ (sizesOf (blocks), c.blocks);
        // The length 4 is given explicitly so the embedded zero bytes are included.
        EXPECT_EQ (blocks.front(), juce::MemoryBlock ("\xCC\0\0\0", 4));
        EXPECT_EQ (blocks.back(), juce::MemoryBlock ("\x55\0\0\0", 4));

        juce::MemoryBlock joined;
        // Joins only the blocks between the two four-byte markers.
        for (size_t i = 1; i + 1 < blocks.size(); ++i)
            joined.append (blocks[i].getData(), blocks[i].getSize());
        // Compared as byte strings: JUCE's MemoryBlock comparison passes a
        // null pointer to memcmp for empty blocks.
        const auto bytes = [] (const juce::MemoryBlock& b)
        {
            return b.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize());
        };
        EXPECT_EQ (bytes (joined), bytes (content));
    }
}

TEST (CalibrationUpload, AFileThatCannotBeReadWholeGivesNothing)
{
    // A directory exists but cannot be read as a whole file.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veld72-cal-dir");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    EXPECT_FALSE (CalibrationUpload::readWholeFile (dir).has_value());
    EXPECT_FALSE (CalibrationUpload::blocksForFile (dir).has_value());
    // A path that does not exist also gives nullopt.
    EXPECT_FALSE (CalibrationUpload::readWholeFile (dir.getChildFile ("missing.txt")).has_value());
    dir.deleteRecursively();
}

TEST_F (CalibrationUploadToUnit, FilesArriveByteForByteBetween204And85)
{
    // The sizes cover empty, one byte, exactly one block, one byte past a block and several blocks
    // with a partial last one.
    for (const size_t size : { 0u, 1u, 1024u, 1025u, 5000u })
    {
        SCOPED_TRACE (size);
        // Each size gets its own seed, so files of different sizes do not share a prefix.
        const auto content = noise (size, (juce::uint32) size + 7);
        const auto file = folder.getChildFile ("cal" + juce::String ((int) size) + ".txt");
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // For size 0 nothing is written; opening the stream creates the empty file.
            if (content.getSize() > 0)
                out.write (content.getData(), content.getSize());
        }
        ASSERT_EQ (file.getSize(), (juce::int64) size);

        panel.uploadCalibrationFile (file);

        const auto blobs = receivedBlobs();
        // The two markers plus the content rounded up to whole blocks, for example 1025 → 2 + 2048
        // / 1024 = 4 blobs, and 0 → 2.
        ASSERT_EQ (blobs.size(), 2 + (size + 1023) / 1024);
        EXPECT_THAT (blobs.front(), ElementsAre (0xCC, 0, 0, 0));
        EXPECT_THAT (blobs.back(), ElementsAre (0x55, 0, 0, 0));

        std::vector<std::uint8_t> arrived;
        for (size_t i = 1; i + 1 < blobs.size(); ++i)
        {
            EXPECT_LE (blobs[i].size(), 1024u);
            arrived.insert (arrived.end(), blobs[i].begin(), blobs[i].end());
        }
        const auto* bytes = static_cast<const std::uint8_t*> (content.getData());
        EXPECT_THAT (arrived, ElementsAreArray (bytes, size));

        // After a successful upload the label shows the file's full path and the upload bar is
        // hidden again.
        EXPECT_EQ (panel.getCalibrationFileLabel().getText(), file.getFullPathName());
        EXPECT_FALSE (panel.getUploadBar().isVisible());
        EXPECT_NE (window.getComponentAt (100, 250), nullptr);
    }

    // The warnings collect over every size, so any alert in the loop fails here.
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("; ");
}

TEST_F (CalibrationUploadToUnit, AnUnreadableFileSendsNothingAndWarnsNamingIt)
{
    const auto unreadable = folder.getChildFile ("looks-like-a-file.txt");
    // A directory with a .txt name exists but cannot be read.
    ASSERT_TRUE (unreadable.createDirectory().wasOk());

    panel.uploadCalibrationFile (unreadable);

    EXPECT_THAT (unit.drain (60), IsEmpty());
    ASSERT_EQ (warnings.size(), 1);
    // The single warning must name the path that failed.
    EXPECT_TRUE (warnings[0].contains (unreadable.getFullPathName())) << warnings[0];
    EXPECT_FALSE (panel.getUploadBar().isVisible());
    EXPECT_NE (window.getComponentAt (100, 250), nullptr);
}

TEST_F (CalibrationUploadToUnit, AMissingFileEndsTheUploadSilently)
{
    // A missing file sends nothing, raises no alert and leaves the label as a single space.
    panel.uploadCalibrationFile (folder.getChildFile ("gone.txt"));
    EXPECT_THAT (unit.drain (60), IsEmpty());
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("; ");
    EXPECT_EQ (panel.getCalibrationFileLabel().getText(), " ");
}
