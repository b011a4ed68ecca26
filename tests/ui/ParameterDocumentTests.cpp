/*
 * Tests the saving and loading of parameter documents, XML under an "allValue" root. Saving goes
 * through makePanelElements, appendChildren and writeDocument, which turn panel settings and the
 * cache files' words into elements. Loading goes through load and loadFile, which call a
 * LoadTarget for each panel value, rewrite the spectrum and "lmt" cache files, and send commands
 * and blob uploads through Command to a UdpCapture on the command port. Fixtures empty the cache
 * directory before each test, so file checks see only that test's writes. Received datagrams are
 * read back as text descriptions or decoded into the words of each uploaded block.
 */
#include <gmock/gmock.h>
#include <algorithm>
#include <map>
#include <gtest/gtest.h>

#include "model/XmlFiles.h"
#include "model/CacheFiles.h"
#include "model/FileLimits.h"
#include "link/Command.h"
#include "panels/ParameterLoad.h"
#include "support/CpuTime.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"

using namespace ParameterDocument;
using namespace ParameterLoad;
using ::testing::ElementsAre;

namespace
{
    // Child tag names in document order, for comparing whole sequences.
    std::vector<std::string> tagsOf (const juce::XmlElement& root)
    {
        std::vector<std::string> tags;
        for (auto* e : root.getChildIterator())
            tags.push_back (e->getTagName().toStdString());
        return tags;
    }

