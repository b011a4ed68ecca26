/*
 * Decodes one OSC datagram into UnitReport values without trusting any size it declares.
 * decodeDatagram hands the bytes to readElement, which walks bundles recursively down to
 * maxBundleDepth. readMessage reads each message into a MessageView of pointers into the datagram.
 * Messages at the reports' address go to classify, which checks the two code letters and the
 * argument types against the rows table through findRow and then appends one typed value. A fault
 * anywhere makes decodeDatagram erase what this call appended, so a datagram yields all of its
 * reports or none.
 */
#include "link/UnitReports.h"

#include "model/ReportLogic.h"

#include <juce_osc/juce_osc.h>

#include <cstring>

namespace UnitReports
{

namespace
{
    // Argument types after the code letters: VA carries two groups of ten
    // levels and the unit's address.
    constexpr Row rows[] = {
        { 'S', 'C', "ii",                    -1 },
        { 'O', 'T', "ffffiiiiii",            -1 },
        { 'R', 'K', "",                      -1 },
        { 'L', 'K', "",                      -1 },
        { 'R', 'F', "",                      -1 },
        { 'O', 'K', "",                      -1 },
        { 'I', 'L', "f",                     -1 },
        { 'C', 'L', "",                      -1 },
        { 'V', 'A', "ffffffffffffffffffffs", 22 },
        { 'G', 'N', "fs",                     3 },
        { 'A', 'A', "is",                     3 },
        { 'B', 'P', "is",                     3 },
        { 'M', 'T', "is",                     3 },
        { 'C', 'S', "is",                     3 },
        { '4', '8', "i",                     -1 },
        { 'V', 'R', "s",                     -1 },
        { 'U', 'N', "s",                     -1 },
        { 'L', 'V', "if",                    -1 },
        { 'M', 'N', "i",                     -1 },
    };

    // Rounds up to OSC's four-byte alignment: 5 becomes 8, 8 stays 8, and 0 stays 0.
    constexpr std::size_t padded (std::size_t n) noexcept { return (n + 3) & ~(std::size_t) 3; }

    // OSC numbers are big-endian. Building the value from shifts makes the result independent of
    // the host's byte order.
    std::int32_t bigEndian (const std::uint8_t* p) noexcept
    {
        return (std::int32_t) (((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16)
                               | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3]);
    }

    // memcpy reinterprets the word's bits as a float without casting pointers between unrelated
    // types.
    float bigEndianFloat (const std::uint8_t* p) noexcept
    {
        const auto word = bigEndian (p);
        float f;
        std::memcpy (&f, &word, sizeof (f));
        return f;
    }

    // Only the first arguments are kept: no report needs more than 23.
    constexpr std::size_t maxKeptArguments = 24;

    // Points into the datagram rather than copying it, so it is valid only as long as the
    // datagram's bytes are. For int and float arguments, size stays 4.
    struct Argument
    {
        const std::uint8_t* data;
        std::size_t size;   // bytes of a string (without its terminator) or a blob
    };

    // types points into the datagram and holds numArguments tags, but only the first
    // maxKeptArguments arguments are stored. Accessors must therefore be given indexes below both.
    struct MessageView
    {
        bool forReports = false;     // carries the reports' address
        const char* types = "";      // the type tags after ','
        std::size_t numArguments = 0;
        Argument arguments[maxKeptArguments];

        char typeOf (std::size_t i) const noexcept { return types[i]; }
        std::int32_t int32 (std::size_t i) const noexcept { return bigEndian (arguments[i].data); }
        float float32 (std::size_t i) const noexcept { return bigEndianFloat (arguments[i].data); }
        juce::String string (std::size_t i) const
        {
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (arguments[i].data), (int) arguments[i].size);
        }
    };

    class Reader
    {
    public:
        Reader (const std::uint8_t* d, std::size_t n) noexcept : data (d), size (n) {}

        // pos never passes size, because skip, string and blob each check the remaining bytes
        // before they advance.
        std::size_t remaining() const noexcept { return size - pos; }
        bool atEnd() const noexcept { return pos == size; }
        const std::uint8_t* here() const noexcept { return data + pos; }

        bool skip (std::size_t n) noexcept
        {
            if (n > remaining())
                return false;
            pos += n;
            return true;
        }

