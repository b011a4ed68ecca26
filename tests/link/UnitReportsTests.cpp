/*
 * Tests decoding of receiver datagrams into typed unit reports. Helpers build raw OSC messages and
 * bundles byte by byte. Each table case goes to decodeDatagram with a unit selection. The Describe
 * visitor then turns every appended report into a short text line, and the test compares those
 * lines with the expected ones. A second test checks the row table behind decoding: each
 * two-letter code must be found with its full argument type list and its address index, and never
 * with one type fewer.
 */
#include <gtest/gtest.h>

#include "support/ReceiverTestSupport.h"
#include "link/UnitReports.h"

#include <sstream>

using namespace ReceiverTest;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // A readable form of a typed report for tables: "VA 1 2 .. '", "UN 'Hall'".
    struct Describe
    {
        // Collects the text of one report; describe reads it back after a single visit, so each
        // Describe object is used once.
        std::ostringstream out;

        // Each overload prints the report's two-letter code first, so a table line shows which
        // alternative of the variant was decoded.
        void operator() (const UnitReports::SampleClock& r)        { out << "SC " << r.source << ' ' << r.rate; }
        void operator() (const UnitReports::OutputSettings& r)
        {
            out << "OT " << r.freq1 << ' ' << r.freq2 << ' ' << r.freq3 << ' ' << r.nl << ' ' << r.source << ' '
                << r.rate << ' ' << r.filter << ' ' << r.blue << ' ' << r.green << ' ' << r.red;
        }
        void operator() (const UnitReports::SettingsBlockReady&)   { out << "RK"; }
        void operator() (const UnitReports::LimiterBlockReady&)    { out << "LK"; }
        void operator() (const UnitReports::SettingsRequest&)      { out << "RF"; }
        void operator() (const UnitReports::StatusAnswer&)         { out << "OK"; }
        void operator() (const UnitReports::InputLevel& r)         { out << "IL " << r.level; }
        void operator() (const UnitReports::InputLevelCleared&)    { out << "CL"; }
        void operator() (const UnitReports::Levels& r)
        {
            // The twenty level floats come out in two groups of ten, split by " /", e.g. levelArgs
            // (5, 7, ...) prints "VA 5 1 ... 9 / 10 ... 18 7".
            out << "VA";
            for (auto v : r.first)  out << ' ' << v;
            out << " /";
            for (auto v : r.second) out << ' ' << v;
        }
        void operator() (const UnitReports::MasterGain& r)         { out << "GN " << r.gain; }
        void operator() (const UnitReports::InputSource& r)        { out << "AA " << r.source; }
        void operator() (const UnitReports::Bypass& r)             { out << "BP " << r.processing; }
        void operator() (const UnitReports::Mute& r)               { out << "MT " << r.on; }
        void operator() (const UnitReports::ClockSource& r)        { out << "CS " << r.id; }
        void operator() (const UnitReports::PhantomPower& r)       { out << "48 " << r.on; }
        void operator() (const UnitReports::Version& r)            { out << "VR '" << r.text << "'"; }
        void operator() (const UnitReports::UnitName& r)           { out << "UN '" << r.name << "'"; }
        void operator() (const UnitReports::BandLevel& r)          { out << "LV " << r.band << ' ' << r.level; }
        void operator() (const UnitReports::SpectrumReady& r)      { out << "MN " << r.count; }
        void operator() (const UnitReports::StreamPiece& r)
        {
            out << "piece";
            // Cast so each byte prints as a number rather than as a character.
            for (auto b : r.bytes) out << ' ' << (int) b;
        }
    };

    // Turns any UnitReport variant into its table string by visiting it with a fresh Describe.
    std::string describe (const UnitReport& r)
    {
        Describe d;
        std::visit (d, r);
        return d.out.str();
    }

    // A message at any address.
    Bytes messageAt (const char* address, const std::vector<Arg>& args)
    {
        // Writes a message at a chosen address, for cases that test address matching; coded and
        // datagram do not take an address.
        veld72::osc::MessageWriter w;
        w.begin (address);
        for (const auto& a : args)
        {
            // Each argument is written with the OSC type of the alternative it holds; an
            // alternative matching none of the four branches adds nothing.
            if (auto* i = std::get_if<int> (&a))                  w.addInt32 (*i);
            else if (auto* f = std::get_if<float> (&a))           w.addFloat32 (*f);
            else if (auto* s = std::get_if<std::string> (&a))     w.addString (s->data(), s->size());
            else if (auto* b = std::get_if<Blob> (&a))            w.addBlob (b->data(), b->size());
        }
        std::size_t size = 0;
        // finish reports the encoded length through size; the bytes are copied into the returned
        // vector.
        const auto* data = w.finish (size);
        return { data, data + size };
    }

    Bytes coded (const char* code, std::vector<Arg> args = {})
    {
        // The two code letters go in front as two int arguments, so coded ("SC", { 2, 5 }) sends
        // the ints 'S', 'C', 2, 5.
        args.insert (args.begin(), { (int) code[0], (int) code[1] });
        return datagram (args);
    }

    void appendBigEndian (Bytes& out, std::uint32_t v)
    {
        // Writes the most significant byte first, e.g. 24 becomes 00 00 00 18, the order OSC uses
        // for element sizes.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((std::uint8_t) (v >> shift));
    }

    Bytes bundle (const std::vector<Bytes>& elements)
    {
        // The "#bundle" marker with its terminating zero is followed by an eight-byte time tag
        // whose value is 1.
        Bytes out { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        for (const auto& e : elements)
        {
            // Each element is preceded by its byte length, so a nested bundle can be passed as an
            // element unchanged.
            appendBigEndian (out, (std::uint32_t) e.size());
            out.insert (out.end(), e.begin(), e.end());
        }
        return out;
    }

    std::vector<Arg> levelArgs (float first0, float second9, const std::string& address)
    {
        std::vector<Arg> args { (int) 'V', (int) 'A' };
        // Twenty floats: the first is first0, the last is second9, and position k in between holds
        // k. This makes the two ends of each group of ten easy to spot.
        for (int k = 0; k < 20; ++k)
            args.push_back (k == 0 ? first0 : k == 19 ? second9 : (float) k);
        // The unit address comes after the floats, at argument index 22 once the two code ints are
        // counted.
        args.push_back (address);
        return args;
    }

    // The line expected whenever levelArgs (5, 7, ...) is decoded for the selected unit.
    const std::string levelsSeen = "VA 5 1 2 3 4 5 6 7 8 9 / 10 11 12 13 14 15 16 17 18 7";
}