    // A document's text through the app's load: read as a file's bytes are
    // read, checked in the walk that collects it, applied.
    void loadDocument (const juce::String& text, ParameterLoad::LoadTarget& target, Command& command)
    {
        // false keeps no copy: the stream reads the string's own bytes, which live until the call
        // returns.
        juce::MemoryInputStream bytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        // The text goes through the same reader a file's bytes go through; an ASSERT failure
        // leaves this helper before load runs.
        const auto parsed = XmlFiles::readDocumentStream (bytes);
        ASSERT_TRUE (parsed) << parsed.error;
        // load reports failure through a juce::Result instead of throwing.
        const auto loaded = load (*parsed.document, target, command);
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    // Records what a load asks of the panels, as readable lines.
    struct RecordingTarget : IgnoringPanelOperations
    {
        // Every call in the order made, so tests can compare whole sequences.
        std::vector<std::string> calls;
        void log (const juce::String& s) { calls.push_back (s.toStdString()); }

        void clearCurvePoints() override                     { log ("clear"); }
        void addCurvePoint (int x, int y) override           { log ("point " + juce::String (x) + "," + juce::String (y)); }
        // w is the end point's number, so w 1 with y 12 logs "p1y 12", spelled like the document's
        // attribute.
        void setEndPointLevel (int w, int y) override        { log ("p" + juce::String (w) + "y " + juce::String (y)); }
        void setCurrentPos (float v) override                { log ("currentPos " + juce::String (v)); }
        void setCurrentPosH (float v) override               { log ("currentPosH " + juce::String (v)); }
        // c names the colour channel, 'r', 'g' or 'b', as the red, green and blue elements set it.
        void setCursor (char c, int p) override              { log (juce::String ("cursor ") + c + " " + juce::String (p)); }
        void setMlValue (float v) override                   { log ("ml " + juce::String (v)); }
        void setNlValue (float v) override                   { log ("nl " + juce::String (v)); }
        // Flags log as 0 or 1, so they read the same as numbers in the expected lines.
        void setM48v (bool b) override                       { log ("m48v " + juce::String ((int) b)); }
        void setEnable48vState (bool b) override             { log ("en48v " + juce::String ((int) b)); }
        void setMuteStatus1 (bool b) override                { log ("mute " + juce::String ((int) b)); }
        void setByPassStatus (bool b) override               { log ("bypass " + juce::String ((int) b)); }
        void setMasterSliderValue (float v) override         { log ("master " + juce::String (v)); }
        void setAnalogComboValue (int v) override            { log ("anaAes " + juce::String (v)); }
        void setComboCSValue (int v) override                { log ("cs " + juce::String (v)); }
        void setLabelSL (const juce::String& s) override     { log ("sl " + s); }
        void setComboSFValue (int v) override                { log ("sf " + juce::String (v)); }
        void setComboSubValue (int v) override               { log ("sub " + juce::String (v)); }
        void setComboFilterValue (int v) override            { log ("filter " + juce::String (v)); }
        void setBandMute (int b, bool m) override            { log ("bandMute " + juce::String (b) + " " + juce::String ((int) m)); }
        void setFreq (int w, int v) override                 { log ("freq" + juce::String (w) + " " + juce::String (v)); }
        void setBandLevel (int b, float v) override          { log ("level" + juce::String (b) + " " + juce::String (v)); }
        void setTextNote (const juce::String& s) override    { log ("note " + s); }
        void setLmtValue (int w, float v) override           { log ("lmt" + juce::String (w) + " " + juce::String (v)); }
        void setComboLmtValue (int v) override               { log ("comid " + juce::String (v)); }
        void setLmtBypass (bool b) override                  { log ("lmtbypass " + juce::String ((int) b)); }
        void setResponseNotPrepared() override               { log ("notPrepared"); }
        void wakeResponseView (int m) override               { log ("wake " + juce::String (m)); }
        void repaintViews() override                         { log ("repaint"); }
    };

    class ParameterLoad : public ::testing::Test
    {
    protected:
        // Deleting and recreating the cache directory lets tests check which files a load wrote;
        // the command is aimed at the loopback address so its datagrams reach unit.
        void SetUp() override
        {
            CacheFiles::getCacheDirectory().deleteRecursively();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            ASSERT_TRUE (unit.isOpen());
            command.setCurrentIpAddr ("127.0.0.1");
        }

        // Returns the datagrams the unit got, each described as text such as "MN 0", "blob 12" or
        // "SA".
        std::vector<std::string> loadText (const char* text)
        {
            loadDocument (text, target, command);
            return describeAll (unit.drain (20));
        }

        // Declared before command and target, so the capture is open before the command exists.
        UdpCapture unit { Command::commandPort };
        Command command;
        RecordingTarget target;
    };

    // A missing or unreadable file reads as no words, the same as an empty file.
    std::vector<std::uint32_t> fileWords (const juce::String& path)
    {
        return CacheFiles::readAllWords (path).value_or (std::vector<std::uint32_t> {});
    }
}

// makePanelElements emits every element in a fixed order whether or not its setting was changed.
// Numbers keep their type's form, so ml 150 is written as "150.0" and m48v true as "1".
TEST (ParameterSave, PanelElementsInTheirOrderWithTheirAttributes)
{
    PanelSettings s;
    s.circles = { { 100, 50 }, { 200, 60 } };
    s.p1y = 120;
    s.ml = 150;
    s.m48v = true;
    s.sampleClock = "48k Hz";
    s.levels = { -1.5, 0, -3, -40 };
    s.textNote = "hall & stage";
    s.lmt = { 1, 2, 3, 4, 5, 6 };

    // "allValue" is the root name a save uses; loads accept a root of any name.
    juce::XmlElement root ("allValue");
    appendChildren (root, makePanelElements (s));

    EXPECT_THAT (tagsOf (root), ElementsAre (
        "circle0", "circle1", "p1", "p2", "currentPos", "currentPosH", "micGain", "signal", "m48v", "en48v",
        "muteStatus", "bypassStatus", "masterValue", "anaAes", "clockSource", "sampleClock", "stereoFormat", "with",
        "amptitude", "red", "green", "blue", "m1mute", "m2mute", "m3mute", "m4mute", "freq1", "freq2", "freq3",
        "level1", "level3", "level5", "level7", "maxNum", "textNote", "lmt1", "lmt2", "lmt3", "lmt4", "lmt5", "lmt6",
        "comid", "lmtbypass"));

    // Attribute names follow each element's own scheme: circles use x, p1 uses p1y, and micGain
    // uses ml.
    EXPECT_EQ (root.getChildByName ("circle1")->getIntAttribute ("x"), 200);
    EXPECT_EQ (root.getChildByName ("p1")->getIntAttribute ("p1y"), 120);
    EXPECT_EQ (root.getChildByName ("micGain")->getStringAttribute ("ml"), "150.0");
    EXPECT_EQ (root.getChildByName ("m48v")->getStringAttribute ("m48vValue"), "1");
    EXPECT_EQ (root.getChildByName ("level1")->getStringAttribute ("level1"), "-1.5");
    EXPECT_EQ (root.getChildByName ("sampleClock")->getStringAttribute ("sampleClock"), "48k Hz");
    EXPECT_EQ (root.getChildByName ("textNote")->getStringAttribute ("textNote"), "hall & stage");
}

// A long list appended after an existing child keeps that child first and the rest in list order.
TEST (ParameterSave, AppendingKeepsOrderAndIsLinear)
{
    juce::XmlElement root ("allValue");
    root.addChildElement (new juce::XmlElement ("first"));

    std::vector<std::unique_ptr<juce::XmlElement>> many;
    for (int i = 0; i < 100000; ++i)
    {
        many.push_back (std::make_unique<juce::XmlElement> ("e"));
        many.back()->setAttribute ("i", i);
    }
    // The vector is moved in, so the root takes ownership of each element.
    appendChildren (root, std::move (many));

    int count = 0;
    bool inOrder = true;
    for (auto* e : root.getChildIterator())
    {
        // The first child must be the one added before the list; every later child has "i" equal
        // to its position minus one, and the -1 default catches an element without it.
        if (count == 0)
            EXPECT_EQ (e->getTagName(), "first");
        else
            inOrder = inOrder && e->getIntAttribute ("i", -1) == count - 1;
        ++count;
    }
    EXPECT_EQ (count, 100001);
    EXPECT_TRUE (inOrder);
}

// writeDocument adds the device data, spectra and power spectra read from the cache files to the
// root it is given, and reports progress through the callback.
TEST (ParameterSave, DeviceDataFromTheCacheFiles)
{
    CacheFiles::getCacheDirectory().deleteRecursively();
    ASSERT_TRUE (CacheFiles::ensureCacheDirectory());

    std::vector<double> progress;
    // Collects every progress value, in order.
    const auto record = [&] (double p) { progress.push_back (p); };

    // The document as a save writes it, read back into elements.
    const auto saved = [&] (int spectrumCount)
    {
        // The document is written as a save writes it and parsed back, so the check covers the
        // text form too.
        juce::MemoryOutputStream written;
        writeDocument (written, juce::XmlElement ("allValue"), spectrumCount, record);
        auto root = juce::parseXML (written.toString());
        EXPECT_NE (root, nullptr) << written.toString();
        // An unparsable text yields an empty element, so the checks below fail on counts instead
        // of dereferencing null.
        if (root == nullptr)
            root = std::make_unique<juce::XmlElement> ("unreadable");
        return root;
    };

    // No cache files: no elements.
    EXPECT_EQ (saved (5)->getNumChildElements(), 0);

    // An ASSERT in the lambda ends only the lambda; the test goes on with the failure recorded.
    const auto write = [] (const juce::String& path, const std::vector<std::uint32_t>& words)
    {
        ASSERT_TRUE (CacheFiles::writeWords (path, words.data(), words.size()));
    };
    // Words are saved as signed decimal: 0x3F800000 is 1065353216, and 0xBF800000, above INT_MAX,
    // becomes -1082130432.
    write (CacheFiles::path (CacheFiles::reg), { 0x3F800000u, 0xBF800000u });
    write (CacheFiles::path (CacheFiles::cross), { 7 });
    write (CacheFiles::path (CacheFiles::amplitude), { 8 });
    write (CacheFiles::path (CacheFiles::lmt), { 1, 2, 3, 4, 5, 6, 7, 8, 9 });   // one word too many
    // Spectrum files for points 1 to 3 and for the stereo pair 11 and 12; with a count of 2, point
    // 3's file is not saved.
    for (int k : { 1, 2, 3, 11, 12 })
        write (CacheFiles::spectrumPath (k), { (std::uint32_t) k, 2, 7, 8 });
    // 9 words are the 36 bytes, and 2 words the 8 bytes, of the comment on progress below.
    write (CacheFiles::path (CacheFiles::psdL), std::vector<std::uint32_t> (9, 5));
    write (CacheFiles::path (CacheFiles::psdR), { 5, 6 });

    // Only the second save's progress is checked; the first save found no files.
    progress.clear();
    const auto document = saved (2);
    const auto& root = *document;

    // Every group in its order: reg, cross, amp and lmt with their fixed
    // counts (the words a file lacks saved as 0, a word too many left out),
    // the spectra of points 1 and 2 of the two taken (point 3 is not), the
    // left and right spectra, the two power spectra; each word its own
    // element, numbered from 0 after the group's name.
    struct Group { const char* prefix; int count; };
    // reg, cross, amp and lmtt keep fixed sizes whatever the file holds; the spectra and power
    // spectra have as many elements as their files have words.
    const Group groups[] = { { "reg", 14 }, { "cross", 216 }, { "amp", 8192 }, { "lmtt", 8 },
                             { "fft1", 4 }, { "fft2", 4 }, { "lrfft11", 4 }, { "lrfft12", 4 },
                             { "psdl", 9 }, { "psdr", 2 } };
    std::vector<std::string> expected;
    for (const auto& g : groups)
        for (int i = 0; i < g.count; ++i)
            expected.push_back (g.prefix + std::to_string (i));
    EXPECT_EQ (tagsOf (root), expected);

    // The missing third reg word reads as 0; point 3, past the count, has no elements.
    EXPECT_EQ (root.getChildByName ("reg0")->getStringAttribute ("regValue"), "1065353216");
    EXPECT_EQ (root.getChildByName ("reg1")->getStringAttribute ("regValue"), "-1082130432");
    EXPECT_EQ (root.getChildByName ("reg2")->getIntAttribute ("regValue", -1), 0);
    EXPECT_EQ (root.getChildByName ("fft13")->getIntAttribute ("fftValue"), 8);
    EXPECT_EQ (root.getChildByName ("fft30"), nullptr);

    // A 36-byte power spectrum: 0.5 before word 3, 0.6 before word 6; an
    // 8-byte one: 0.8 before word 0, 0.9 before word 1.
    EXPECT_THAT (progress, ElementsAre (0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9));
}

// Even a document with one value makes the calls every load makes: clear first, then notPrepared,
// wake 0, wake 12 and repaint last.
TEST_F (ParameterLoad, OnlyMicGain)
{
    const auto sent = loadText ("<allValue><micGain ml=\"100\"/></allValue>");
    EXPECT_THAT (target.calls, ElementsAre ("clear", "ml 100", "notPrepared", "wake 0", "wake 12", "repaint"));

    // MN 0, then the two stereo spectrum uploads (8 blocks each), no device data, no SA.
    ASSERT_EQ (sent.size(), 17u);
    EXPECT_EQ (sent[0], "MN 0");
    // The first and last blocks of an upload match the three-word header and the one-word end
    // block that UploadBlockFraming decodes.
    EXPECT_EQ (sent[1], "blob 12");
    EXPECT_EQ (sent[16], "blob 4");
    // Stereo spectrum 12's file exists after the load, while 11's holds no words.
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (11)), std::vector<std::uint32_t> {});
    EXPECT_TRUE (juce::File (CacheFiles::spectrumPath (12)).existsAsFile());
}

