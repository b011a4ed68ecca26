#include "model/ParameterDocument.h"

#include "model/FileLimits.h"
#include "model/NumberText.h"
#include "model/XmlFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

void writeDocument (juce::OutputStream& out, const juce::XmlElement& root, int spectrumCount, const Progress& progress,
                    const GroupFilter& include, juce::StringArray* leftOut)
{
    const auto format = XmlFiles::documentFormat();
    const char* const newLine = format.newLineChars != nullptr ? format.newLineChars : "\r\n";

    juce::MemoryOutputStream body;
    body.preallocate (expectedDeviceDataBytes (spectrumCount));
    visitDeviceData (spectrumCount, progress, [&] (const juce::String& prefix, const char* attribute,
                                                   const std::vector<std::uint32_t>& words, const BeforeWord& beforeWord)
    {
        if (include && ! include (prefix))
        {
            if (leftOut != nullptr)
                leftOut->add (prefix);
            return;
        }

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

juce::Result finishSave (juce::XmlElement& root, const juce::File& target, int spectrumCount, const Progress& progress,
                         const GroupFilter& include, juce::StringArray* leftOut)
{
    juce::MemoryOutputStream text;
    text.preallocate (expectedDeviceDataBytes (spectrumCount) + 64 * 1024);
    writeDocument (text, root, spectrumCount, progress, include, leftOut);
    root.deleteAllChildElements();

    const auto result = XmlFiles::writeBytesSafely (text.getData(), text.getDataSize(), target);
    if (result.failed())
        return juce::Result::fail (describeFailure (Action::save, target, result.getErrorMessage()));

    return result;
}

juce::String groupName (const juce::String& group)
{
    if (group == "reg")     return "the unit's settings";
    if (group == "cross")   return "the crossover data";
    if (group == "amp")     return "the amplitude data";
    if (group == "lmtt")    return "the compressor settings";
    if (group == "psdl")    return "the power spectrum of the left channel";
    if (group == "psdr")    return "the power spectrum of the right channel";
    if (group == "lrfft11") return "the processed response of the left channel";
    if (group == "lrfft12") return "the processed response of the right channel";
    if (group.startsWith ("fft"))
        return "the measurement of point " + group.substring (3);
    return group;
}

juce::String leftOutMessage (const juce::StringArray& groups)
{
    if (groups.isEmpty())
        return {};

    juce::StringArray names;
    for (const auto& g : groups)
        names.add (groupName (g));

    return "Not saved, as they did not arrive whole from the selected unit since it was selected: "
         + names.joinIntoString (", ") + ". Select the unit again (and measure again) to save them.";
}

juce::String loadFailedTitle() { return TRANS ("Failed to open file..."); }
juce::String saveFailedTitle() { return TRANS ("Failed to save file..."); }
juce::String loadFailedMessage (const juce::File& file, const juce::String& reason)
{
    return describeFailure (Action::load, file, reason);
}

//==============================================================================
namespace
{
    // Attribute readers, over an attribute's UTF-8 text (empty when the
    // attribute is missing). A document from elsewhere may hold any text, so
    // numbers are range-checked before they become ints or floats.
    juce::String::CharPointerType charsOf (const char* text) noexcept { return juce::String::CharPointerType (text); }

    // The text is read as a wide integer and its low 32 bits kept:
    // "-2147483648" gives 0x80000000, and a foreign "4294967295" the same
    // word as "-1". A document of ours writes a word as an optional minus
    // and at most ten digits, read here at once with the same result as
    // NumberText's; anything else is NumberText's.
    std::uint32_t wordOf (const char* text)
    {
        const bool negative = *text == '-';
        const auto* const digits = negative ? text + 1 : text;
        juce::uint64 magnitude = 0;
        int count = 0;

        for (unsigned digit; count <= 10 && (digit = (unsigned char) digits[count] - (unsigned) '0') <= 9; ++count)
            magnitude = magnitude * 10u + digit;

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

    bool contains (std::string_view tag, const char* part) { return tag.find (part) != std::string_view::npos; }

    bool startsWith (const char* text, const char* prefix) noexcept
    {
        for (; *prefix != 0; ++text, ++prefix)
            if (*text != *prefix)
                return false;
        return true;
    }

    //==========================================================================
    // The tags a load knows by name, with what each sets: the setting, the
    // attribute read, how it is read and which band, knob or end point. A
    // document holds tens of thousands of elements, so each tag is looked up
    // once instead of compared with each name.
    enum class Read { integer, flag, number, smallInteger, text, maxNum };

    struct Known
    {
        Setting setting;
        const char* attribute;   // null: the tag's own name
        Read read;
        int which = 0;
    };

    const Known* knownTag (std::string_view tag)
    {
        // The device data and spectrum tags, nearly all of a document's, are
        // told apart before any lookup ("amptitude" is a known tag).
        const auto prefix = [tag] (std::string_view p) { return tag.compare (0, p.size(), p) == 0; };
        if (prefix ("psd") || prefix ("fft") || prefix ("lrf") || (prefix ("amp") && tag.size() > 3 && tag[3] >= '0' && tag[3] <= '9'))
            return nullptr;

        using S = Setting;
        static const std::unordered_map<std::string_view, Known> names {
            { "red", { S::cursor, nullptr, Read::smallInteger, 'r' } }, { "green", { S::cursor, nullptr, Read::smallInteger, 'g' } },
            { "blue", { S::cursor, nullptr, Read::smallInteger, 'b' } },
            { "p1", { S::endPointLevel, "p1y", Read::number, 1 } }, { "p2", { S::endPointLevel, "p2y", Read::number, 2 } },
            { "currentPos", { S::currentPos, nullptr, Read::number } }, { "currentPosH", { S::currentPosH, nullptr, Read::number } },
            { "micGain", { S::micGain, "ml", Read::integer } }, { "signal", { S::signal, "nl", Read::integer } },
            { "m48v", { S::m48v, "m48vValue", Read::flag } }, { "en48v", { S::en48v, "enable48v", Read::flag } },
            { "muteStatus", { S::muteStatus, "mute", Read::flag } }, { "bypassStatus", { S::bypassStatus, "bypass", Read::flag } },
            { "masterValue", { S::masterValue, nullptr, Read::integer } }, { "anaAes", { S::anaAes, nullptr, Read::integer } },
            { "clockSource", { S::clockSource, nullptr, Read::integer } }, { "sampleClock", { S::sampleClock, nullptr, Read::text } },
            { "stereoFormat", { S::stereoFormat, nullptr, Read::integer } }, { "with", { S::with, nullptr, Read::integer } },
            { "amptitude", { S::amptitude, nullptr, Read::integer } },
            { "m1mute", { S::bandMute, nullptr, Read::flag, 1 } }, { "m2mute", { S::bandMute, nullptr, Read::flag, 2 } },
            { "m3mute", { S::bandMute, nullptr, Read::flag, 3 } }, { "m4mute", { S::bandMute, nullptr, Read::flag, 4 } },
            { "freq1", { S::freq, nullptr, Read::integer, 1 } }, { "freq2", { S::freq, nullptr, Read::integer, 2 } },
            { "freq3", { S::freq, nullptr, Read::integer, 3 } },
            { "level1", { S::bandLevel, nullptr, Read::number, 1 } }, { "level3", { S::bandLevel, nullptr, Read::number, 3 } },
            { "level5", { S::bandLevel, nullptr, Read::number, 5 } }, { "level7", { S::bandLevel, nullptr, Read::number, 7 } },
            { "textNote", { S::textNote, nullptr, Read::text } }, { "maxNum", { S::curvePoint, nullptr, Read::maxNum } },
            { "lmt1", { S::lmt, nullptr, Read::smallInteger, 1 } }, { "lmt2", { S::lmt, nullptr, Read::smallInteger, 2 } },
            { "lmt3", { S::lmt, nullptr, Read::smallInteger, 3 } }, { "lmt4", { S::lmt, nullptr, Read::smallInteger, 4 } },
            { "lmt5", { S::lmt, nullptr, Read::smallInteger, 5 } }, { "lmt6", { S::lmt, nullptr, Read::smallInteger, 6 } },
            { "comid", { S::comid, nullptr, Read::integer } }, { "lmtbypass", { S::lmtbypass, nullptr, Read::flag } },
        };

        const auto found = names.find (tag);
        return found == names.end() ? nullptr : &found->second;
    }

    struct DeviceDataRow
    {
        const char* contains;
        const char* attribute;
        int skip;
        std::vector<std::uint32_t> DeviceTables::* table;
    };

    const DeviceDataRow deviceDataRows[] = {
        { "reg",   "regValue",   3, &DeviceTables::reg },
        { "cross", "crossValue", 5, &DeviceTables::cross },
        { "amp",   "ampValue",   3, &DeviceTables::amp },
        { "lmtt",  "lmtPara",    4, &DeviceTables::lmt },
        { "psdl",  "psdlValue",  4, &DeviceTables::psdl },
        { "psdr",  "psdrValue",  4, &DeviceTables::psdr },
    };

    // The value of the decimal digits that make up all of the text
    // (saturating), or -1 when it is empty or holds anything else.
    juce::int64 digitsValue (const char* text) noexcept
    {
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

    NumberedTag classifyTag (const char* tag) noexcept
    {
        const auto device = [tag] (const char* name, std::size_t length, int row)
        {
            if (! startsWith (tag, name))
                return NumberedTag {};
            const auto position = digitsValue (tag + length);
            return position < 0 ? NumberedTag {} : NumberedTag { NumberedTag::device, row, position };
        };

        // "fft" + point + position, "lrfft" + 11 or 12 + position; an empty
        // position is position 0.
        const auto spectrum = [tag] (std::size_t nameLength, int point, std::size_t prefixLength)
        {
            if (digitsValue (tag + nameLength) < 0)
                return NumberedTag {};
            if (point == 0)
                return NumberedTag { NumberedTag::ignored, 0, 0 };
            return NumberedTag { NumberedTag::spectrum, point, juce::jmax<juce::int64> (0, digitsValue (tag + prefixLength)) };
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

    //==========================================================================
    // Collects one document's content element by element.
    class Collector
    {
    public:
        explicit Collector (Content& c) : content (c) {}

        void collect (pugi::xml_node e)
        {
            const auto* const tag = e.name();
            const auto numbered = classifyTag (tag);

            switch (numbered.kind)
            {
                case NumberedTag::device:    storeDeviceWord (e, deviceDataRows[numbered.index], numbered.position); return;
                case NumberedTag::spectrum:  addSpectrumWord (numbered.index, numbered.position, wordOf (e.attribute ("fftValue").value())); return;
                case NumberedTag::ignored:   return;
                case NumberedTag::other:     break;
            }

            // The curve or panel value first, then any device data word (and
            // the "//lmt" it may complete), as the rows are tested.
            const std::string_view view (tag);
            if (const auto* known = knownTag (view))
            {
                addKnown (e, *known);
            }
            else
            {
                if (contains (view, "circle") && ++curvePoints <= FileLimits::maxCurvePoints)
                    content.steps.push_back ({ Setting::curvePoint, 0, (double) smallIntOf (e.attribute ("x").value()),
                                               smallIntOf (e.attribute ("y").value()) });
                storeDeviceData (e, view);
            }

            addSpectrumWordByPrefix (e, view);
        }

        // Why the content cannot be loaded, once every element is collected;
        // empty when it can.
        juce::String refusal() const
        {
            if (curvePoints > FileLimits::maxCurvePoints)
                return FileLimits::tooManyCurvePoints (curvePoints);
            if (longestNote > 0)
                return FileLimits::noteTooLong (longestNote);
            if (longestSampleClock > 0)
                return FileLimits::sampleClockTooLong (longestSampleClock);
            return {};
        }

    private:
        Content& content;
        juce::int64 curvePoints = 0, longestNote = 0, longestSampleClock = 0;

        void addKnown (pugi::xml_node e, const Known& known)
        {
            const auto* const text = e.attribute (known.attribute != nullptr ? known.attribute : e.name()).value();
            Step step { known.setting, known.which };

            switch (known.read)
            {
                case Read::integer:      step.value = intOf (text); break;
                case Read::flag:         step.value = boolOf (text) ? 1 : 0; break;
                case Read::number:       step.value = known.setting == Setting::endPointLevel ? (int) numberOf (text) : numberOf (text); break;
                case Read::smallInteger: step.value = smallIntOf (text); break;
                case Read::text:
                {
                    // Only the number of characters is kept of a text beyond
                    // its limit: the document is refused at the end.
                    const std::string_view utf8 (text);
                    const auto limit = known.setting == Setting::textNote ? FileLimits::maxNoteCharacters
                                                                          : FileLimits::maxSampleClockCharacters;
                    if (utf8.size() > (size_t) limit)
                    {
                        if (const auto characters = FileLimits::charactersOf (utf8); characters > limit)
                        {
                            auto& longest = known.setting == Setting::textNote ? longestNote : longestSampleClock;
                            longest = juce::jmax (longest, characters);
                            return;
                        }
                    }

                    step.value = (double) content.texts.size();
                    content.texts.emplace_back (charsOf (text));
                    break;
                }

                case Read::maxNum:
                {
                    // Point numbers above 9 cannot be told apart in the spectrum
                    // tags; a foreign document's value outside 0..9 is not used.
                    const auto n = intOf (text);
                    if (n >= 0 && n <= maxPointCount)
                        content.maxNum = n;
                    return;
                }
            }

            content.steps.push_back (step);
        }

        void storeDeviceWord (pugi::xml_node e, const DeviceDataRow& row, juce::int64 position)
        {
            auto& table = content.tables.*(row.table);
            if (! storeAt (table, position, wordOf (e.attribute (row.attribute).value())))
                return;

            content.deviceData = true;

            if (row.table == &DeviceTables::lmt && position == 7)
            {
                content.steps.push_back ({ Setting::lmtFile, 0, (double) content.lmtFiles.size() });
                content.lmtFiles.emplace_back();
                std::copy (table.begin(), table.end(), content.lmtFiles.back().begin());
            }
        }

        void storeDeviceData (pugi::xml_node e, std::string_view tag)
        {
            for (const auto& row : deviceDataRows)
            {
                if (contains (tag, row.contains))
                {
                    storeDeviceWord (e, row, positionIn (e.name(), row.skip));
                    return;
                }
            }
        }

        // Words for positions outside the spectrum table are left out: they
        // go neither to the file nor to the unit.
        void addSpectrumWord (int number, juce::int64 position, std::uint32_t word)
        {
            if (position < 0 || position >= (juce::int64) spectrumTableSize)
                return;

            auto& words = content.spectra[(std::size_t) number];
            if (words.capacity() == 0)
                words.reserve ((std::size_t) CacheFiles::spectrumValues + 2);
            words.push_back ({ (std::uint32_t) position, word });
        }

        // A tag that starts with "fft1".."fft9", "lrfft11" or "lrfft12" but
        // is no name and number.
        void addSpectrumWordByPrefix (pugi::xml_node e, std::string_view tag)
        {
            const auto take = [&] (int number, int prefixLength)
            {
                addSpectrumWord (number, positionIn (e.name(), prefixLength), wordOf (e.attribute ("fftValue").value()));
            };

            if (tag.size() >= 4 && tag.compare (0, 3, "fft") == 0 && tag[3] >= '1' && tag[3] <= '9')
                take (tag[3] - '0', 4);
            else if (tag.compare (0, 7, "lrfft11") == 0)
                take (11, 7);
            else if (tag.compare (0, 7, "lrfft12") == 0)
                take (12, 7);
        }
    };
}

juce::Result read (XmlFiles::Document& document, Content& content)
{
    Collector collector (content);
    XmlFiles::ChildWalk walk (document);
    while (walk.next())
        collector.collect (walk.child());

    if (walk.failed())
        return juce::Result::fail (walk.error());

    if (const auto refusal = collector.refusal(); refusal.isNotEmpty())
        return juce::Result::fail (refusal);

    return juce::Result::ok();
}

}
