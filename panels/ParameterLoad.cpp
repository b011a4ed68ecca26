/*
 * Applies a parameter document to the panels, the cache files and the unit, but only after
 * ParameterDocument::read has accepted the whole of it. load reads the content first and calls
 * apply only on success. apply clears the curve and runs each step through applyStep in document
 * order. It then sends the point count, rewrites and uploads spectrum files 1..maxNum and then 11
 * and 12, and uploads the device tables if the document has them. Uploads are sequences of word
 * blocks produced by the visit functions through a BlockSink, which BlockSender turns into
 * Command::sendBlock calls. loadFile adds the file read and turns any failure into a message that
 * names the file.
 */
#include "panels/ParameterLoad.h"

#include "link/Command.h"
#include "link/Globals.h"
#include "model/CacheFiles.h"
#include "model/XmlFiles.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ParameterLoad
{

using ParameterDocument::Content;
using ParameterDocument::DeviceTables;
using ParameterDocument::Setting;

//==============================================================================
namespace
{
    // Words as the unit reads them, little-endian.
    void toBytes (const std::uint32_t* words, std::size_t count, std::uint8_t* bytes)
    {
       #if JUCE_LITTLE_ENDIAN
        // On a little-endian host the words already lie in memory in the unit's byte order, so one
        // copy of count * 4 bytes is enough.
        std::memcpy (bytes, words, count * 4);
       #else
        // Otherwise each word is converted on its own into the four bytes at offset 4 * i.
        for (std::size_t i = 0; i < count; ++i)
            CacheFiles::wordToBytes (words[i], bytes + 4 * i);
       #endif
    }

    // The block is resized to exactly count * 4 bytes before it is filled, so a reused block keeps
    // no tail from a longer earlier block; a 120-word chunk after a 256-word one leaves a 480-byte
    // block.
    void fillBytes (juce::MemoryBlock& block, const std::uint32_t* words, std::size_t count)
    {
        block.setSize (count * 4);
        toBytes (words, count, static_cast<std::uint8_t*> (block.getData()));
    }

    // The blocks of an upload in order, each given to `send` as its words.
    using BlockSink = std::function<void (const std::uint32_t* words, std::size_t count)>;

    // Sends table[from, to) in pieces of at most `chunk` words, with the last piece taking what is
    // left. For example, 2..1282 with chunk 256 gives five pieces of 256, and 1282..1402 with 120
    // gives one piece. When from >= to, nothing is sent.
    void sendChunks (const BlockSink& send, const std::vector<std::uint32_t>& table,
                     std::size_t from, std::size_t to, std::size_t chunk)
    {
        for (std::size_t start = from; start < to; start += chunk)
            send (table.data() + start, juce::jmin (chunk, to - start));
    }

    // The sink sees a count of 1, which BlockSender routes to its control-word buffer.
    void sendWord (const BlockSink& send, std::uint32_t word) { send (&word, 1); }

    // The header's 1400 is the number of table words that follow: indices 2..1401 as five 256-word
    // blocks plus one 120-word block (1280 + 120), closed by 187. The assertion covers index 1401,
    // the highest one read.
    void visitSpectrumUpload (int pointNumber, const std::vector<std::uint32_t>& table, const BlockSink& send)
    {
        jassert (table.size() >= 1402);
        const std::uint32_t header[] = { 170, (std::uint32_t) pointNumber, 1400 };
        send (header, 3);
        sendChunks (send, table, 2, 1282, 256);
        sendChunks (send, table, 1282, 1402, 120);
        sendWord (send, 187);
    }

    void visitDeviceDataUpload (const DeviceTables& t, const BlockSink& send)
    {
        // Each table goes out framed: its start word, its words in chunks, then the closing word
        // 85.
        const auto framed = [&] (std::uint32_t start, const std::vector<std::uint32_t>& table, std::size_t count, std::size_t chunk)
        {
            sendWord (send, start);
            sendChunks (send, table, 0, count, chunk);
            sendWord (send, 85);
        };

        framed (17, t.reg, 14, 14);
        framed (34, t.cross, 216, 216);
        // 8192 / 256 gives 32 data blocks for the amp table.
        framed (51, t.amp, 8192, 256);
        framed (153, t.lmt, 8, 8);
        // The psd tables hold 32772 words, but only the first 32771 are sent: 128 blocks of 256
        // and a last block of 3 (128 * 256 = 32768).
        framed (119, t.psdl, 32771, 256);
        framed (136, t.psdr, 32771, 256);
    }

    // Sends the blocks of the uploads through two buffers that are reused
    // from block to block (one for the single control words, one for the
    // data), instead of a buffer for each of the 305 blocks.
    class BlockSender
    {
    public:
        explicit BlockSender (Command& c) : command (c) {}

        // The returned function captures `this`, so the sender must outlive every call of it; in
        // apply the sender lives on the stack through all the uploads.
        BlockSink sink()
        {
            return [this] (const std::uint32_t* words, std::size_t count)
            {
                // A one-word block is taken to be a control word; every other count uses the data
                // buffer.
                auto& block = count == 1 ? controlWord : data;
                fillBytes (block, words, count);
                command.sendBlock (&block);
            };
        }

    private:
        Command& command;
        juce::MemoryBlock controlWord, data;
    };
    // The setting a step of the file sets on the panels, if it is one the unit holds.
    std::optional<UserSetting> unitSettingOf (const ParameterDocument::Step& s)
    {
        // Marks which user-visible control a step touches, so the load counts as the user's edit.
        // Steps with no such control give nullopt.
        switch (s.setting)
        {
            case Setting::curvePoint:
            case Setting::endPointLevel:
            case Setting::currentPos:
            case Setting::currentPosH:   return UserSetting { UserControl::curveShape };
            case Setting::cursor:        return UserSetting { UserControl::crossoverMarkers };
            case Setting::micGain:       return UserSetting { UserControl::micGain };
            case Setting::signal:        return UserSetting { UserControl::signalLevel };
            case Setting::m48v:          return UserSetting { UserControl::measureMode };
            case Setting::en48v:         return UserSetting { UserControl::phantomPower };
            case Setting::muteStatus:    return UserSetting { UserControl::mute };
            case Setting::bypassStatus:  return UserSetting { UserControl::bypass };
            case Setting::masterValue:   return UserSetting { UserControl::masterLevel };
            case Setting::anaAes:        return UserSetting { UserControl::inputSource };
            case Setting::clockSource:   return UserSetting { UserControl::clockSource };
            case Setting::stereoFormat:  return UserSetting { UserControl::stereoFormat };
            case Setting::with:          return UserSetting { UserControl::sub };
            case Setting::amptitude:     return UserSetting { UserControl::filterTap };
            case Setting::bandMute:      return UserSetting { UserControl::bandMute, s.which };
            case Setting::freq:          return UserSetting { UserControl::crossoverFrequency, s.which };
            // For example, a which of 3 gives 3 / 2 + 1 = 2, and 7 gives 4.
            case Setting::bandLevel:     return UserSetting { UserControl::bandLevel, s.which / 2 + 1 };
            // Compressor parameters are numbered from 1 in the steps and from 0 in the setting, so
            // a which of 1 gives 0.
            case Setting::lmt:           return UserSetting { UserControl::compressorParameter, s.which - 1 };
            case Setting::comid:         return UserSetting { UserControl::compressorBand };
            case Setting::lmtbypass:     return UserSetting { UserControl::compressorOnOff };
            case Setting::sampleClock:
            case Setting::textNote:
            case Setting::lmtFile:       return std::nullopt;
        }
        // Reached only for a value outside the cases listed above.
        return std::nullopt;
    }

    void applyStep (const ParameterDocument::Step& s, const Content& content, LoadTarget& t)
    {
        // The value is converted three ways up front, and each case takes the form its setter
        // needs; the int cast truncates toward zero, so 2.7 gives 2.
        const auto number = (float) s.value;
        const auto integer = (int) s.value;
        const bool flag = s.value != 0;

        // The user's load: what it sets is the user's, known before any
        // handler it sets off sends it.
        if (const auto setting = unitSettingOf (s))
            unitValues.noteFromUser (*setting);
        // Phantom power is also stored in the selected unit's own settings before its setter runs.
        if (s.setting == Setting::en48v)
            keepSelectedUnitOwnSettings ([flag] (UnitOwnSettings::Settings& own) { own.phantomPower = flag; });

        switch (s.setting)
        {
            case Setting::curvePoint:    t.addCurvePoint (integer, s.y); break;
            case Setting::endPointLevel: t.setEndPointLevel (s.which, integer); break;
            case Setting::currentPos:    t.setCurrentPos (number); break;
            case Setting::currentPosH:   t.setCurrentPosH (number); break;
            case Setting::cursor:        t.setCursor ((char) s.which, integer); break;
            case Setting::micGain:       t.setMlValue (number); break;
            case Setting::signal:        t.setNlValue (number); break;
            case Setting::m48v:          t.setM48v (flag); break;
            case Setting::en48v:         t.setEnable48vState (flag); break;
            case Setting::muteStatus:    t.setMuteStatus1 (flag); break;
            case Setting::bypassStatus:  t.setByPassStatus (flag); break;
            case Setting::masterValue:   t.setMasterSliderValue (number); break;
            case Setting::anaAes:        t.setAnalogComboValue (integer); break;
            case Setting::clockSource:   t.setComboCSValue (integer); break;
            // For text settings the step's value is an index into content.texts, not the text
            // itself.
            case Setting::sampleClock:   t.setLabelSL (content.texts[(std::size_t) s.value]); break;
            case Setting::stereoFormat:  t.setComboSFValue (integer); break;
            case Setting::with:          t.setComboSubValue (integer); break;
            case Setting::amptitude:     t.setComboFilterValue (integer); break;
            case Setting::bandMute:      t.setBandMute (s.which, flag); break;
            case Setting::freq:          t.setFreq (s.which, integer); break;
            case Setting::bandLevel:     t.setBandLevel (s.which, number); break;
            case Setting::textNote:      t.setTextNote (content.texts[(std::size_t) s.value]); break;
            case Setting::lmt:           t.setLmtValue (s.which, number); break;
            case Setting::comid:         t.setComboLmtValue (integer); break;
            case Setting::lmtbypass:     t.setLmtBypass (flag); break;

            // An lmtFile step does not call a panel setter; it writes the words at index `value`
            // of content.lmtFiles straight into the lmt cache file.
            case Setting::lmtFile:
            {
                const auto& words = content.lmtFiles[(std::size_t) s.value];
                CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), words.data(), words.size());
                break;
            }
        }
    }

    // Rewrites the spectrum cache file of one point from its words, in
    // document order, then uploads it. The file is replaced only once whole
    // (a full disk keeps the old one); nothing happens for a file that cannot
    // be created.
    bool loadSpectrum (const std::vector<ParameterDocument::SpectrumWord>& words, int number,
                       std::vector<std::uint32_t>& table, const BlockSink& send)
    {
        // The table is cleared so that positions the document does not give upload as 0 rather
        // than as the previous point's words.
        std::fill (table.begin(), table.end(), 0u);

        // File bytes follow document order, four per word, while the table is filled by each
        // word's position.
        std::vector<std::uint8_t> bytes (words.size() * 4);
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            table[words[i].position] = words[i].word;
            CacheFiles::wordToBytes (words[i].word, bytes.data() + 4 * i);
        }

        const auto written = CacheFiles::replaceFile (CacheFiles::spectrumPath (number), bytes.data(), bytes.size());
        // Only a file that could not be created stops the upload. Any other result still uploads,
        // but only `replaced` makes the caller report the group as rewritten.
        if (written == CacheFiles::WriteResult::notCreated)
            return false;

        visitSpectrumUpload (number, table, send);
        return written == CacheFiles::WriteResult::replaced;
    }

    // Applies a document's content: the panels and the curve in document
    // order, the spectrum files, then the uploads.
    void apply (const Content& content, LoadTarget& target, Command& command, juce::StringArray& groupsWritten)
    {
        // Clearing first makes curvePoint steps build a fresh curve instead of adding to the old
        // points.
        target.clearCurvePoints();

        for (const auto& step : content.steps)
        {
            applyStep (step, content, target);
            // "lmtt" is added once, however many lmtFile steps there are.
            if (step.setting == ParameterDocument::Setting::lmtFile)
                groupsWritten.addIfNotAlreadyThere ("lmtt");
        }

        // The point count goes to the unit before any spectrum upload.
        command.sendMNCommand (content.maxNum);
        target.setResponseNotPrepared();

        BlockSender sender (command);
        const auto send = sender.sink();

        // One table serves every spectrum because loadSpectrum clears it each time. spectra is
        // indexed by point number: 1..maxNum, then 11 and 12.
        std::vector<std::uint32_t> spectrumTable (ParameterDocument::spectrumTableSize);
        // A maxNum of 0 uploads none of the numbered points.
        for (int n = 1; n <= content.maxNum; ++n)
            if (loadSpectrum (content.spectra[(std::size_t) n], n, spectrumTable, send))
                groupsWritten.add ("fft" + juce::String (n));
        target.wakeResponseView (content.maxNum);

        for (int n : { 11, 12 })
            if (loadSpectrum (content.spectra[(std::size_t) n], n, spectrumTable, send))
                groupsWritten.add ("lrfft" + juce::String (n));
        target.wakeResponseView (12);
        target.repaintViews();

        // The device tables are uploaded only when the document carried device data, and the SA
        // command follows the last of their blocks.
        if (content.deviceData)
        {
            visitDeviceDataUpload (content.tables, send);
            command.sendSACommand();
        }
    }
}