        // A zero-terminated string padded to a multiple of four bytes; the
        // terminator must lie inside the datagram, and the text be UTF-8
        // (JUCE's text conversion misreads broken UTF-8; units send ASCII).
        bool string (const char*& text, std::size_t& length) noexcept
        {
            text = reinterpret_cast<const char*> (here());
            // memchr is bounded by remaining(), so a string with no terminator inside the datagram
            // fails instead of reading past its end.
            const auto* end = static_cast<const char*> (std::memchr (text, 0, remaining()));
            if (end == nullptr)
                return false;

            length = (std::size_t) (end - text);
            // The terminator counts toward the padding: "abc" takes 4 bytes and "abcd" takes 8.
            // skip fails if the padding runs past the end.
            return isValidText (text, length) && skip (padded (length + 1));
        }

        bool blob (const std::uint8_t*& bytes, std::size_t& length) noexcept
        {
            if (remaining() < 4)
                return false;
            // The wire length is signed, so a negative value is refused before it can turn into a
            // huge size_t.
            const auto declared = bigEndian (here());
            pos += 4;
            if (declared < 0)
                return false;

            length = (std::size_t) declared;
            // Both the bytes and their padding must fit: a 5-byte blob needs 8 bytes left.
            if (length > remaining() || padded (length) > remaining())
                return false;

            bytes = here();
            pos += padded (length);
            return true;
        }

    private:
        // Pure ASCII is accepted without the full check. The first byte of 0x80 or above runs the
        // UTF-8 validation over the whole text.
        static bool isValidText (const char* text, std::size_t length) noexcept
        {
            for (std::size_t i = 0; i < length; ++i)
                if ((unsigned char) text[i] >= 0x80)
                    return juce::CharPointer_UTF8::isValidString (text, (int) length);
            return true;
        }

        const std::uint8_t* data;
        std::size_t size;
        std::size_t pos = 0;
    };

    // The address as JUCE's address patterns read it: trailing slashes do
    // not count, and only printable characters other than space and '#' are
    // allowed between the slashes. Wildcard patterns are not matched (JUCE's
    // matching backtracks without bound on a row of '*').
    bool readAddress (const char* text, std::size_t length, bool& forReports)
    {
        if (length == 0 || text[0] != '/')
            return false;

        auto trimmed = length;
        while (trimmed > 0 && text[trimmed - 1] == '/')
            --trimmed;

        static const auto reportsAddressLength = std::strlen (address);
        // The comparison uses the trimmed length, so "/juce/rotaryknob//" also counts as the
        // reports' address.
        forReports = trimmed == reportsAddressLength && std::memcmp (text, address, trimmed) == 0;
        if (forReports)
            return true;

        // Other addresses are only checked for being well formed. The pattern's constructor throws
        // OSCFormatError on characters JUCE refuses, and that rejects the whole datagram.
        try
        {
            juce::OSCAddressPattern pattern (juce::String::fromUTF8 (text, (int) length));
            return true;
        }
        catch (const juce::OSCFormatError&)
        {
            return false;
        }
    }

    bool readMessage (const std::uint8_t* data, std::size_t size, MessageView& m)
    {
        Reader r (data, size);

        const char* addressText = nullptr;
        std::size_t addressLength = 0;
        if (! r.string (addressText, addressLength) || ! readAddress (addressText, addressLength, m.forReports))
            return false;

        // Old senders may leave the type tags out of a message without arguments.
        if (r.atEnd())
            return true;

        const char* tags = nullptr;
        std::size_t numTags = 0;
        // The tag string must start with ','. A lone "," means the message has no arguments.
        if (! r.string (tags, numTags) || numTags == 0 || tags[0] != ',')
            return false;

        m.types = tags + 1;
        m.numArguments = numTags - 1;

        for (std::size_t i = 0; i < m.numArguments; ++i)
        {
            // Starts as a 4-byte argument at the current position. The string and blob cases below
            // replace the size, and for a blob the data pointer too.
            Argument a { r.here(), 4 };

            switch (m.types[i])
            {
                case 'i':
                case 'f':
                    if (! r.skip (4))
                        return false;
                    break;

                case 's':
                {
                    const char* text = nullptr;
                    if (! r.string (text, a.size))
                        return false;
                    break;
                }

                case 'b':
                    if (! r.blob (a.data, a.size))
                        return false;
                    break;

                // Any other tag fails the whole datagram, since the size of its argument cannot be
                // known.
                default:
                    return false;
            }

            // Arguments past maxKeptArguments are still read and bounds-checked; they are only not
            // stored.
            if (i < maxKeptArguments)
                m.arguments[i] = a;
        }

        return true;
    }

