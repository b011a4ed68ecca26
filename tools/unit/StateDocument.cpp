/*
 * Writes a UnitState as the line-based text document described in StateDocument.h, and reads such
 * text back into a plain StateDocument of numbers. The writer and parser share only the keywords
 * and the rule that the document ends with "end".
 */
#include "StateDocument.h"

#include "Blocks.h"

#include <cstdio>
#include <sstream>

namespace unit
{

namespace
{
    // Nine significant digits are enough for a float to read back as the same float.
    std::string number (float f)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", (double) f);
        return text;
    }
}

std::string stateDocument (const UnitState& state, std::uint64_t commandsReceived)
{
    std::ostringstream out;
    out << "veld72-unit state\n";
    out << "name " << state.name << '\n';

    for (const auto& [key, args] : state.heldSettings())
    {
        // "UN" is left out of the setting lines.
        if (key == "UN")
            continue;

        out << "setting " << key;
        for (const auto& a : args)
            out << ' ' << (a.type == 'i' ? std::to_string (a.i) : number (a.f));
        out << '\n';
    }

    if (const auto lmt = state.blocks.find (blocks::lmt); lmt != state.blocks.end())
    {
        out << "lmt";
        // Each byte is written through int, so it prints as a number rather than a character.
        for (auto b : lmt->second)
            out << ' ' << (int) b;
        out << '\n';
    }

    if (const auto points = state.blocks.find (blocks::despoint); points != state.blocks.end())
    {
        const auto& record = points->second;
        out << "points " << blocks::word (record, 0);
        // Word 0 is the integer count. Every further 4-byte word is read as a float, and a
        // trailing part shorter than 4 bytes is not written.
        for (std::size_t i = 1; 4 * i < record.size(); ++i)
            out << ' ' << number (blocks::floatWord (record, i));
        out << '\n';
    }

    out << "spectra";
    for (const auto& entry : state.spectra)
        out << ' ' << entry.first;
    out << "\nreceived " << commandsReceived << "\nend\n";
    return out.str();
}

std::optional<StateDocument> parseStateDocument (const std::string& text)
{
    std::istringstream in (text);
    std::string line;
    // The header line must match exactly, with no trailing spaces.
    if (! std::getline (in, line) || line != "veld72-unit state")
        return std::nullopt;

    StateDocument d;
    while (std::getline (in, line))
    {
        std::istringstream words (line);
        std::string kind;
        words >> kind;

        if (kind == "end")
            return d;

        if (kind == "name")
        {
            // Everything after "name " is kept, spaces included. A bare "name" line gives an empty
            // name.
            d.name = line.size() > 5 ? line.substr (5) : std::string();
            continue;
        }

        if (kind == "setting")
        {
            std::string key;
            words >> key;
            // Repeated lines for the same key append to one vector. Integer arguments are read as
            // doubles.
            auto& values = d.settings[key];
            for (double v; words >> v;)
                values.push_back (v);
        }
        else if (kind == "lmt")
        {
            for (int v; words >> v;)
                d.lmt.push_back (v);
        }
        else if (kind == "points")
        {
            // The first value kept is the count n, still in front of the coordinates.
            for (double v; words >> v;)
                d.points.push_back (v);
        }
        else if (kind == "received")
        {
            words >> d.received;
        }
        else if (kind == "spectra")
        {
            for (int v; words >> v;)
                d.spectra.push_back (v);
        }
    }

    // Reached when the text runs out before an "end" line. Lines with an unknown keyword are
    // skipped silently.
    return std::nullopt;
}

} // namespace unit