TEST_F (ParameterLoad, CurveAndPanelValuesInDocumentOrder)
{
    loadText (R"(<allValue>
        <circle0 x="100" y="40"/><xcirclex x="5" y="6"/>
        <p1 p1x="999" p1y="12.9"/><p2 p2x="1" p2y="-3.5"/>
        <currentPos currentPos="300"/><currentPosH currentPosH="44"/>
        <red red="7"/><blue blue="9"/>
        <signal nl="-20.7"/><m48v m48vValue="1"/><muteStatus mute="true"/>
        <masterValue masterValue="-6.5"/><sampleClock sampleClock="96k Hz"/>
        <m3mute m3mute="1"/><freq2 freq2="1200"/><level5 level5="-2.5"/>
        <textNote textNote="stage left"/><lmt2 lmt2="4"/><lmt6 lmt6="3"/><comid comid="2"/><lmtbypass lmtbypass="0"/>
        <unknown value="1"/>
    </allValue>)");

    // Worked through: xcirclex counts as a point, p1x is not read, p1y 12.9 becomes 12 and p2y
    // -3.5 becomes -3. red and blue set cursors r and b, nl -20.7 and master -6.5 lose their
    // fractions, "true" reads as a set flag, level5 keeps -2.5, and the unknown element calls
    // nothing.
    EXPECT_THAT (target.calls, ElementsAre (
        "clear", "point 100,40", "point 5,6", "p1y 12", "p2y -3", "currentPos 300", "currentPosH 44",
        "cursor r 7", "cursor b 9", "nl -20", "m48v 1", "mute 1", "master -6", "sl 96k Hz",
        "bandMute 3 1", "freq2 1200", "level5 -2.5", "note stage left", "lmt2 4", "lmt6 3", "comid 2", "lmtbypass 0",
        "notPrepared", "wake 0", "wake 12", "repaint"));
}

// Each spectrum file gets its values in the order their elements appear, not placed at their
// positions: lrfft112's -5 becomes the second word of 11's file, after the 11 of lrfft110.
TEST_F (ParameterLoad, SpectraAreRewrittenAndUploaded)
{
    const auto sent = loadText (R"(<allValue>
        <maxNum maxNum="2"/>
        <fft10 fftValue="1"/><fft11 fftValue="1400"/><fft12 fftValue="42"/>
        <fft20 fftValue="2"/><fft21 fftValue="1400"/><fft2 fftValue="77"/>
        <lrfft110 fftValue="11"/><lrfft112 fftValue="-5"/>
    </allValue>)");

    // Point 1's file gets the words of fft10, fft11 and fft12.
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (1)), (std::vector<std::uint32_t> { 1, 1400, 42 }));
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (2)), (std::vector<std::uint32_t> { 2, 1400, 77 }));
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (11)), (std::vector<std::uint32_t> { 11, (std::uint32_t) -5 }));
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (12)), std::vector<std::uint32_t> {});
    // The point count from maxNum reaches the response view as "wake 2".
    EXPECT_THAT (target.calls, ::testing::Contains ("wake 2"));

    // MN 2, then eight blocks for each of points 1 and 2 and of stereo 11 and 12; with no device
    // data there is no "SA".
    ASSERT_EQ (sent.size(), 1u + 4 * 8);
    EXPECT_EQ (sent[0], "MN 2");
}

TEST_F (ParameterLoad, DeviceDataTablesLmtFileAndUpload)
{
    const auto sent = loadText (R"(<allValue>
        <reg0 regValue="5"/><reg99 regValue="1"/><lmtt0 lmtPara="16909060"/><lmtt7 lmtPara="1"/><lmtt1 lmtPara="9"/>
        <psdl32771 psdlValue="3"/><psdr40000 psdrValue="3"/>
    </allValue>)");

    // "//lmt" is written when lmtt7 is met, with the words read up to then.
    EXPECT_EQ (fileWords (CacheFiles::path (CacheFiles::lmt)), (std::vector<std::uint32_t> { 16909060, 0, 0, 0, 0, 0, 0, 1 }));

    // MN 0, two stereo uploads, 305 blocks of device data and a closing "SA"; reg99 lies past the
    // reg table and adds nothing.
    ASSERT_EQ (sent.size(), 1u + 2 * 8 + 305 + 1);
    EXPECT_EQ (sent.back(), "SA");
}

TEST_F (ParameterLoad, ForeignValuesOutsideTheTablesAreNotUsed)
{
    // 12 is refused as a point count, reg14 is one past the last reg position and cross-3 is
    // negative, so nothing counts as device data.
    const auto sent = loadText (R"(<allValue><maxNum maxNum="12"/><reg14 regValue="1"/><cross-3 crossValue="1"/></allValue>)");
    EXPECT_EQ (sent.front(), "MN 0");
    // Without device data, the load sends no "SA" and writes no reg file.
    EXPECT_NE (sent.back(), "SA");
    EXPECT_FALSE (juce::File (CacheFiles::path (CacheFiles::reg)).exists());
}

//==============================================================================
namespace
{
    // The words of every blob that reached the unit, one vector per block.
    std::vector<std::vector<std::uint32_t>> blobWords (const std::vector<std::vector<std::uint8_t>>& datagrams)
    {
        std::vector<std::vector<std::uint32_t>> out;
        // Only datagrams with an empty command code and at least one argument are uploads; their
        // first argument holds the block's blob.
        for (const auto& d : datagrams)
            if (auto m = decodeWithLiblo (d); m && m->code().empty() && ! m->args.empty())
            {
                const auto& blob = m->args.front().blob;
                // Whole words only: a blob of 10 bytes would yield 2 words.
                std::vector<std::uint32_t> words (blob.size() / 4);
                for (std::size_t i = 0; i < words.size(); ++i)
                    words[i] = CacheFiles::wordFromBytes (blob.data() + 4 * i);
                out.push_back (std::move (words));
            }
        return out;
    }

