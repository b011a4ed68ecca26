/*
 * Turns OSC datagrams into DecodedMessage values and then into short text that tests can compare.
 * decodeWithLiblo uses liblo outside Windows and the unit's own codec on Windows. describe prints
 * a message as its two-letter code followed by its arguments. describeAll does this for a list of
 * datagrams and puts "<undecodable>" in place of any that fail.
 */
#include "support/OscDecode.h"

#if defined (_WIN32)
 #include "OscCodec.h"   // the virtual unit's own
#else
 #include <lo/lo.h>
#endif

#include <algorithm>
#include <cstring>
#include <sstream>

std::string DecodedMessage::code() const
{
    // There is a code only when the first two arguments are both ints. Each is narrowed to a char,
    // so 70 and 79 give "FO".
    if (args.size() < 2 || args[0].type != 'i' || args[1].type != 'i')
        return {};
    return std::string { (char) args[0].i, (char) args[1].i };
}

std::string DecodedMessage::describe() const
{
    std::ostringstream out;
    std::size_t first = 0;
    const auto c = code();
    if (! c.empty())
    {
        out << c;
        // The two ints that form the code are not listed again, so listing starts at the third
        // argument.
        first = 2;
    }

    for (std::size_t k = first; k < args.size(); ++k)
    {
        const auto& a = args[k];
        // A space comes before each item unless nothing has been written yet. For example, code
        // FO, int 3 and string x give "FO 3 'x'".
        if (out.tellp() > 0)
            out << ' ';
        switch (a.type)
        {
            case 'i': out << a.i; break;
            case 'f': out << a.f; break;
            case 's': out << '\'' << a.s << '\''; break;
            case 'b': out << "blob " << a.blob.size(); break;
            // A blob shows only its byte count. An unknown type shows '?' and then its type
            // letter.
            default:  out << '?' << a.type; break;
        }
    }
    return out.str();
}

#if defined (_WIN32)

// liblo is not built for Windows: there the virtual unit's own codec, which
// shares no code with the application's, decodes instead.
std::optional<DecodedMessage> decodeWithLiblo (const std::vector<std::uint8_t>& datagram)
{
    const auto m = unit::osc::decode (datagram.data(), datagram.size());
    if (! m)
        return std::nullopt;

    DecodedMessage d;
    d.path = m->address;
    for (const auto& arg : m->args)
    {
        d.types += arg.type;
        d.args.push_back ({ arg.type, arg.i, arg.f, arg.s, arg.blob });
    }
    return d;
}

#else

std::optional<DecodedMessage> decodeWithLiblo (const std::vector<std::uint8_t>& datagram)
{
    // lo_message_deserialise takes a non-const buffer, so it gets its own copy of the bytes.
    std::vector<std::uint8_t> copy (datagram);
    int result = 0;
    lo_message m = lo_message_deserialise (copy.data(), copy.size(), &result);
    // A null message and a nonzero result code both count as failure.
    if (m == nullptr || result != 0)
        return std::nullopt;

    DecodedMessage d;
    d.path = lo_get_path (copy.data(), (ssize_t) copy.size());
    const char* types = lo_message_get_types (m);
    d.types = types != nullptr ? types : "";
    lo_arg** argv = lo_message_get_argv (m);

    for (std::size_t k = 0; k < d.types.size(); ++k)
    {
        // liblo's argument pointers are only 4-byte aligned: copy, never
        // read through the lo_arg union.
        DecodedArg a;
        a.type = d.types[k];
        const auto* raw = reinterpret_cast<const char*> (argv[k]);
        switch (a.type)
        {
            case 'i': std::memcpy (&a.i, raw, 4); break;
            case 'f': std::memcpy (&a.f, raw, 4); break;
            case 's': a.s = raw; break;
            case 'b':
            {
                std::int32_t size = 0;
                std::memcpy (&size, raw, 4);
                const auto* data = reinterpret_cast<const std::uint8_t*> (raw + 4);
                // A negative blob size is clamped to zero, which leaves the blob empty.
                a.blob.assign (data, data + std::max (0, size));
                break;
            }
            // An argument of any other type keeps only its type letter.
            default: break;
        }
        d.args.push_back (std::move (a));
    }

    // The message is freed only after every argument has been read out of it.
    lo_message_free (m);
    return d;
}

#endif

std::vector<std::string> describeAll (const std::vector<std::vector<std::uint8_t>>& datagrams)
{
    std::vector<std::string> out;
    for (const auto& d : datagrams)
    {
        const auto m = decodeWithLiblo (d);
        out.push_back (m ? m->describe() : std::string ("<undecodable>"));
    }
    return out;
}
