#include "panels/ParameterDocument.h"

#include "model/CacheFiles.h"
#include "link/Command.h"
#include "model/NumberText.h"
#include "model/XmlFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ParameterDocument
{

namespace
{
    using Elements = std::vector<std::unique_ptr<juce::XmlElement>>;

    enum class Action { load, save };

    juce::String describeFailure (Action action, const juce::File& file, const juce::String& reason)
    {
        const auto message = action == Action::load ? TRANS ("There was an error while trying to load the file: FLNM")
                                                    : TRANS ("There was an error while trying to save the file: FLNM");
        auto text = message.replace ("FLNM", "\n" + file.getFullPathName()) + "\n\n" + reason;

        if (action == Action::save)
            text << "\n\n" << TRANS ("The parameter file was not saved; a file of that name that existed before is unchanged.");

        return text;
    }

    template <typename Value>
    void add (Elements& out, const juce::String& tag, const juce::String& attribute, Value value)
    {
        auto e = std::make_unique<juce::XmlElement> (tag);
        e->setAttribute (attribute, value);
        out.push_back (std::move (e));
    }

    void addSame (Elements& out, const juce::String& tag, int value)           { add (out, tag, tag, value); }
    void addSame (Elements& out, const juce::String& tag, double value)        { add (out, tag, tag, value); }
    void addSame (Elements& out, const juce::String& tag, const juce::String& value) { add (out, tag, tag, value); }

    void report (const Progress& progress, double value)
    {
        if (progress)
            progress (value);
    }

    //==========================================================================
    // The device data groups in the file's order, read from the cache files.
    // Each group is handed over whole; beforeWord, when given, must be called
    // before word i is used (the power spectra report progress there).
    using BeforeWord = std::function<void (std::size_t)>;
    using GroupVisitor = std::function<void (const juce::String& prefix, const char* attribute,
                                             const std::vector<std::uint32_t>& words, const BeforeWord& beforeWord)>;

    void visitFixedGroup (const GroupVisitor& visit, const char* file, int count, const char* prefix, const char* attribute)
    {
        if (const auto words = CacheFiles::readWords (CacheFiles::path (file), count))
            visit (prefix, attribute, *words, {});
    }

    void visitSpectrum (const GroupVisitor& visit, int number, const char* prefix)
    {
        if (const auto words = CacheFiles::readAllWords (CacheFiles::spectrumPath (number)))
            visit (prefix + juce::String (number), "fftValue", *words, {});
    }

    void visitPowerSpectrum (const GroupVisitor& visit, const char* file, const char* prefix, const char* attribute,
                             const Progress& progress, double first, double second)
    {
        const auto path = CacheFiles::path (file);
        const auto words = CacheFiles::readAllWords (path);
        if (! words || words->empty())
            return;

        const auto size = (std::size_t) juce::File (path).getSize();
        visit (prefix, attribute, *words, [&] (std::size_t i)
        {
            if (i == size / 12) report (progress, first);
            if (i == size / 6)  report (progress, second);
        });
    }

    void visitDeviceData (int spectrumCount, const Progress& progress, const GroupVisitor& visit)
    {
        report (progress, 0.0);
        visitFixedGroup (visit, CacheFiles::reg, CacheFiles::regWords, "reg", "regValue");
        report (progress, 0.1);
        visitFixedGroup (visit, CacheFiles::cross, CacheFiles::crossWords, "cross", "crossValue");
        report (progress, 0.2);
        visitFixedGroup (visit, CacheFiles::amplitude, CacheFiles::amplitudeWords, "amp", "ampValue");
        visitFixedGroup (visit, CacheFiles::lmt, CacheFiles::lmtWords, "lmtt", "lmtPara");
        report (progress, 0.3);

        for (int k = 1; k <= juce::jmin (spectrumCount, maxPointCount); ++k)
            visitSpectrum (visit, k, "fft");
        for (int k : { 11, 12 })
            visitSpectrum (visit, k, "lrfft");
        report (progress, 0.4);

        visitPowerSpectrum (visit, CacheFiles::psdL, "psdl", "psdlValue", progress, 0.5, 0.6);
        report (progress, 0.7);
        visitPowerSpectrum (visit, CacheFiles::psdR, "psdr", "psdrValue", progress, 0.8, 0.9);
    }

    // The words as the framework's writer puts one-attribute elements one
    // level down: a line break, two spaces, <tag attribute="value"/>.
    void writeWordLines (juce::OutputStream& out, const char* newLine, const juce::String& prefix, const char* attribute,
                         const std::vector<std::uint32_t>& words, const BeforeWord& beforeWord)
    {
        std::string head (newLine);
        head += "  <";
        head += prefix.toStdString();
        std::string middle (" ");
        middle += attribute;
        middle += "=\"";

        std::string line;
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            if (beforeWord)
                beforeWord (i);

            line.assign (head);
            line += std::to_string (i);
            line += middle;
            line += std::to_string ((std::int32_t) words[i]);
            line += "\"/>";
            out.write (line.data(), line.size());
        }
    }

    // Room for the device data's lines, from the cache files' sizes: a
    // line of about forty characters for each word of four bytes. Reserved
    // at once, the text is not copied again and again as it grows.
    std::size_t expectedDeviceDataBytes (int spectrumCount)
    {
        juce::int64 fileBytes = 0;
        const auto add = [&fileBytes] (const juce::String& path) { fileBytes += juce::jmax<juce::int64> (0, juce::File (path).getSize()); };

        for (const auto* name : { CacheFiles::reg, CacheFiles::cross, CacheFiles::amplitude, CacheFiles::lmt, CacheFiles::psdL, CacheFiles::psdR })
            add (CacheFiles::path (name));
        for (int k = 1; k <= juce::jmin (spectrumCount, maxPointCount); ++k)
            add (CacheFiles::spectrumPath (k));
        for (int k : { 11, 12 })
            add (CacheFiles::spectrumPath (k));

        return (std::size_t) juce::jmin<juce::int64> (fileBytes * 10 + 4096, 256 * 1024 * 1024);
    }

    [[maybe_unused]] bool endsWith (const juce::MemoryOutputStream& text, const juce::String& suffix)
    {
        const auto n = suffix.getNumBytesAsUTF8();
        return text.getDataSize() >= n
            && std::memcmp (static_cast<const char*> (text.getData()) + text.getDataSize() - n, suffix.toRawUTF8(), n) == 0;
    }
}