    class ParameterLoadCases : public ParameterLoad
    {
    protected:
        std::vector<std::vector<std::uint8_t>> loadRaw (const juce::String& text)
        {
            loadDocument (text, target, command);
            // The raw datagrams, for decoding the blobs' words.
            return unit.drain (10);
        }

        // The calls a document makes besides the ones every load makes.
        std::vector<std::string> ownCalls (const juce::String& children)
        {
            // Calls left from earlier loads are dropped, so only this document's remain.
            target.calls.clear();
            loadRaw ("<allValue>" + children + "</allValue>");
            std::vector<std::string> own;
            for (const auto& c : target.calls)
                if (c != "clear" && c != "notPrepared" && c.rfind ("wake", 0) != 0 && c != "repaint")
                    own.push_back (c);
            return own;
        }
    };
}

// Lays out how one load frames its uploads; the 1402 elements fill point 3's positions 0 to 1401,
// each value equal to its position.
TEST_F (ParameterLoadCases, UploadBlockFraming)
{
    // Point 3's spectrum words are their positions; one device data word
    // makes the load upload the tables.
    juce::String children ("<maxNum maxNum=\"3\"/><reg0 regValue=\"5\"/>");
    for (int i = 0; i < 1402; ++i)
        children << "<fft3" << i << " fftValue=\"" << i << "\"/>";

    // Points 1 to 3, then 11 and 12, eight blocks each; then the device data.
    using Words = std::vector<std::uint32_t>;
    const auto blocks = blobWords (loadRaw ("<allValue>" + children + "</allValue>"));
    // Points 1, 2 and 3 from maxNum 3 and the stereo pair 11 and 12, eight blocks each, then the
    // device data's 305 blocks.
    ASSERT_EQ (blocks.size(), 5u * 8 + 305);

    // Point 3's upload is the third one, blocks 16 to 23.
    const std::vector<Words> spectrum (blocks.begin() + 16, blocks.begin() + 24);
    // Header 170, then the point number, then 1400, the number of values.
    EXPECT_EQ (spectrum[0], (Words { 170, 3, 1400 }));
    EXPECT_EQ (spectrum[1].front(), 2u);
    // The 1400 values from position 2 go out as five blocks of 256 and one of 120 (5 × 256 + 120 =
    // 1400), so the sixth block ends with position 1401.
    EXPECT_EQ (spectrum[5].size(), 256u);
    EXPECT_EQ (spectrum[6].size(), 120u);
    EXPECT_EQ (spectrum[6].back(), 1401u);
    EXPECT_EQ (spectrum[7], Words { 187 });

    // The device data follows the five spectrum uploads, 5 × 8 = 40 blocks in.
    const std::vector<Words> device (blocks.begin() + 40, blocks.end());
    // Tables go out in the order reg, cross, amp, lmt, psdl, psdr, separated by one-word blocks:
    // reg is block 1 with its 14 words, and cross is block 4 with 216.
    EXPECT_EQ (device[0], Words { 17 });
    EXPECT_EQ (device[1].size(), 14u);
    EXPECT_EQ (device[1].front(), 5u);
    EXPECT_EQ (device[2], Words { 85 });
    EXPECT_EQ (device[3], Words { 34 });
    EXPECT_EQ (device[4].size(), 216u);
    EXPECT_EQ (device[6], Words { 51 });
    EXPECT_EQ (device[39], Words { 85 });
    EXPECT_EQ (device[40], Words { 153 });
    EXPECT_EQ (device[43], Words { 119 });
    // Block 44 + 128 is the last of psdl: 128 blocks of 256 words and one of 3 carry its 32771
    // words.
    EXPECT_EQ (device[44 + 128].size(), 3u);
    EXPECT_EQ (device[304], Words { 85 });
}

TEST_F (ParameterLoadCases, MissingAttributesReadAsZeroFalseOrEmpty)
{
    // Under a root of any name; unknown elements are ignored.
    target.calls.clear();
    loadRaw (R"(<whatever>
        <micGain/><signal/><m48v/><en48v/><muteStatus/><bypassStatus/><masterValue/><anaAes/>
        <clockSource/><sampleClock/><stereoFormat/><with/><amptitude/><red/><green/><blue/>
        <m1mute/><m4mute/><freq1/><freq3/><level1/><level7/><textNote/><maxNum/>
        <lmt1/><lmt4/><comid/><lmtbypass/><p1/><p2/><currentPos/><currentPosH/><circle3/>
        <level2 level2="5"/><freq4 freq4="5"/><lmt7 lmt7="5"/><m5mute m5mute="1"/><micgain ml="5"/>
    </whatever>)");

    // Calls follow document order; an element with none of its attributes passes 0, false or an
    // empty text, and circle3 without x and y adds point 0,0. Elements numbered past their family
    // (level2, freq4, lmt7, m5mute) call nothing, and neither does micgain, whose case differs
    // from micGain.
    EXPECT_THAT (target.calls, ElementsAre (
        "clear", "ml 0", "nl 0", "m48v 0", "en48v 0", "mute 0", "bypass 0", "master 0", "anaAes 0",
        "cs 0", "sl ", "sf 0", "sub 0", "filter 0", "cursor r 0", "cursor g 0", "cursor b 0",
        "bandMute 1 0", "bandMute 4 0", "freq1 0", "freq3 0", "level1 0", "level7 0", "note ",
        "lmt1 0", "lmt4 0", "comid 0", "lmtbypass 0", "p1y 0", "p2y 0", "currentPos 0", "currentPosH 0", "point 0,0",
        "notPrepared", "wake 0", "wake 12", "repaint"));
}

