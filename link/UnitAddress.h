#pragma once

#include <juce_core/juce_core.h>

#include <variant>

// Addresses the user types to reach a unit that broadcasts do not find:
// dotted IPv4, optionally followed by a colon and the unit's command port.
namespace UnitAddress
{
    constexpr int defaultCommandPort = 9001;

    struct Endpoint
    {
        juce::String host;
        int commandPort = defaultCommandPort;

        // "192.0.2.20", or "127.0.0.1:19001" when the port is not the usual one.
        juce::String toText() const;

        bool operator== (const Endpoint& other) const { return host == other.host && commandPort == other.commandPort; }
    };

    // An endpoint, or a message for the user that says what is wrong with
    // the text. Spaces around the text are ignored; nothing else is lenient:
    // four decimal numbers 0..255 without leading zeros, a port 1..65535.
    // Addresses no unit can have (0.0.0.0, broadcast, multicast) are refused.
    std::variant<Endpoint, juce::String> parse (const juce::String& text);

    // The slot (1..4) a unit added by its address takes: the first whose
    // button shows no address ("0.0.0.0"), or the last when all four do.
    int slotForNewUnit (const juce::StringArray& buttonTexts);
}