Elements makePanelElements (const PanelSettings& s)
{
    Elements out;
    out.reserve (s.circles.size() + 48);

    for (std::size_t i = 0; i < s.circles.size(); ++i)
    {
        auto e = std::make_unique<juce::XmlElement> ("circle" + juce::String ((juce::int64) i));
        e->setAttribute ("x", s.circles[i].x);
        e->setAttribute ("y", s.circles[i].y);
        out.push_back (std::move (e));
    }

    auto p1 = std::make_unique<juce::XmlElement> ("p1");
    p1->setAttribute ("p1x", s.p1x);
    p1->setAttribute ("p1y", s.p1y);
    out.push_back (std::move (p1));

    auto p2 = std::make_unique<juce::XmlElement> ("p2");
    p2->setAttribute ("p2x", s.p2x);
    p2->setAttribute ("p2y", s.p2y);
    out.push_back (std::move (p2));

    addSame (out, "currentPos", s.currentPos);
    addSame (out, "currentPosH", s.currentPosH);
    add (out, "micGain", "ml", s.ml);
    add (out, "signal", "nl", s.nl);
    add (out, "m48v", "m48vValue", s.m48v ? 1 : 0);
    add (out, "en48v", "enable48v", s.en48v ? 1 : 0);
    add (out, "muteStatus", "mute", s.mute ? 1 : 0);
    add (out, "bypassStatus", "bypass", s.bypass ? 1 : 0);
    addSame (out, "masterValue", s.masterValue);
    addSame (out, "anaAes", s.anaAes);
    addSame (out, "clockSource", s.clockSource);
    addSame (out, "sampleClock", s.sampleClock);
    addSame (out, "stereoFormat", s.stereoFormat);
    addSame (out, "with", s.with);
    addSame (out, "amptitude", s.amptitude);
    addSame (out, "red", s.red);
    addSame (out, "green", s.green);
    addSame (out, "blue", s.blue);

    for (int i = 0; i < 4; ++i)
        addSame (out, "m" + juce::String (i + 1) + "mute", s.bandMutes[(size_t) i] ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        addSame (out, "freq" + juce::String (i + 1), s.freqs[(size_t) i]);
    for (int i = 0; i < 4; ++i)
        addSame (out, "level" + juce::String (2 * i + 1), s.levels[(size_t) i]);

    addSame (out, "maxNum", s.maxNum);
    addSame (out, "textNote", s.textNote);
    for (int i = 0; i < 6; ++i)
        addSame (out, "lmt" + juce::String (i + 1), s.lmt[(size_t) i]);
    addSame (out, "comid", s.comid);
    addSame (out, "lmtbypass", s.lmtbypass ? 1 : 0);
    return out;
}

void appendChildren (juce::XmlElement& root, Elements elements)
{
    // Only prepending is constant-time, so the existing children are taken
    // out (the first child is found at once) and everything is prepended
    // from the back.
    Elements all;
    while (auto* first = root.getFirstChildElement())
    {
        root.removeChildElement (first, false);
        all.emplace_back (first);
    }

    all.reserve (all.size() + elements.size());
    for (auto& e : elements)
        all.push_back (std::move (e));

    for (auto it = all.rbegin(); it != all.rend(); ++it)
        root.prependChildElement (it->release());
}

Elements makeDeviceDataElements (int spectrumCount, const Progress& progress)
{
    Elements out;
    visitDeviceData (spectrumCount, progress, [&out] (const juce::String& prefix, const char* attribute,
                                                      const std::vector<std::uint32_t>& words, const BeforeWord& beforeWord)
    {
        const juce::Identifier attr (attribute);
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            if (beforeWord)
                beforeWord (i);
            auto e = std::make_unique<juce::XmlElement> (prefix + juce::String ((juce::int64) i));
            e->setAttribute (attr, (int) (std::int32_t) words[i]);
            out.push_back (std::move (e));
        }
    });
    return out;
}