TEST_F (ParameterLoadCases, NumbersAndFlagsAsTheyAreRead)
{
    struct Case { const char* element; const char* call; };
    // Numbers read as ints are clamped: p1y and circle coordinates to ±1000000 (1e300 gives
    // 1000000, -99999999 gives -1000000), freq2 to INT_MAX, and lmt5 to 1000000, which is logged
    // as the float 1e+06.
    const Case cases[] = {
        // "p1x"/"p2x" are not read; y is truncated; a foreign number stays on screen.
        { R"(<p1 p1x="999" p1y="12.9"/>)",          "p1y 12" },
        { R"(<p2 p2x="999" p2y="-3.5"/>)",          "p2y -3" },
        { R"(<p1 p1y="abc"/>)",                     "p1y 0" },
        { R"(<p1 p1y="1e300"/>)",                   "p1y 1000000" },
        { R"(<currentPos currentPos="123.5"/>)",    "currentPos 123.5" },
        // "as int" takes the integer part.
        { R"(<micGain ml="150.7"/>)",               "ml 150" },
        { R"(<signal nl="-20.7"/>)",                "nl -20" },
        { R"(<masterValue masterValue="-6.0"/>)",   "master -6" },
        { R"(<lmt3 lmt3="7.9"/>)",                  "lmt3 7" },
        { R"(<freq2 freq2="99999999999"/>)",        "freq2 2147483647" },
        { R"(<lmt5 lmt5="99999999999"/>)",          "lmt5 1e+06" },
        { R"(<circle0 x="-99999999" y="7.5"/>)",    "point -1000000,7" },
        // Band levels are read as double.
        { R"(<level3 level3="-2.5"/>)",             "level3 -2.5" },
        // Flags: what the framework's bool reader accepts.
        { R"(<m2mute m2mute="1"/>)",                "bandMute 2 1" },
        { R"(<m2mute m2mute="true"/>)",             "bandMute 2 1" },
        { R"(<m2mute m2mute="yes"/>)",              "bandMute 2 1" },
        { R"(<m2mute m2mute="0"/>)",                "bandMute 2 0" },
        { R"(<m2mute m2mute="false"/>)",            "bandMute 2 0" },
        { R"(<lmtbypass lmtbypass="2"/>)",          "lmtbypass 0" },
        // Text as it is.
        { R"(<textNote textNote="a &amp; b &lt;c&gt;"/>)", "note a & b <c>" },
        { R"(<sampleClock sampleClock=" 48k "/>)",  "sl  48k " },
    };

    // Each case runs its own load; SCOPED_TRACE names the element in any failure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        EXPECT_THAT (ownCalls (c.element), ElementsAre (c.call));
    }
}

// A tag is a point when it holds "circle" anywhere, matched with case: "Circle1" is not a point.
TEST_F (ParameterLoadCases, EveryTagContainingCircleIsAPoint)
{
    struct Case { const char* tag; bool isPoint; };
    const Case cases[] = {
        { "circle0", true }, { "circle17", true }, { "circle", true }, { "xcirclex", true }, { "mycircle_9", true },
        { "Circle1", false }, { "circl1", false }, { "cercle1", false }, { "point1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        const auto element = juce::String ("<") + c.tag + " x=\"30\" y=\"40\"/>";
        // Each case is a separate load, so a point from one case can't appear in the next.
        const auto calls = ownCalls (element);
        if (c.isPoint)
            EXPECT_THAT (calls, ElementsAre ("point 30,40"));
        else
            EXPECT_TRUE (calls.empty());
    }
}

// The three tests a load makes of a tag are independent: a tag that holds
// "circle" and a device data name is a point and a word of that table.
TEST_F (ParameterLoadCases, ATagCanBeAPointAndAWordOfDeviceData)
{
    target.calls.clear();
    // crosscircle has crossValue, x and y, so one element feeds both the curve and the cross
    // table.
    const auto sent = blobWords (loadRaw (R"(<allValue><crosscircle crossValue="6" x="7" y="8"/></allValue>)"));
    EXPECT_THAT (target.calls, ::testing::Contains ("point 7,8"));

    // The cross table's position 0 (the tag's text after "cross" reads as 0).
    ASSERT_EQ (sent.size(), 16u + 305u);
    // Block 16 + 4 is the cross table after the two stereo uploads; its first word is the 6.
    EXPECT_EQ (sent[16 + 4][0], 6u);
}

// The stereo groups 11 and 12 have tags beginning with "lrfft1", yet none of their values reach
// point 1's file.
TEST_F (ParameterLoadCases, StereoSpectraNeverCountAsPointOne)
{
    const auto sent = blobWords (loadRaw (R"(<allValue>
        <maxNum maxNum="1"/>
        <fft10 fftValue="1"/><fft11 fftValue="1400"/><fft12 fftValue="5"/>
        <lrfft110 fftValue="11"/><lrfft111 fftValue="1400"/><lrfft112 fftValue="7"/>
        <lrfft120 fftValue="12"/><lrfft121 fftValue="1400"/><lrfft122 fftValue="9"/><lrfft12201 fftValue="3"/>
    </allValue>)"));

    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (1)), (std::vector<std::uint32_t> { 1, 1400, 5 }));
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (11)), (std::vector<std::uint32_t> { 11, 1400, 7 }));
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (12)), (std::vector<std::uint32_t> { 12, 1400, 9, 3 }));

    // Three uploads of 8 blocks: header, 1400 values from position 2, end word.
    ASSERT_EQ (sent.size(), 24u);
    for (std::size_t u = 0; u < 3; ++u)
    {
        // The upload order is point 1, then 11, then 12; each first value is the one at position
        // 2.
        const std::uint32_t number[] = { 1, 11, 12 };
        const std::uint32_t firstValue[] = { 5, 7, 9 };
        EXPECT_EQ (sent[8 * u], (std::vector<std::uint32_t> { 170, number[u], 1400 }));
        EXPECT_EQ (sent[8 * u + 1].size(), 256u);
        EXPECT_EQ (sent[8 * u + 1][0], firstValue[u]);
        EXPECT_EQ (sent[8 * u + 7], std::vector<std::uint32_t> { 187 });
    }
    // The one spectrum table starts afresh for every group: position 201 of 12
    // is there, nothing of 11 is left in 12's upload.
    EXPECT_EQ (sent[17][199], 3u);
    // Index 199 of the first value block is position 201, since values start at position 2.
    EXPECT_EQ (sent[9][199], 0u);
}

// The lmt file is written only when the lmtt7 element is met, with the table as it stands then.
TEST_F (ParameterLoadCases, LmtFileIsWrittenOnlyAtPositionSeven)
{
    const std::uint32_t before[] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    // Eight 9s, so an unwritten file shows.
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), before, 8));

    // Without lmtt7 the file stays as it was, and the words still go to the unit.
    const auto sent = blobWords (loadRaw (R"(<allValue><lmtt0 lmtPara="1"/><lmtt6 lmtPara="7"/></allValue>)"));
    EXPECT_EQ (fileWords (CacheFiles::path (CacheFiles::lmt)), std::vector<std::uint32_t> (before, before + 8));
    ASSERT_EQ (sent.size(), 16u + 305u);
    // Block 40 of the device data is the one-word block before the lmt table; the table is block
    // 41, with its 8 words by position.
    EXPECT_EQ (sent[16 + 40], std::vector<std::uint32_t> { 153 });
    EXPECT_EQ (sent[16 + 41], (std::vector<std::uint32_t> { 1, 0, 0, 0, 0, 0, 7, 0 }));

    // With it, the file gets the words met up to then; later ones only go to the unit.
    const auto sent2 = blobWords (loadRaw (R"(<allValue><lmtt2 lmtPara="-1"/><lmtt7 lmtPara="4"/><lmtt3 lmtPara="5"/></allValue>)"));
    // The second load's table starts from zeros, not from the first load's words; -1 is stored as
    // 0xFFFFFFFF, and lmtt3, met after lmtt7, is absent from the file.
    EXPECT_EQ (fileWords (CacheFiles::path (CacheFiles::lmt)), (std::vector<std::uint32_t> { 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 4 }));
    ASSERT_EQ (sent2.size(), 16u + 305u);
    // lmtt3's 5 is in the upload, which sends the table as it ends.
    EXPECT_EQ (sent2[16 + 41], (std::vector<std::uint32_t> { 0, 0, 0xFFFFFFFFu, 5, 0, 0, 0, 4 }));
}