// groupsWritten is replaced as a whole, and only when the read succeeded; on a refusal the
// caller's array is left as it was.
juce::Result load (XmlFiles::Document& document, LoadTarget& target, Command& command, juce::StringArray* groupsWritten)
{
    // The document's content is checked in the walk that reads it, and
    // nothing changes before that walk has ended, so that a broken file
    // leaves the curve, the panels and the cache files as they were.
    Content content;
    const auto read = ParameterDocument::read (document, content);
    if (read.wasOk())
    {
        juce::StringArray written;
        apply (content, target, command, written);
        if (groupsWritten != nullptr)
            *groupsWritten = written;
    }
    // The read's result is returned as is; what apply meets, such as a spectrum file that could
    // not be created, does not change it.
    return read;
}

juce::Result loadFile (const juce::File& file, LoadTarget& target, Command& command, juce::StringArray* groupsWritten)
{
    // Every failure, whether from reading or from loading, becomes a message naming the file.
    const auto failed = [&file] (const juce::String& reason)
    {
        return juce::Result::fail (ParameterDocument::loadFailedMessage (file, reason));
    };

    // The read is bounded by XmlFiles::maxDocumentBytes.
    const auto document = XmlFiles::readDocumentFile (file, XmlFiles::maxDocumentBytes);
    if (! document)
        return failed (document.error);

    // A refused document's reason is wrapped into the file's message.
    if (const auto loaded = load (*document.document, target, command, groupsWritten); loaded.failed())
        return failed (loaded.getErrorMessage());

    return juce::Result::ok();
}

}