void writeDocument (juce::OutputStream& out, const juce::XmlElement& root, int spectrumCount, const Progress& progress)
{
    const auto format = XmlFiles::documentFormat();
    const char* const newLine = format.newLineChars != nullptr ? format.newLineChars : "\r\n";

    juce::MemoryOutputStream body;
    body.preallocate (expectedDeviceDataBytes (spectrumCount));
    visitDeviceData (spectrumCount, progress, [&] (const juce::String& prefix, const char* attribute,
                                                   const std::vector<std::uint32_t>& words, const BeforeWord& beforeWord)
    {
        writeWordLines (body, newLine, prefix, attribute, words, beforeWord);
    });

    juce::MemoryOutputStream head;
    root.writeTo (head, format);

    // The panel elements are written by the framework; the device data goes
    // in front of the closing tag (or opens the element the framework wrote
    // as empty), exactly as the framework would have written it.
    const auto& tag = root.getTagName();
    const auto closing = juce::String (newLine) + "</" + tag + ">" + newLine;
    const auto empty = "<" + tag + "/>" + newLine;

    if (body.getDataSize() == 0)
    {
        out.write (head.getData(), head.getDataSize());
        return;
    }

    const bool hasChildren = root.getFirstChildElement() != nullptr;
    const auto& cut = hasChildren ? closing : empty;
    jassert (endsWith (head, cut));

    out.write (head.getData(), head.getDataSize() - cut.getNumBytesAsUTF8());
    if (! hasChildren)
        out << "<" << tag << ">";
    out.write (body.getData(), body.getDataSize());
    out << closing;
}

juce::Result finishSave (juce::XmlElement& root, const juce::File& target, int spectrumCount, const Progress& progress)
{
    juce::MemoryOutputStream text;
    text.preallocate (expectedDeviceDataBytes (spectrumCount) + 64 * 1024);
    writeDocument (text, root, spectrumCount, progress);
    root.deleteAllChildElements();

    const auto result = XmlFiles::writeBytesSafely (text.getData(), text.getDataSize(), target);
    if (result.failed())
        return juce::Result::fail (describeFailure (Action::save, target, result.getErrorMessage()));

    return result;
}

juce::String loadFailedTitle() { return TRANS ("Failed to open file..."); }
juce::String saveFailedTitle() { return TRANS ("Failed to save file..."); }

//==============================================================================
namespace
{
    // Words as the unit reads them, little-endian.
    void toBytes (const std::uint32_t* words, std::size_t count, std::uint8_t* bytes)
    {
       #if JUCE_LITTLE_ENDIAN
        std::memcpy (bytes, words, count * 4);
       #else
        for (std::size_t i = 0; i < count; ++i)
            CacheFiles::wordToBytes (words[i], bytes + 4 * i);
       #endif
    }

    void fillBytes (juce::MemoryBlock& block, const std::uint32_t* words, std::size_t count)
    {
        block.setSize (count * 4);
        toBytes (words, count, static_cast<std::uint8_t*> (block.getData()));
    }

    juce::MemoryBlock wordsBlock (const std::uint32_t* words, std::size_t count)
    {
        juce::MemoryBlock block;
        fillBytes (block, words, count);
        return block;
    }

    // The blocks of an upload in order, each given to `send` as its words.
    using BlockSink = std::function<void (const std::uint32_t* words, std::size_t count)>;

    void sendChunks (const BlockSink& send, const std::vector<std::uint32_t>& table,
                     std::size_t from, std::size_t to, std::size_t chunk)
    {
        for (std::size_t start = from; start < to; start += chunk)
            send (table.data() + start, juce::jmin (chunk, to - start));
    }

    void sendWord (const BlockSink& send, std::uint32_t word) { send (&word, 1); }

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
        const auto framed = [&] (std::uint32_t start, const std::vector<std::uint32_t>& table, std::size_t count, std::size_t chunk)
        {
            sendWord (send, start);
            sendChunks (send, table, 0, count, chunk);
            sendWord (send, 85);
        };