// Device data words are read as signed decimal integers and stored as their 32-bit pattern.
TEST_F (ParameterLoadCases, WordsAreSignedDecimalIntegers)
{
    struct Case { const char* text; std::uint32_t word; };
    const Case cases[] = {
        { "1065353216", 0x3F800000u },    // 1.0f
        { "-1082130432", 0xBF800000u },   // -1.0f
        { "-2147483648", 0x80000000u },   // -0.0f
        { "2147483647", 0x7FFFFFFFu },
        { "-1", 0xFFFFFFFFu },
        { "4294967295", 0xFFFFFFFFu },    // a foreign unsigned form: the same bits
        { "12.7", 12u },
        { "", 0u },
    };

    // "4294967295" and "-1" give the same bits, "12.7" keeps 12, and an empty value gives 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto sent = blobWords (loadRaw (juce::String ("<allValue><reg5 regValue=\"") + c.text + "\"/></allValue>"));
        ASSERT_EQ (sent.size(), 16u + 305u);
        // Block 17 is the reg table after the two stereo uploads; reg5 is its word 5.
        EXPECT_EQ (sent[16 + 1][5], c.word);
    }
}

// maxNum is taken only within its accepted range: 9 is taken, while 12, -1 and an overflowing
// number are not. A refused later maxNum leaves an earlier accepted one in place, and an accepted
// later one replaces it.
TEST_F (ParameterLoadCases, ForeignPointCountsAreNotUsed)
{
    struct Case { const char* elements; const char* mn; int lastSpectrumFile; };
    const Case cases[] = {
        { R"(<maxNum maxNum="12"/>)",                       "MN 0", 0 },
        { R"(<maxNum maxNum="-1"/>)",                       "MN 0", 0 },
        { R"(<maxNum maxNum="99999999999"/>)",              "MN 0", 0 },
        { R"(<maxNum maxNum="9"/>)",                        "MN 9", 9 },
        { R"(<maxNum maxNum="3"/><maxNum maxNum="12"/>)",   "MN 3", 3 },
        { R"(<maxNum maxNum="3"/><maxNum maxNum="5"/>)",    "MN 5", 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elements);
        // Spectrum files from earlier cases are removed, so the existence checks reflect this load
        // only.
        for (int n = 1; n <= 12; ++n)
            juce::File (CacheFiles::spectrumPath (n)).deleteFile();

        const auto sent = describeAll (loadRaw (juce::String ("<allValue>") + c.elements + "</allValue>"));
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (sent.front(), c.mn);
        // MN, then eight blocks for each point and for each of the two stereo groups: a count of 3
        // gives 1 + 8 × 5 = 41.
        EXPECT_EQ (sent.size(), 1u + 8u * (std::size_t) (c.lastSpectrumFile + 2));

        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ (juce::File (CacheFiles::spectrumPath (n)).existsAsFile(), n <= c.lastSpectrumFile) << n;
    }
}