    bool namesSelected (const MessageView& m, int index, const Selection& selected) noexcept
    {
        const auto& a = m.arguments[(std::size_t) index];
        return selected.names (reinterpret_cast<const char*> (a.data), a.size);
    }

    // The typed report of a message that carries the reports' address.
    void classify (const MessageView& m, const Selection& selected, std::vector<UnitReport>& out)
    {
        if (m.numArguments == 0)
            return;

        // A blob as the first argument is a piece of the data stream. Its bytes are copied because
        // the argument only points into the datagram.
        if (m.typeOf (0) == 'b')
        {
            const auto& blob = m.arguments[0];
            out.push_back (StreamPiece { std::vector<std::uint8_t> (blob.data, blob.data + blob.size) });
            return;
        }

        if (m.numArguments < 2 || m.typeOf (0) != 'i' || m.typeOf (1) != 'i')
            return;

        // Only the low byte of each int is used, so 0x153 reads as 'S'.
        const auto c1 = (char) (m.int32 (0) & 0xff);
        const auto c2 = (char) (m.int32 (1) & 0xff);
        // Adding 2 skips the two code letters; the check above guarantees there are at least two
        // arguments.
        const auto* row = findRow (c1, c2, m.types + 2, m.numArguments - 2);
        // A report that names another unit is dropped without failing the datagram, and the rest
        // of the bundle is still read.
        if (row == nullptr || (row->addressIndex >= 0 && ! namesSelected (m, row->addressIndex, selected)))
            return;

        // Each case reads only indexes that findRow has checked. For OT, those are floats at 2 to
        // 5 and ints at 6 to 11.
        switch (Reports::codeOf (c1, c2))
        {
            case Reports::codeOf ('S', 'C'): out.push_back (SampleClock { m.int32 (2), m.int32 (3) }); break;
            case Reports::codeOf ('O', 'T'):
                out.push_back (OutputSettings { m.float32 (2), m.float32 (3), m.float32 (4), m.float32 (5),
                                                m.int32 (6), m.int32 (7), m.int32 (8), m.int32 (9), m.int32 (10), m.int32 (11) });
                break;
            case Reports::codeOf ('R', 'K'): out.push_back (SettingsBlockReady {}); break;
            case Reports::codeOf ('L', 'K'): out.push_back (LimiterBlockReady {}); break;
            case Reports::codeOf ('R', 'F'): out.push_back (SettingsRequest {}); break;
            case Reports::codeOf ('O', 'K'): out.push_back (StatusAnswer {}); break;
            case Reports::codeOf ('I', 'L'): out.push_back (InputLevel { m.float32 (2) }); break;
            case Reports::codeOf ('C', 'L'): out.push_back (InputLevelCleared {}); break;
            case Reports::codeOf ('V', 'A'):
            {
                Levels levels;
                for (std::size_t k = 0; k < (std::size_t) levelsPerGroup; ++k)
                {
                    // The first group is arguments 2 to 11 and the second is arguments 12 to 21.
                    levels.first[k] = m.float32 (2 + k);
                    levels.second[k] = m.float32 (2 + levelsPerGroup + k);
                }
                out.push_back (levels);
                break;
            }
            case Reports::codeOf ('G', 'N'): out.push_back (MasterGain { m.float32 (2) }); break;
            case Reports::codeOf ('A', 'A'): out.push_back (InputSource { m.int32 (2) }); break;
            case Reports::codeOf ('B', 'P'): out.push_back (Bypass { m.int32 (2) != 0 }); break;
            case Reports::codeOf ('M', 'T'): out.push_back (Mute { m.int32 (2) != 0 }); break;
            case Reports::codeOf ('C', 'S'): out.push_back (ClockSource { m.int32 (2) }); break;
            case Reports::codeOf ('4', '8'): out.push_back (PhantomPower { m.int32 (2) != 0 }); break;
            case Reports::codeOf ('V', 'R'): out.push_back (Version { m.string (2) }); break;
            case Reports::codeOf ('U', 'N'): out.push_back (UnitName { m.string (2) }); break;
            case Reports::codeOf ('L', 'V'): out.push_back (BandLevel { m.int32 (2), m.float32 (3) }); break;
            case Reports::codeOf ('M', 'N'): out.push_back (SpectrumReady { m.int32 (2) }); break;
            default: break;
        }
    }