        framed (17, t.reg, 14, 14);
        framed (34, t.cross, 216, 216);
        framed (51, t.amp, 8192, 256);
        framed (153, t.lmt, 8, 8);
        framed (119, t.psdl, 32771, 256);
        framed (136, t.psdr, 32771, 256);
    }

    std::vector<juce::MemoryBlock> collectBlocks (const std::function<void (const BlockSink&)>& visit)
    {
        std::vector<juce::MemoryBlock> out;
        visit ([&out] (const std::uint32_t* words, std::size_t count) { out.push_back (wordsBlock (words, count)); });
        return out;
    }

    // Sends the blocks of the uploads through two buffers that are reused
    // from block to block (one for the single control words, one for the
    // data), instead of a buffer for each of the 305 blocks.
    class BlockSender
    {
    public:
        explicit BlockSender (Command& c) : command (c) {}

        BlockSink sink()
        {
            return [this] (const std::uint32_t* words, std::size_t count)
            {
                auto& block = count == 1 ? controlWord : data;
                fillBytes (block, words, count);
                command.sendBlock (&block);
            };
        }

    private:
        Command& command;
        juce::MemoryBlock controlWord, data;
    };

    //==========================================================================
    // Attribute readers, over an attribute's UTF-8 text (empty when the
    // attribute is missing). A document from elsewhere may hold any text, so
    // numbers are range-checked before they become ints or floats.
    juce::String::CharPointerType charsOf (const char* text) noexcept { return juce::String::CharPointerType (text); }

    // An attribute's value, and whether it lies in a document's own copy
    // of its text, whose spare bytes behind it let its digits be read eight
    // at a time.
    struct ValueText
    {
        const char* text = "";
        bool padded = false;
    };

    // The text is read as a wide integer and its low 32 bits kept:
    // "-2147483648" gives 0x80000000, and a foreign "4294967295" the same
    // word as "-1".
    std::uint32_t wordOf (ValueText value)
    {
        const auto* const text = value.text;
        const bool padded = value.padded;

        // A document of ours writes a word as an optional minus and at most
        // ten digits: read here at once, with the same result as NumberText's
        // (no overflow is possible). Anything else is NumberText's.
        static_assert (XmlFiles::Document::spareBytes >= 1 + NumberText::leadingDigitsReadBytes);

        const bool negative = *text == '-';
        const auto* const digits = negative ? text + 1 : text;
        juce::uint64 magnitude = 0;
        int count = 0;

        if (padded)
        {
            const auto leading = NumberText::readLeadingDigits (digits);
            magnitude = leading.value;
            count = leading.count;
        }
        else
        {
            for (unsigned digit; count <= 10 && (digit = (unsigned char) digits[count] - (unsigned) '0') <= 9; ++count)
                magnitude = magnitude * 10u + digit;
        }

        if (count == 0 || count > 10 || digits[count] != 0)
            return (std::uint32_t) (juce::uint64) NumberText::toInt64 (text);

        return (std::uint32_t) (negative ? 0u - magnitude : magnitude);
    }

    int intOf (const char* text)
    {
        const auto v = NumberText::toInt64 (text);
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
    }

    // As the framework reads a bool attribute: true when the first character
    // after white space is one of "1tyTY".
    bool boolOf (const char* text)
    {
        const auto first = *charsOf (text).findEndOfWhitespace();
        return first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
    }

    // Positions and slider values: finite and within a sane range.
    double numberOf (const char* text)
    {
        const auto v = NumberText::toDouble (charsOf (text));
        return std::isfinite (v) ? juce::jlimit (-1.0e6, 1.0e6, v) : 0.0;
    }

    // Pixel positions and knob positions, which pass through float.
    int smallIntOf (const char* text)
    {
        return juce::jlimit (-1000000, 1000000, intOf (text));
    }

    // The number that follows the first `skip` characters of the tag.
    juce::int64 positionIn (const char* tag, int skip)
    {
        auto p = charsOf (tag);
        for (int i = 0; i < skip && ! p.isEmpty(); ++i)
            ++p;
        return NumberText::toInt64 (p.getAddress());
    }

    bool storeAt (std::vector<std::uint32_t>& table, juce::int64 position, std::uint32_t word)
    {
        if (position < 0 || position >= (juce::int64) table.size())
            return false;
        table[(std::size_t) position] = word;
        return true;
    }

    //==========================================================================
    // The tags a load knows by name. A document holds tens of thousands of
    // elements, so each tag is looked up once instead of compared with each name.
    enum class Known
    {
        red, green, blue, p1, p2, currentPos, currentPosH,
        micGain, signal, m48v, en48v, muteStatus, bypassStatus, masterValue, anaAes,
        clockSource, sampleClock, stereoFormat, with, amptitude,
        m1mute, m2mute, m3mute, m4mute, freq1, freq2, freq3, level1, level3, level5, level7,
        textNote, maxNum, lmt1, lmt2, lmt3, lmt4, lmt5, lmt6, comid, lmtbypass
    };

    std::optional<Known> knownTag (std::string_view tag)
    {
        // The device data and spectrum tags, nearly all of a document's, are
        // told apart before any lookup ("amptitude" is a known tag).
        const auto startsWith = [tag] (std::string_view prefix) { return tag.compare (0, prefix.size(), prefix) == 0; };
        if (startsWith ("psd") || startsWith ("fft") || startsWith ("lrf")
             || (startsWith ("amp") && tag.size() > 3 && tag[3] >= '0' && tag[3] <= '9'))
            return std::nullopt;

        static const std::unordered_map<std::string_view, Known> names {
            { "red", Known::red }, { "green", Known::green }, { "blue", Known::blue },
            { "p1", Known::p1 }, { "p2", Known::p2 }, { "currentPos", Known::currentPos }, { "currentPosH", Known::currentPosH },
            { "micGain", Known::micGain }, { "signal", Known::signal }, { "m48v", Known::m48v }, { "en48v", Known::en48v },
            { "muteStatus", Known::muteStatus }, { "bypassStatus", Known::bypassStatus }, { "masterValue", Known::masterValue },
            { "anaAes", Known::anaAes }, { "clockSource", Known::clockSource }, { "sampleClock", Known::sampleClock },
            { "stereoFormat", Known::stereoFormat }, { "with", Known::with }, { "amptitude", Known::amptitude },
            { "m1mute", Known::m1mute }, { "m2mute", Known::m2mute }, { "m3mute", Known::m3mute }, { "m4mute", Known::m4mute },
            { "freq1", Known::freq1 }, { "freq2", Known::freq2 }, { "freq3", Known::freq3 },
            { "level1", Known::level1 }, { "level3", Known::level3 }, { "level5", Known::level5 }, { "level7", Known::level7 },
            { "textNote", Known::textNote }, { "maxNum", Known::maxNum },
            { "lmt1", Known::lmt1 }, { "lmt2", Known::lmt2 }, { "lmt3", Known::lmt3 },
            { "lmt4", Known::lmt4 }, { "lmt5", Known::lmt5 }, { "lmt6", Known::lmt6 },
            { "comid", Known::comid }, { "lmtbypass", Known::lmtbypass },
        };

        const auto found = names.find (tag);
        if (found == names.end())
            return std::nullopt;
        return found->second;
    }

    struct DeviceDataRow
    {
        const char* contains;
        XmlFiles::ShortName attribute;
        int skip;
        std::vector<std::uint32_t> DeviceTables::* table;
    };

    constexpr XmlFiles::ShortName fftValue { "fftValue" };

    const DeviceDataRow deviceDataRows[] = {
        { "reg",   XmlFiles::ShortName ("regValue"),   3, &DeviceTables::reg },
        { "cross", XmlFiles::ShortName ("crossValue"), 5, &DeviceTables::cross },
        { "amp",   XmlFiles::ShortName ("ampValue"),   3, &DeviceTables::amp },
        { "lmtt",  XmlFiles::ShortName ("lmtPara"),    4, &DeviceTables::lmt },
        { "psdl",  XmlFiles::ShortName ("psdlValue"),  4, &DeviceTables::psdl },
        { "psdr",  XmlFiles::ShortName ("psdrValue"),  4, &DeviceTables::psdr },
    };

    //==========================================================================
    // The document element's children as the load reads them: each child's
    // tag and its attributes' texts, for the framework's tree and for a
    // document as pugixml read it.
    class TreeChildren
    {
    public:
        using Child = const juce::XmlElement*;

        explicit TreeChildren (const juce::XmlElement& r) : root (r) {}

        // Visits every child element; the refusal that stopped the walk, or
        // empty text (a tree of the framework's is never refused).
        template <typename Visit>
        juce::String forEach (Visit&& visit) const
        {
            for (auto* e : root.getChildIterator())
                visit (e);
            return {};
        }

        static std::string_view tagView (Child c) { return { c->getTagName().toRawUTF8(), c->getTagName().getNumBytesAsUTF8() }; }
        static const char* tag (Child c)          { return c->getTagName().toRawUTF8(); }

        static const char* attribute (Child c, const char* name) { return c->getStringAttribute (name).toRawUTF8(); }

        // The attribute that, in a document of ours, an element of this
        // kind carries first.
        static ValueText firstAttribute (Child c, const XmlFiles::ShortName& name) { return { attribute (c, name.text()) }; }

        static bool padded (Child) { return false; }

    private:
        const juce::XmlElement& root;
    };

    bool sameText (const char* a, const char* b) noexcept
    {
        for (; *a == *b; ++a, ++b)
            if (*a == 0)
                return true;
        return false;
    }

    class DocumentChildren
    {
    public:
        // An element with its tag and its first attribute's name and value,
        // each asked of the library once, and whether all three lie in the
        // document's own copy of its text.
        struct Child
        {
            pugi::xml_node element;
            const char* name = "";
            const char* firstName = "";
            const char* firstValue = "";
            bool inText = false;
        };

        explicit DocumentChildren (XmlFiles::Document& d) : document (d) {}

        // A document not yet checked whole is checked child by child in the
        // same walk (XmlFiles::ChildWalk).
        template <typename Visit>
        juce::String forEach (Visit&& visit) const
        {
            XmlFiles::ChildWalk walk (document);
            while (walk.next())
            {
                const auto first = walk.firstAttribute();
                Child c { walk.child(), walk.child().name(), first.name(), first.value() };
                c.inText = document.isInText (c.name) && document.isInText (c.firstName) && document.isInText (c.firstValue);
                visit (c);
            }
            return walk.error();
        }

        static std::string_view tagView (const Child& c) { return c.name; }
        static const char* tag (const Child& c)          { return c.name; }

        static const char* attribute (const Child& c, const char* name) { return c.element.attribute (name).value(); }

        static ValueText firstAttribute (const Child& c, const XmlFiles::ShortName& name)
        {
            const bool same = c.inText ? name.isAt (c.firstName) : sameText (c.firstName, name.text());
            return same ? ValueText { c.firstValue, c.inText } : ValueText { attribute (c, name.text()) };
        }

        static bool padded (const Child& c) { return c.inText; }

    private:
        XmlFiles::Document& document;
    };

    bool contains (std::string_view tag, const char* part) { return tag.find (part) != std::string_view::npos; }

    bool startsWith (const char* text, const char* prefix) noexcept
    {
        for (; *prefix != 0; ++text, ++prefix)
            if (*text != *prefix)
                return false;
        return true;
    }

    // The value of the decimal digits that make up all of the text
    // (saturating), or -1 when it is empty or holds anything else. A padded
    // text (see wordOf) of fewer than sixteen digits is read eight at a time.
    juce::int64 digitsValue (const char* text, bool padded) noexcept
    {
        if (padded)
        {
            const auto leading = NumberText::readLeadingDigits (text);
            if (leading.count < 16)
                return leading.count == 0 || text[leading.count] != 0 ? -1 : (juce::int64) leading.value;
        }

        constexpr auto largest = (juce::uint64) std::numeric_limits<juce::int64>::max();
        const auto* p = text;
        juce::uint64 value = 0;

        for (unsigned digit; (digit = (unsigned char) *p - (unsigned) '0') <= 9; ++p)
            value = value > largest / 10u ? largest : value * 10u + digit;

        if (p == text || *p != 0)
            return -1;

        return (juce::int64) juce::jmin (value, largest);
    }

    // Nearly every element of a document is one word of device data or of a
    // spectrum: a name and a number ("amp17", "fft3120"). Such a tag meets
    // no other rule of the load (no known name, no "circle", no other device
    // data name), so it is told apart at once, with its position.
    struct NumberedTag
    {
        enum Kind { other, device, spectrum, ignored };

        Kind kind = other;
        int index = 0;                 // the device data row, or the point number of a spectrum
        juce::int64 position = 0;
    };

    NumberedTag classifyTag (const char* tag, bool padded) noexcept
    {
        const auto device = [tag, padded] (const char* name, std::size_t length, int row)
        {
            if (! (padded ? std::memcmp (tag, name, length) == 0 : startsWith (tag, name)))
                return NumberedTag {};
            const auto position = digitsValue (tag + length, padded);
            return position < 0 ? NumberedTag {} : NumberedTag { NumberedTag::device, row, position };
        };

        // "fft" + point + position, "lrfft" + 11 or 12 + position; an empty
        // position is position 0.
        const auto spectrum = [tag, padded] (std::size_t nameLength, int point, std::size_t prefixLength)
        {
            if (digitsValue (tag + nameLength, padded) < 0)
                return NumberedTag {};
            if (point == 0)
                return NumberedTag { NumberedTag::ignored, 0, 0 };
            return NumberedTag { NumberedTag::spectrum, point, juce::jmax<juce::int64> (0, digitsValue (tag + prefixLength, padded)) };
        };

        switch (tag[0])
        {
            case 'r': return device ("reg", 3, 0);
            case 'c': return device ("cross", 5, 1);
            case 'a': return device ("amp", 3, 2);
            case 'p': return tag[1] == 's' && tag[2] == 'd' ? (tag[3] == 'l' ? device ("psdl", 4, 4) : device ("psdr", 4, 5)) : NumberedTag {};

            case 'l':
                if (tag[1] == 'm')
                    return device ("lmtt", 4, 3);
                if (! startsWith (tag, "lrfft"))
                    return {};
                return spectrum (5, startsWith (tag + 5, "11") ? 11 : startsWith (tag + 5, "12") ? 12 : 0, 7);

            case 'f':
                if (! startsWith (tag, "fft"))
                    return {};
                return spectrum (3, tag[3] >= '1' && tag[3] <= '9' ? tag[3] - '0' : 0, 4);

            default:
                return {};
        }
    }

    // The words of each spectrum in document order, each with its position:
    // from the elements whose tags start with "fft1".."fft9", "lrfft11" and
    // "lrfft12" (at most one of them). Words for positions outside the
    // spectrum table are left out: they go neither to the file nor to the unit.
    struct SpectrumWords
    {
        static constexpr std::size_t tableSize = 8192;

        struct Word
        {
            std::uint32_t position;
            std::uint32_t word;
        };

        std::vector<Word> points[maxPointCount + 1];
        std::vector<Word> lr11, lr12;

        std::vector<Word>& of (int number)
        {
            return number == 11 ? lr11 : number == 12 ? lr12 : points[number];
        }

        void add (int number, juce::int64 position, std::uint32_t word)
        {
            if (position < 0 || position >= (juce::int64) tableSize)
                return;

            auto& words = of (number);
            if (words.capacity() == 0)
                words.reserve ((std::size_t) CacheFiles::spectrumValues + 2);
            words.push_back ({ (std::uint32_t) position, word });
        }

        template <typename Children>
        void add (const Children& children, typename Children::Child c, std::string_view tag)
        {
            const auto take = [&] (int number, int prefixLength)
            {
                add (number, positionIn (children.tag (c), prefixLength), wordOf (children.firstAttribute (c, fftValue)));
            };

            if (tag.size() >= 4 && tag.compare (0, 3, "fft") == 0 && tag[3] >= '1' && tag[3] <= '9')
                take (tag[3] - '0', 4);
            else if (tag.compare (0, 7, "lrfft11") == 0)
                take (11, 7);
            else if (tag.compare (0, 7, "lrfft12") == 0)
                take (12, 7);
        }
    };

    //==========================================================================
    // What a load takes from the document before it changes anything, so that
    // a document refused anywhere changes nothing: the words for the tables
    // and the spectra, and, in document order, the steps that change the
    // curve, the panels or "//lmt".
    template <typename Child>
    struct Collected
    {
        struct Step
        {
            Child element {};                 // its curve and panel values
            std::optional<Known> known;
            bool writesLmt = false;           // else: "//lmt" gets these words
            std::array<std::uint32_t, CacheFiles::lmtWords> lmt {};
        };

        std::vector<Step> steps;
        DeviceTables tables;
        bool deviceData = false;
        SpectrumWords spectra;
    };

    template <typename Children, typename Child>
    void storeDeviceWord (const Children& children, Child c, const DeviceDataRow& row,
                          juce::int64 position, Collected<Child>& collected)
    {
        auto& table = collected.tables.*(row.table);
        if (storeAt (table, position, wordOf (children.firstAttribute (c, row.attribute))))
        {
            collected.deviceData = true;

            if (row.table == &DeviceTables::lmt && position == 7)
            {
                typename Collected<Child>::Step step;
                step.writesLmt = true;
                std::copy (table.begin(), table.end(), step.lmt.begin());
                collected.steps.push_back (step);
            }
        }
    }

    template <typename Children, typename Child>
    void storeDeviceData (const Children& children, Child c, Collected<Child>& collected)
    {
        const auto view = children.tagView (c);

        for (const auto& row : deviceDataRows)
        {
            if (contains (view, row.contains))
            {
                storeDeviceWord (children, c, row, positionIn (children.tag (c), row.skip), collected);
                return;
            }
        }
    }

    // One element, as the collecting walk meets it.
    template <typename Children, typename Child>
    void collect (const Children& children, Child c, Collected<Child>& collected)
    {
        const auto* const tagText = children.tag (c);
        const auto numbered = classifyTag (tagText, children.padded (c));

        switch (numbered.kind)
        {
            case NumberedTag::device:
                storeDeviceWord (children, c, deviceDataRows[numbered.index], numbered.position, collected);
                return;

            case NumberedTag::spectrum:
                collected.spectra.add (numbered.index, numbered.position, wordOf (children.firstAttribute (c, fftValue)));
                return;

            case NumberedTag::ignored:
                return;

            case NumberedTag::other:
                break;
        }

        // The curve and the panel values first, then any device data word
        // (and the "//lmt" it may complete), as the rows are tested.
        const auto tag = children.tagView (c);
        const auto known = knownTag (tag);
        typename Collected<Child>::Step step;
        step.element = c;
        step.known = known;
        collected.steps.push_back (step);

        if (! known.has_value())
            storeDeviceData (children, c, collected);

        collected.spectra.add (children, c, tag);
    }

    // One element's panel value: the first row that matches.
    template <typename Children>
    void applyPanelValue (const Children& children, typename Children::Child c, std::optional<Known> known, LoadTarget& t,
                          int& maxNum)
    {
        if (! known.has_value())
            return;

        const auto* const tag = children.tag (c);
        const auto same = [&] { return children.attribute (c, tag); };
        const auto text = [&] { return juce::String (charsOf (same())); };

        switch (*known)
        {
            case Known::micGain:      t.setMlValue ((float) intOf (children.attribute (c, "ml"))); break;
            case Known::signal:       t.setNlValue ((float) intOf (children.attribute (c, "nl"))); break;
            case Known::m48v:         t.setM48v (boolOf (children.attribute (c, "m48vValue"))); break;
            case Known::en48v:        t.setEnable48vState (boolOf (children.attribute (c, "enable48v"))); break;
            case Known::muteStatus:   t.setMuteStatus1 (boolOf (children.attribute (c, "mute"))); break;
            case Known::bypassStatus: t.setByPassStatus (boolOf (children.attribute (c, "bypass"))); break;
            case Known::masterValue:  t.setMasterSliderValue ((float) intOf (same())); break;
            case Known::anaAes:       t.setAnalogComboValue (intOf (same())); break;
            case Known::clockSource:  t.setComboCSValue (intOf (same())); break;
            case Known::sampleClock:  t.setLabelSL (text()); break;
            case Known::stereoFormat: t.setComboSFValue (intOf (same())); break;
            case Known::with:         t.setComboSubValue (intOf (same())); break;
            case Known::amptitude:    t.setComboFilterValue (intOf (same())); break;

            case Known::m1mute:       t.setBandMute (1, boolOf (same())); break;
            case Known::m2mute:       t.setBandMute (2, boolOf (same())); break;
            case Known::m3mute:       t.setBandMute (3, boolOf (same())); break;
            case Known::m4mute:       t.setBandMute (4, boolOf (same())); break;
            case Known::freq1:        t.setFreq (1, intOf (same())); break;
            case Known::freq2:        t.setFreq (2, intOf (same())); break;
            case Known::freq3:        t.setFreq (3, intOf (same())); break;
            case Known::level1:       t.setBandLevel (1, (float) numberOf (same())); break;
            case Known::level3:       t.setBandLevel (3, (float) numberOf (same())); break;
            case Known::level5:       t.setBandLevel (5, (float) numberOf (same())); break;
            case Known::level7:       t.setBandLevel (7, (float) numberOf (same())); break;

            case Known::textNote:     t.setTextNote (text()); break;

            case Known::maxNum:
            {
                // Point numbers above 9 cannot be told apart in the spectrum
                // tags; a foreign document's value outside 0..9 is not used.
                const auto n = intOf (same());
                if (n >= 0 && n <= maxPointCount)
                    maxNum = n;
                break;
            }

            case Known::lmt1:         t.setLmtValue (1, (float) smallIntOf (same())); break;
            case Known::lmt2:         t.setLmtValue (2, (float) smallIntOf (same())); break;
            case Known::lmt3:         t.setLmtValue (3, (float) smallIntOf (same())); break;
            case Known::lmt4:         t.setLmtValue (4, (float) smallIntOf (same())); break;
            case Known::lmt5:         t.setLmtValue (5, (float) smallIntOf (same())); break;
            case Known::lmt6:         t.setLmtValue (6, (float) smallIntOf (same())); break;
            case Known::comid:        t.setComboLmtValue (intOf (same())); break;
            case Known::lmtbypass:    t.setLmtBypass (boolOf (same())); break;

            // Curve and response view tags: none of these contains a device
            // data name either.
            case Known::red: case Known::green: case Known::blue:
            case Known::p1: case Known::p2: case Known::currentPos: case Known::currentPosH:
                break;
        }
    }

    template <typename Children>
    void applyCurveValue (const Children& children, typename Children::Child c, std::optional<Known> known, LoadTarget& t)
    {
        const auto attribute = [&] (const char* name) { return children.attribute (c, name); };

        if (! known.has_value())
        {
            if (contains (children.tagView (c), "circle"))
                t.addCurvePoint (smallIntOf (attribute ("x")), smallIntOf (attribute ("y")));
            return;
        }

        switch (*known)
        {
            case Known::red:          t.setCursor ('r', smallIntOf (attribute ("red"))); break;
            case Known::green:        t.setCursor ('g', smallIntOf (attribute ("green"))); break;
            case Known::blue:         t.setCursor ('b', smallIntOf (attribute ("blue"))); break;
            case Known::p1:           t.setEndPointLevel (1, (int) numberOf (attribute ("p1y"))); break;
            case Known::p2:           t.setEndPointLevel (2, (int) numberOf (attribute ("p2y"))); break;
            case Known::currentPos:   t.setCurrentPos ((float) numberOf (attribute ("currentPos"))); break;
            case Known::currentPosH:  t.setCurrentPosH ((float) numberOf (attribute ("currentPosH"))); break;
            default: break;
        }
    }

    // Rewrites the spectrum cache file of one point from its words, in
    // document order, then uploads it. The file is replaced only once whole
    // (a full disk keeps the old one); nothing happens for a file that cannot
    // be created.
    void loadSpectrum (const std::vector<SpectrumWords::Word>& words, int number,
                       std::vector<std::uint32_t>& table, const BlockSink& send)
    {
        std::fill (table.begin(), table.end(), 0u);

        std::vector<std::uint8_t> bytes (words.size() * 4);
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            table[words[i].position] = words[i].word;
            CacheFiles::wordToBytes (words[i].word, bytes.data() + 4 * i);
        }

        if (CacheFiles::replaceFile (CacheFiles::spectrumPath (number), bytes.data(), bytes.size())
                == CacheFiles::WriteResult::notCreated)
            return;

        visitSpectrumUpload (number, table, send);
    }

    // Collects the document in one walk, then applies it: a document refused
    // in the walk changes nothing. The refusal, or empty text.
    template <typename Children>
    juce::String loadChildren (const Children& children, LoadTarget& target, Command& command)
    {
        using Child = typename Children::Child;
        Collected<Child> collected;

        const auto refusal = children.forEach ([&] (Child c) { collect (children, c, collected); });
        if (refusal.isNotEmpty())
            return refusal;

        target.clearCurvePoints();

        int maxNum = 0;
        for (const auto& step : collected.steps)
        {
            if (step.writesLmt)
            {
                CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), step.lmt.data(), step.lmt.size());
                continue;
            }

            applyCurveValue (children, step.element, step.known, target);
            applyPanelValue (children, step.element, step.known, target, maxNum);
        }

        command.sendMNCommand (maxNum);
        target.setResponseNotPrepared();

        BlockSender sender (command);
        const auto send = sender.sink();

        std::vector<std::uint32_t> spectrumTable (SpectrumWords::tableSize);
        for (int n = 1; n <= maxNum; ++n)
            loadSpectrum (collected.spectra.of (n), n, spectrumTable, send);
        target.wakeResponseView (maxNum);

        for (int n : { 11, 12 })
            loadSpectrum (collected.spectra.of (n), n, spectrumTable, send);
        target.wakeResponseView (12);
        target.repaintViews();

        if (collected.deviceData)
        {
            visitDeviceDataUpload (collected.tables, send);
            command.sendSACommand();
        }

        return {};
    }
}

