#pragma once

// Reports as the unit sends them, for the Receiver tests: datagrams handed to
// the Receiver as its reading thread hands them over, or sent to its report
// port.

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "link/OscWire.h"
#include "link/Receiver.h"
#include "link/UnitReports.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ReceiverTest
{
    using Blob = std::vector<char>;
    using Arg = std::variant<int, float, std::string, Blob>;

    inline std::vector<std::uint8_t> datagram (const std::vector<Arg>& args)
    {
        veld72::osc::MessageWriter w;
        w.begin (veld72::osc::kAddress);
        for (const auto& a : args)
        {
            if (auto* i = std::get_if<int> (&a))                  w.addInt32 (*i);
            else if (auto* f = std::get_if<float> (&a))           w.addFloat32 (*f);
            else if (auto* s = std::get_if<std::string> (&a))     w.addString (s->data(), s->size());
            else if (auto* b = std::get_if<Blob> (&a))            w.addBlob (b->data(), b->size());
        }
        std::size_t size = 0;
        const auto* data = w.finish (size);
        return { data, data + size };
    }

    // A coded report: the two code letters, then the arguments.
    inline std::vector<std::uint8_t> report (const char* code, std::vector<Arg> args = {})
    {
        args.insert (args.begin(), { (int) code[0], (int) code[1] });
        return datagram (args);
    }

    // Little-endian words as one blob.
    inline Blob words (std::initializer_list<std::uint32_t> ws)
    {
        Blob out;
        for (auto w : ws)
        {
            std::uint8_t b[4];
            CacheFiles::wordToBytes (w, b);
            out.insert (out.end(), b, b + 4);
        }
        return out;
    }

    inline std::vector<std::uint8_t> fileBytes (const juce::String& path)
    {
        juce::MemoryBlock mb;
        if (! juce::File (path).loadFileAsData (mb))
            return {};
        const auto* p = static_cast<const std::uint8_t*> (mb.getData());
        return { p, p + mb.getSize() };
    }

    // Typed reports as the reading thread queues them.
    inline UnitReport streamPiece (const Blob& b)
    {
        return UnitReports::StreamPiece { std::vector<std::uint8_t> (b.begin(), b.end()) };
    }

    inline UnitReport levels (float firstOfFirstGroup)
    {
        UnitReports::Levels l;
        l.first[0] = firstOfFirstGroup;
        return l;
    }

    // The datagram as the selected unit sends it: read as the reading thread
    // reads it, with the selection's stamp, and handled at once as the message
    // thread does.
    inline void receive (Receiver& r, const std::vector<std::uint8_t>& d,
                         const juce::String& sender = sendCommand.getCurrentIpAddr())
    {
        r.receiveDatagram (d.data(), d.size(), sender);
        r.handlePendingReports();
    }

    // A block of the data stream in one piece: start word, data, closing word.
    inline void receiveBlock (Receiver& r, std::uint32_t startWord, const std::vector<std::uint32_t>& ws)
    {
        receive (r, datagram ({ words ({ startWord }) }));
        Blob data;
        for (auto w : ws)
        {
            std::uint8_t b[4];
            CacheFiles::wordToBytes (w, b);
            data.insert (data.end(), b, b + 4);
        }
        if (! data.empty())
            receive (r, datagram ({ data }));
        receive (r, datagram ({ words ({ 85 }) }));
    }

    // 2^24 x 10^(dB / 20): the level report's value for a level in dB.
    inline float levelValue (float db)
    {
        return (float) (16777216.0 * std::pow (10.0, db / 20.0));
    }
}