    bool readElement (const std::uint8_t* data, std::size_t size, int depth, const Selection& selected,
                      std::vector<UnitReport>& out)
    {
        static constexpr char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };

        if (size >= sizeof (bundleTag) && std::memcmp (data, bundleTag, sizeof (bundleTag)) == 0)
        {
            // The top-level bundle has depth 0, so bundles at depths 0 to 3 are read and a fifth
            // level is refused.
            if (depth >= maxBundleDepth)
                return false;

            Reader r (data, size);
            // Skips 8 bytes of tag and 8 bytes of time tag; the time tag is not used.
            if (! r.skip (sizeof (bundleTag) + 8))   // the tag and the time tag
                return false;

            while (! r.atEnd())
            {
                if (r.remaining() < 4)
                    return false;
                const auto elementSize = bigEndian (r.here());
                r.skip (4);
                // Each element's size must be positive, a multiple of four and no larger than the
                // bytes left. That also keeps the unchecked skip below within bounds.
                if (elementSize <= 0 || (elementSize & 3) != 0 || (std::size_t) elementSize > r.remaining())
                    return false;

                const auto* element = r.here();
                r.skip ((std::size_t) elementSize);
                if (! readElement (element, (std::size_t) elementSize, depth + 1, selected, out))
                    return false;
            }
            return true;
        }

        MessageView m;
        if (! readMessage (data, size, m))
            return false;

        // A well-formed message at another address is accepted and yields nothing.
        if (m.forReports)
            classify (m, selected, out);
        return true;
    }
}

// Compares the UTF-8 bytes with the address or, while an address is set, with the reply text.
// Empty strings never match, so nothing names a unit while none is selected.
bool Selection::names (const char* text, std::size_t length) const noexcept
{
    const auto is = [&] (const juce::String& s)
    {
        return s.isNotEmpty() && s.getNumBytesAsUTF8() == length && std::memcmp (s.toRawUTF8(), text, length) == 0;
    };

    return is (address) || (address.isNotEmpty() && is (replyText));
}

const Row* findRow (char c1, char c2, const char* types, std::size_t numTypes) noexcept
{
    // The first row with matching letters decides. A type mismatch returns nullptr instead of
    // trying later rows.
    for (const auto& row : rows)
    {
        if (row.c1 != c1 || row.c2 != c2)
            continue;

        const auto needed = std::strlen (row.argumentTypes);
        // Only the prefix of the types is compared, so extra arguments after the row's types are
        // allowed.
        if (numTypes < needed || std::memcmp (types, row.argumentTypes, needed) != 0)
            return nullptr;

        return &row;
    }

    return nullptr;
}

bool decodeDatagram (const void* data, std::size_t size, const Selection& selected, std::vector<UnitReport>& out)
{
    // An OSC datagram is a whole number of 4-byte words, so any other size is refused at once.
    if (data == nullptr || size == 0 || (size & 3) != 0)
        return false;

    const auto before = out.size();
    if (readElement (static_cast<const std::uint8_t*> (data), size, 0, selected, out))
        return true;

    // Removes only what this call appended; reports already in out stay.
    out.erase (out.begin() + (std::ptrdiff_t) before, out.end());
    return false;
}

bool isAddressed (const UnitReport& r) noexcept
{
    // These six types are exactly the rows with an addressIndex of 0 or more.
    return std::holds_alternative<Levels> (r) || std::holds_alternative<MasterGain> (r)
        || std::holds_alternative<InputSource> (r) || std::holds_alternative<Bypass> (r)
        || std::holds_alternative<Mute> (r) || std::holds_alternative<ClockSource> (r);
}

bool isLevels (const UnitReport& r) noexcept       { return std::holds_alternative<Levels> (r); }
bool isStreamPiece (const UnitReport& r) noexcept  { return std::holds_alternative<StreamPiece> (r); }

}