void load (const juce::XmlElement& root, LoadTarget& target, Command& command)
{
    loadChildren (TreeChildren (root), target, command);
}

juce::Result load (XmlFiles::Document& document, LoadTarget& target, Command& command)
{
    const auto refusal = loadChildren (DocumentChildren (document), target, command);
    return refusal.isEmpty() ? juce::Result::ok() : juce::Result::fail (refusal);
}

juce::Result loadFile (const juce::File& file, LoadTarget& target, Command& command)
{
    if (! file.existsAsFile())
        return juce::Result::fail (describeFailure (Action::load, file, TRANS ("The file doesn't exist")));

    // The document's content is checked in the walk that collects it, and
    // the load changes nothing before that walk has ended, so that a broken
    // file leaves the curve, the panels and the cache files as they were.
    const auto read = XmlFiles::readDocumentFile (file, XmlFiles::maxDocumentBytes, XmlFiles::ContentCheck::whileWalking);
    if (! read)
        return juce::Result::fail (describeFailure (Action::load, file, read.error));

    if (const auto loaded = load (*read.document, target, command); loaded.failed())
        return juce::Result::fail (describeFailure (Action::load, file, loaded.getErrorMessage()));

    return juce::Result::ok();
}

std::vector<juce::MemoryBlock> spectrumUploadBlocks (int pointNumber, const std::vector<std::uint32_t>& table)
{
    return collectBlocks ([&] (const BlockSink& send) { visitSpectrumUpload (pointNumber, table, send); });
}

std::vector<juce::MemoryBlock> deviceDataUploadBlocks (const DeviceTables& t)
{
    return collectBlocks ([&] (const BlockSink& send) { visitDeviceDataUpload (t, send); });
}

}