TEST_F (ParameterLoadCases, PositionsOutsideTheTablesAreNotStored)
{
    // None of these is a position of its table: no device data, no "SA".
    const auto sent = describeAll (loadRaw (R"(<allValue>
        <maxNum maxNum="1"/>
        <reg14 regValue="1"/><cross216 crossValue="1"/><cross-1 crossValue="1"/><amp8192 ampValue="1"/>
        <lmtt8 lmtPara="1"/><psdl32772 psdlValue="1"/><psdr99999999999 psdrValue="1"/><reg4294967296 regValue="1"/>
        <fft10 fftValue="1"/><fft18192 fftValue="5"/><fft1-2 fftValue="6"/><fft11 fftValue="1400"/>
    </allValue>)"));

    // Only MN, point 1's upload and the two stereo uploads: 1 + 3 × 8. reg4294967296 does not wrap
    // around to reg0.
    EXPECT_EQ (sent.size(), 1u + 3 * 8);
    EXPECT_NE (sent.back(), "SA");
    // fft18192 and fft1-2 are outside the spectrum, so point 1's file holds only fft10 and fft11.
    EXPECT_EQ (fileWords (CacheFiles::spectrumPath (1)), (std::vector<std::uint32_t> { 1, 1400 }));

    // The last positions of the tables are in.
    const auto sent2 = blobWords (loadRaw (R"(<allValue>
        <reg13 regValue="1"/><cross215 crossValue="2"/><amp8191 ampValue="3"/><lmtt7 lmtPara="4"/>
        <psdl32770 psdlValue="5"/><psdr32768 psdrValue="6"/>
    </allValue>)"));
    ASSERT_EQ (sent2.size(), 16u + 305u);
    // Skips the two stereo uploads.
    const auto& device = std::vector<std::vector<std::uint32_t>> (sent2.begin() + 16, sent2.end());
    // Each table's last position is its last word: reg13 in block 1, cross215 in block 4, amp8191
    // in block 38, lmtt7 in block 41.
    EXPECT_EQ (device[1].back(), 1u);
    EXPECT_EQ (device[4].back(), 2u);
    EXPECT_EQ (device[38].back(), 3u);
    EXPECT_EQ (device[41].back(), 4u);
    // psdl32770 is word 2 of psdl's last 3-word block; psdr32768 is word 0 of psdr's.
    EXPECT_EQ (device[172], (std::vector<std::uint32_t> { 0, 0, 5 }));
    EXPECT_EQ (device[303], (std::vector<std::uint32_t> { 6, 0, 0 }));
}

// A file refused at any point changes nothing: no panel call, no datagram, and the cache files
// stay as they were.
TEST_F (ParameterLoadCases, FilesThatCannotBeLoadedChangeNothing)
{
    const std::uint32_t spectrum[] = { 11, 2, 3, 4 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::spectrumPath (11), spectrum, 4));
    const auto dir = CacheFiles::getCacheDirectory();

    const std::uint32_t lmt[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), lmt, 8));

    // Refusals that the walk over the children meets only after elements
    // that would set panels, write "//lmt" and a spectrum and upload.
    const juce::String effects ("<micGain ml=\"100\"/><maxNum maxNum=\"1\"/><fft12 fftValue=\"9\"/><reg0 regValue=\"3\"/>"
                                "<lmtt7 lmtPara=\"9\"/><lrfft112 lrfftValue=\"9\"/>");
    // 70 levels of nested empty elements.
    juce::String deep;
    for (int i = 0; i < 70; ++i)
        deep = "<e>" + deep + "</e>";

    struct Case { const char* name; const char* text; const char* reason; };
    const juce::String lastChildTooDeep ("<allValue>" + effects + deep + "</allValue>");
    const juce::String rootAttributeTwice ("<allValue a=\"1\" a=\"2\">" + effects + "</allValue>");
    const juce::String lastChildBadReference ("<allValue>" + effects + "<textNote textNote=\"&bogus;\"/></allValue>");
    const juce::String lastChildInstruction ("<allValue>" + effects + "<x><?pi?></x></allValue>");
    // More than the panels take, after the same elements.
    const auto repeated = [] (const juce::String& unit, int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << unit.replace ("#", juce::String (i));
        return text;
    };
    // One point past the limit, each circle numbered.
    const juce::String tooManyPoints ("<allValue>" + effects + repeated ("<circle# x=\"300\" y=\"100\"/>", FileLimits::maxCurvePoints + 1) + "</allValue>");
    const juce::String noteTooLong ("<allValue>" + effects + "<textNote textNote=\"" + repeated (juce::String::fromUTF8 ("\xc3\xbc"), FileLimits::maxNoteCharacters + 1)
                                    + "\"/></allValue>");
    const juce::String clockTooLong ("<allValue>" + effects + "<sampleClock sampleClock=\"" + repeated ("4", FileLimits::maxSampleClockCharacters + 1)
                                     + "\"/></allValue>");
    // Cut at byte 107, inside the closing textNote's value, so the text ends within an attribute
    // value.
    const juce::String cutOff = ("<allValue>" + effects + "<textNote textNote=\"a note\"/></allValue>").substring (0, 107);

    // The reasons hold the limits: 129 points against 128, a 4001-character note against 4000, and
    // 33 clock characters against 32.
    const Case cases[] = {
        { "missing.parameter", nullptr, "The file doesn't exist" },
        { "points.parameter", tooManyPoints.toRawUTF8(), "The file holds 129 curve points; the curve editor takes at most 128" },
        { "note.parameter", noteTooLong.toRawUTF8(), "The file's measurement note has 4001 characters; a note holds at most 4000" },
        { "clock.parameter", clockTooLong.toRawUTF8(), "The file's sample clock text has 33 characters; it holds at most 32" },
        { "cut.parameter", cutOff.toRawUTF8(), "The file ends early (an unterminated attribute value, at byte " },
        { "broken.parameter", "<allValue><micGain ml=\"100\"></allValue>", "The file is not well-formed XML" },
        { "empty.parameter", "", "The file is not well-formed XML" },
        { "doctype.parameter", "<!DOCTYPE a [<!ENTITY e \"x\">]><allValue><micGain ml=\"100\"/></allValue>",
          "The file holds a document type declaration" },
        { "deep.parameter", lastChildTooDeep.toRawUTF8(), "The file's elements are nested too deeply" },
        { "twice.parameter", rootAttributeTwice.toRawUTF8(), "The file is not well-formed XML (an attribute given twice)" },
        { "reference.parameter", lastChildBadReference.toRawUTF8(), "The file is not well-formed XML (an unknown entity)" },
        { "instruction.parameter", lastChildInstruction.toRawUTF8(), "The file holds a processing instruction" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.getChildFile (c.name);
        // The missing case writes no file, so loadFile meets a path that doesn't exist.
        if (c.text != nullptr)
            ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (c.text)));

        target.calls.clear();
        const auto result = loadFile (file, target, command);

        ASSERT_TRUE (result.failed());
        // Only the start is matched, since the cut file's reason goes on with a byte position.
        EXPECT_THAT (result.getErrorMessage().toStdString(),
                     ::testing::StartsWith ("There was an error while trying to load the file: \n"
                                            + file.getFullPathName().toStdString() + "\n\n" + c.reason));
        // The checks after each refusal show the panels, the unit and the cache files untouched.
        EXPECT_TRUE (target.calls.empty());
        EXPECT_TRUE (unit.drain (20).empty());
        EXPECT_EQ (fileWords (CacheFiles::spectrumPath (11)), std::vector<std::uint32_t> (spectrum, spectrum + 4));
        EXPECT_EQ (fileWords (CacheFiles::path (CacheFiles::lmt)), std::vector<std::uint32_t> (lmt, lmt + 8));
        // Point 1's spectrum file, which a load with maxNum 1 would create, does not appear.
        EXPECT_FALSE (juce::File (CacheFiles::spectrumPath (1)).exists());
    }

    // The missing file's message is exactly the alert's.
    const auto missing = dir.getChildFile ("missing.parameter");
    // The full message: a fixed line, the path, a blank line and the reason.
    EXPECT_EQ (loadFile (missing, target, command).getErrorMessage(),
               "There was an error while trying to load the file: \n" + missing.getFullPathName() + "\n\nThe file doesn't exist");
    EXPECT_EQ (loadFailedTitle(), "Failed to open file...");
}

// A document at every limit loads: the most curve points, and the longest
// note and sample clock, counted in characters.
TEST_F (ParameterLoadCases, DocumentsAtTheLimitsLoad)
{
    // 128 points, a 4000-character note alternating two multi-byte characters, and a 32-character
    // clock, so the limits are shown to count characters rather than bytes.
    juce::String children, note, clock;
    for (int i = 0; i < FileLimits::maxCurvePoints; ++i)
        children << "<circle" << i << " x=\"" << (20 + i * 5) << "\" y=\"100\"/>";
    for (int i = 0; i < FileLimits::maxNoteCharacters; ++i)
        note << juce::String::fromUTF8 (i % 2 == 0 ? "\xc3\xbc" : "\xe2\x82\xac");
    for (int i = 0; i < FileLimits::maxSampleClockCharacters; ++i)
        clock << "4";

    const auto calls = ownCalls (children + "<textNote textNote=\"" + note + "\"/><sampleClock sampleClock=\"" + clock + "\"/>");
    // One call per point, plus the note and the clock; the points run x 20, 25, … up to 20 + 127 ×
    // 5 = 655.
    ASSERT_EQ (calls.size(), (size_t) FileLimits::maxCurvePoints + 2);
    EXPECT_EQ (calls.front(), "point 20,100");
    // The logged line holds UTF-8 bytes, so it is converted back before comparing with the note.
    EXPECT_EQ (juce::String::fromUTF8 (calls[calls.size() - 2].c_str()), "note " + note);
    EXPECT_EQ (calls.back(), ("sl " + clock).toStdString());
}