TEST (UnitReportDecoding, DatagramBytesGiveTypedReports)
{
    const UnitReports::Selection unit { "192.168.1.20", {} };
    const UnitReports::Selection askedAtAnotherAddress { "10.0.0.7", "192.168.1.20" };
    const UnitReports::Selection none {};

    Bytes cutShort = coded ("SC", { 1, 2 });
    // Dropping the last four bytes removes the second int, so the argument list ends before its
    // type tags say it should.
    cutShort.resize (cutShort.size() - 4);

    Bytes unknownType = coded ("OK");
    // The type tag 'd' is not one the decoder reads, so the whole datagram is rejected.
    unknownType[21] = 'd';   // ",ii" becomes ",di"

    // Five bundles deep. The cases below accept a bundle two levels deep and refuse this one.
    const Bytes deeplyNested = bundle ({ bundle ({ bundle ({ bundle ({ bundle ({ coded ("OK") }) }) }) }) });

    struct Case
    {
        const char* name;
        Bytes bytes;
        UnitReports::Selection selection;
        // read is the expected return value of decodeDatagram; reports lists the expected describe
        // output of each appended report, in order.
        bool read;
        std::vector<std::string> reports;
    };

    const Case cases[] = {
        { "sample clock", coded ("SC", { 2, 5 }), none, true, { "SC 2 5" } },
        { "output settings", coded ("OT", { 50.5f, 500.0f, 5000.0f, -20.0f, 1, 2, 5, 34, 400, 600 }), none, true,
          { "OT 50.5 500 5000 -20 1 2 5 34 400 600" } },
        { "reports without arguments", bundle ({ coded ("RK"), coded ("LK"), coded ("RF"), coded ("OK"), coded ("CL") }),
          none, true, { "RK", "LK", "RF", "OK", "CL" } },
        { "input level", coded ("IL", { -30.0f }), none, true, { "IL -30" } },
        { "levels for the selected unit", datagram (levelArgs (5.0f, 7.0f, "192.168.1.20")), unit, true, { levelsSeen } },
        { "levels naming the unit by its reply text", datagram (levelArgs (5.0f, 7.0f, "192.168.1.20")),
          askedAtAnotherAddress, true, { levelsSeen } },
        { "levels of another unit", datagram (levelArgs (5.0f, 7.0f, "192.168.1.21")), unit, true, {} },
        { "levels naming only the start of the unit's address", datagram (levelArgs (5.0f, 7.0f, "192.168.1.2")), unit, true, {} },
        { "levels while no unit is selected", datagram (levelArgs (5.0f, 7.0f, "")), none, true, {} },
        { "addressed reports for the unit",
          bundle ({ coded ("GN", { -3.5f, std::string ("192.168.1.20") }), coded ("AA", { 2, std::string ("192.168.1.20") }),
                    coded ("BP", { 1, std::string ("192.168.1.20") }), coded ("MT", { 0, std::string ("192.168.1.20") }),
                    coded ("CS", { 4, std::string ("192.168.1.20") }) }),
          unit, true, { "GN -3.5", "AA 2", "BP 1", "MT 0", "CS 4" } },
        { "addressed reports for another unit", coded ("GN", { -3.5f, std::string ("192.168.1.9") }), unit, true, {} },
        { "unaddressed reports", bundle ({ coded ("48", { 1 }), coded ("VR", { std::string ("2406100") }),
                                           coded ("UN", { std::string ("Hall") }), coded ("LV", { 3, -6.5f }), coded ("MN", { 13 }) }),
          none, true, { "48 1", "VR '2406100'", "UN 'Hall'", "LV 3 -6.5", "MN 13" } },
        { "more arguments than the row needs", coded ("OK", { 1, 2.0f }), none, true, { "OK" } },
        { "only the low 8 bits of the code letters count", datagram ({ 0x100 + 'O', 0x7f00 + 'K' }), none, true, { "OK" } },
        { "too few arguments", coded ("SC", { 2 }), none, true, {} },
        { "levels one short", datagram ([] { auto a = levelArgs (5.0f, 7.0f, "x"); a.erase (a.begin() + 3); return a; }()),
          unit, true, {} },
        { "a float where an int belongs", coded ("SC", { 2.0f, 5 }), none, true, {} },
        { "an int where a float belongs", coded ("IL", { -30 }), none, true, {} },
        { "a string where an int belongs", coded ("MN", { std::string ("13") }), none, true, {} },
        { "an int where a string belongs", coded ("UN", { 7 }), none, true, {} },
        { "a float where a string belongs", coded ("UN", { 1.5f }), none, true, {} },
        { "a name report without its name", coded ("UN"), none, true, {} },
        { "levels with an int for a level", datagram ([] { auto a = levelArgs (5.0f, 7.0f, "192.168.1.20"); a[5] = 3; return a; }()),
          unit, true, {} },
        { "a code nobody handles", coded ("ZZ", { 1 }), none, true, {} },
        { "one integer", datagram ({ (int) 'O' }), none, true, {} },
        { "an integer then a float", datagram ({ (int) 'O', 75.0f }), none, true, {} },
        { "a string first", datagram ({ std::string ("OK") }), none, true, {} },
        { "no arguments", datagram ({}), none, true, {} },
        { "a blob first is a stream piece", datagram ({ words ({ 17 }), (int) 'O', (int) 'K' }), none, true, { "piece 17 0 0 0" } },
        { "another address", messageAt ("/juce/other", { (int) 'O', (int) 'K' }), none, true, {} },
        { "the address with a trailing slash", messageAt ("/juce/rotaryknob/", { (int) 'O', (int) 'K' }), none, true, { "OK" } },
        { "a bundle in its order", bundle ({ coded ("OK"), messageAt ("/other", { 1 }), coded ("MN", { 3 }) }), none, true,
          { "OK", "MN 3" } },
        { "a bundle inside a bundle", bundle ({ bundle ({ coded ("OK") }), coded ("CL") }), none, true, { "OK", "CL" } },
        { "a bundle with a damaged message gives nothing", bundle ({ coded ("OK"), cutShort }), none, false, {} },
        { "bundles nested too deep", deeplyNested, none, false, {} },
        { "arguments cut short", cutShort, none, false, {} },
        { "an unknown type tag", unknownType, none, false, {} },
        { "a size not a multiple of four", Bytes { '/', 'a', 0, 0, ',', 0 }, none, false, {} },
        { "an address with a space, at another address", messageAt ("/a b", {}), none, false, {} },
        { "no address", Bytes { 'x', 0, 0, 0 }, none, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The placeholder report lets the test see that decoding appends rather than replaces, and
        // that a failed decode leaves the vector as it was.
        std::vector<UnitReport> out { UnitReports::StatusAnswer {} };   // appended to, never cleared
        EXPECT_EQ (UnitReports::decodeDatagram (c.bytes.data(), c.bytes.size(), c.selection, out), c.read);

        // The placeholder must survive every case, including failed ones such as a bundle with one
        // damaged message, which adds none of its good reports either.
        ASSERT_GE (out.size(), 1u);
        std::vector<std::string> seen;
        // Starts after the placeholder, so seen holds only what this case's decode added.
        for (auto it = out.begin() + 1; it != out.end(); ++it)
            seen.push_back (describe (*it));
        EXPECT_EQ (seen, c.reports);
    }
}

TEST (UnitReportDecoding, EveryCodeOfTheRowTableHasItsArgumentTypes)
{
    // types lists the argument types after the two code ints. addressIndex counts those ints too,
    // so "fs" with 3 puts the address string after 'G', 'N' and the float; -1 means the row
    // carries no address.
    struct Case { const char* code; const char* types; int addressIndex; };
    const Case cases[] = {
        { "SC", "ii", -1 }, { "OT", "ffffiiiiii", -1 }, { "RK", "", -1 }, { "LK", "", -1 }, { "RF", "", -1 },
        { "OK", "", -1 }, { "IL", "f", -1 }, { "CL", "", -1 }, { "VA", "ffffffffffffffffffffs", 22 },
        { "GN", "fs", 3 }, { "AA", "is", 3 }, { "BP", "is", 3 }, { "MT", "is", 3 }, { "CS", "is", 3 },
        { "48", "i", -1 }, { "VR", "s", -1 }, { "UN", "s", -1 }, { "LV", "if", -1 }, { "MN", "i", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        const std::string types (c.types);
        // findRow gets the code letters and the type list separately.
        const auto* row = UnitReports::findRow (c.code[0], c.code[1], types.data(), types.size());
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->addressIndex, c.addressIndex);

        // Codes with no arguments have nothing to shorten.
        if (! types.empty())
        {
            // Dropping the last type must fail, so each row needs its whole list. The decoding
            // cases show that extra arguments beyond a row's list are still accepted.
            const auto shorter = types.substr (0, types.size() - 1);
            EXPECT_EQ (UnitReports::findRow (c.code[0], c.code[1], shorter.data(), shorter.size()), nullptr);
        }
    }
}