// The time a load takes grows with the file: ten times the file in far less
// than a hundred times the processor time (or than ten times what pugixml's
// parse of the same bytes grows by, should the larger tree outgrow the
// caches), for files that are refused for their number of points as well as
// for files that load.
TEST_F (ParameterLoadCases, LoadTimeGrowsLinearlyWithTheFile)
{
    struct Case { const char* name; const char* unit; int count; };
    const Case cases[] = {
        { "curve points", "<circle x=\"300\" y=\"100\"/>", 2000 },
        { "'&-' in a comment", "<!-- &-&-&-&-&-&-&-&-&-&- -->", 2000 },
        { "device data words", "<amp5 ampValue=\"-7\"/>", 2000 },
        { "upper-case hexadecimal references", "<textNote textNote=\"&#X41;&#X42;\"/>", 2000 },
    };

    const auto dir = CacheFiles::getCacheDirectory();
    for (const auto& c : cases)
    {
        // CPU seconds of the full load and of pugixml alone on the same text.
        struct Timing { double load, parse; };
        const auto timeOf = [&] (int count)
        {
            std::string text ("<allValue>");
            for (int i = 0; i < count; ++i)
                text += c.unit;
            text += "</allValue>";
            const auto file = dir.getChildFile ("timed.parameter");
            EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));

            Timing t;
            // Fastest of five runs each; drain (0) empties the capture so uploads don't pile up
            // between runs.
            t.load = fastestCpuSeconds ([&] { loadFile (file, target, command); unit.drain (0); }, 5);
            t.parse = fastestCpuSeconds ([&text]
            {
                // load_buffer_inplace writes into the buffer it parses, so each run parses a fresh
                // copy.
                std::string copy (text);
                pugi::xml_document document;
                document.load_buffer_inplace (copy.data(), copy.size(), pugi::parse_default | pugi::parse_fragment);
            }, 5);
            return t;
        };

        const auto small = timeOf (c.count), large = timeOf (10 * c.count);
        const auto parserGrowth = large.parse / small.parse;
        // The bound is three times the larger of 10 and pugixml's growth: a parse grown 8 times
        // allows 30 times the small load, and one grown 12 times allows 36.
        EXPECT_LT (large.load, 3 * std::max (10.0, parserGrowth) * small.load)
            << c.name << ": " << small.load * 1e3 << " ms, ten times the file " << large.load * 1e3 << " ms; pugixml's parse grew "
            << parserGrowth << " times";
    }
}

//==============================================================================
namespace
{
    // Everything a load did: the panel calls, what reached the unit (each
    // datagram described and byte for byte, the uploads' words with it), and
    // the cache files it wrote.
    struct LoadOutcome
    {
        // calls and sent are readable lines; datagrams keep the exact bytes.
        std::vector<std::string> calls, sent;
        std::vector<std::vector<std::uint8_t>> datagrams;
        // Keyed by file name, each file read as words.
        std::map<std::string, std::vector<std::uint32_t>> files;

        bool operator== (const LoadOutcome& o) const
        {
            // Two loads count as alike only if every part matches.
            return calls == o.calls && sent == o.sent && datagrams == o.datagrams && files == o.files;
        }
    };

    class LoadPaths : public ParameterLoad
    {
    protected:
        template <typename Load>
        LoadOutcome outcomeOf (Load&& doLoad)
        {
            // A fresh directory and an empty call list, so the outcome holds only what doLoad did.
            CacheFiles::getCacheDirectory().deleteRecursively();
            CacheFiles::ensureCacheDirectory();
            target.calls.clear();
            doLoad();

            LoadOutcome o;
            o.calls = target.calls;
            o.datagrams = unit.drain (20);
            o.sent = describeAll (o.datagrams);
            // Non-recursive: only files directly in the cache directory.
            for (const auto& f : CacheFiles::getCacheDirectory().findChildFiles (juce::File::findFiles, false, "*"))
                o.files[f.getFileName().toStdString()] = fileWords (f.getFullPathName());
            return o;
        }
    };
}

// Values written as character references load as the same values written
// plainly: pugixml decodes them before the load reads them, for tags at the
// edges of the load's rules too.
TEST_F (LoadPaths, ValuesWrittenAsReferencesLoadAlike)
{
    // Each document mixes tags just inside and just outside the load's rules, with values that are
    // valid, out of range or malformed.
    const char* const documents[] = {
        R"(<allValue><maxNum maxNum="3"/><fft10 fftValue="1"/><fft1 fftValue="9"/><fft110 fftValue="5"/><fft0123 fftValue="4"/>
           <fft3 fftValue="8"/><fft31402 fftValue="7"/><fft399999999999999999999 fftValue="6"/><fft1x fftValue="3"/>
           <lrfft11 fftValue="2"/><lrfft112 fftValue="-2"/><lrfft1 fftValue="1"/><lrfft13 fftValue="1"/><lrfft120 fftValue="12"/></allValue>)",
        R"(<allValue><reg5 regValue="5"/><xreg6 regValue="6"/><reg regValue="1"/><reg007 regValue=" 7"/><reg8 other="1" regValue="8"/>
           <cross215 crossValue="-1"/><amp8191 ampValue="4294967295"/><amptitude amptitude="2"/><ampl3 ampValue="3"/>
           <lmtt7 lmtPara="1"/><lmt1 lmt1="4"/><lmtt0 lmtPara="2"/><lmtt7 lmtPara="3"/>
           <psdl0 psdlValue="+9"/><psdr32771 psdrValue="-9"/><psdx1 psdlValue="1"/><psd psdlValue="1"/><psdl psdlValue="2"/></allValue>)",
        R"(<allValue><circle0 x="1" y="2"/><p1 p1y="3.9"/><micGain ml="12"/><reg1regValue regValue="1"/><fftcircle x="4" y="5"/>
           <crosscircle crossValue="6" x="7" y="8"/><fft2reg regValue="9" fftValue="10"/><maxNum maxNum="2"/><textNote textNote="a b"/>
           <sampleClock sampleClock="48k"/><m2mute m2mute="yes"/><level3 level3="-2.5"/></allValue>)",
        R"(<allValue><reg0 regValue="-"/><reg1 regValue=""/><reg2 regValue="12345678"/><reg3 regValue="-123456789"/>
           <reg4 regValue="12345678901"/><reg5 regValue="-1234567890123456"/><reg6 regValue="99999999999999999"/><reg7 regValue="-0"/>
           <reg8 regValue="007"/><reg9 regValue="1e3"/><reg10 regValue="4294967296"/><reg11 regValue="--1"/><reg12 regValue="9/"/>
           <maxNum maxNum="1"/><psdl7 psdlValue="2147483647"/></allValue>)",
    };

    // Every attribute value's characters as references, alternately decimal and hexadecimal.
    const auto asReferences = [] (const juce::String& text)
    {
        juce::String out;
        bool inValue = false;
        int n = 0;
        // A quote toggles inValue, so only characters between quotes are replaced; the quotes
        // themselves stay.
        for (auto c : text)
        {
            if (c == '"')
                inValue = ! inValue;
            if (inValue && c != '"')
                out << (++n % 2 == 0 ? "&#" + juce::String ((int) c) : "&#x" + juce::String::toHexString ((int) c)) << ";";
            else
                out << juce::String::charToString (c);
        }
        return out;
    };

    for (const auto* text : documents)
    {
        // Each load starts from an empty cache directory, so files from the plain load can't show
        // in the referenced one.
        const auto plain = outcomeOf ([&] { loadDocument (text, target, command); });
        const auto referenced = outcomeOf ([&] { loadDocument (asReferences (text), target, command); });

        EXPECT_TRUE (referenced == plain) << text;
        // More than one datagram, so the documents do upload and the match is not between two
        // empty outcomes.
        EXPECT_GT (plain.sent.size(), 1u) << text;
    }
}
