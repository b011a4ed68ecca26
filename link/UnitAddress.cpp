/*
 * Turns what the user typed into a host and command port, or into a message saying what is wrong,
 * and picks the slot that a unit added by its address takes. parse trims the text and splits it at
 * the first colon. It checks the four dotted decimal parts with decimal and refuses the all-zero
 * address, the all-255 address and any first byte from 224 to 239. It then reads the optional
 * port. Every refusal ends with the same example sentence.
 */
#include "link/UnitAddress.h"

#include <optional>

namespace
{
    // A decimal number of at most maxDigits digits, without sign or leading
    // zero, no greater than maxValue.
    std::optional<int> decimal (const juce::String& text, int maxDigits, int maxValue)
    {
        if (text.isEmpty() || text.length() > maxDigits || ! text.containsOnly ("0123456789"))
            return std::nullopt;
        // Leading zeros are refused: "01" fails while a lone "0" passes.
        if (text.length() > 1 && text[0] == '0')
            return std::nullopt;

        // getIntValue cannot overflow here, because the text has at most maxDigits digits and the
        // callers pass 3 or 5.
        const int value = text.getIntValue();
        if (value > maxValue)
            return std::nullopt;
        return value;
    }

    juce::String quoted (const juce::String& text)
    {
        // Long or odd input is shown short, so the message stays readable.
        const auto shown = text.length() > 40 ? text.substring (0, 40) + "..." : text;
        return "\"" + shown + "\"";
    }

    const juce::String example = " Type the unit's IPv4 address, for example 192.0.2.20, optionally with its command port, for example 127.0.0.1:19001.";
}

juce::String UnitAddress::Endpoint::toText() const
{
    // The default port is left out, so parsing the text of an endpoint that parse returned gives
    // the same endpoint back.
    return commandPort == defaultCommandPort ? host : host + ":" + juce::String (commandPort);
}

std::variant<UnitAddress::Endpoint, juce::String> UnitAddress::parse (const juce::String& typed)
{
    const auto text = typed.trim();

    if (text.isEmpty())
        return juce::String ("No address was typed." + example);

    const auto hostText = text.upToFirstOccurrenceOf (":", false, false);
    const bool hasPort = text.containsChar (':');
    const auto portText = text.fromFirstOccurrenceOf (":", false, false);

    juce::StringArray parts;
    parts.addTokens (hostText, ".", {});

    std::optional<int> bytes[4];
    const bool fourParts = parts.size() == 4;
    bool valid = fourParts;
    for (int k = 0; valid && k < 4; ++k)
    {
        bytes[k] = decimal (parts[k], 3, 255);
        valid = bytes[k].has_value();
    }

    if (! valid)
        return quoted (text) + " is not an IPv4 address." + example;

    const auto first = *bytes[0];
    const bool unspecified = first == 0 && *bytes[1] == 0 && *bytes[2] == 0 && *bytes[3] == 0;
    const bool broadcast = first == 255 && *bytes[1] == 255 && *bytes[2] == 255 && *bytes[3] == 255;

    if (unspecified || broadcast || (first >= 224 && first <= 239))
        return quoted (hostText) + " cannot be the address of a unit (it is a "
                 + juce::String (unspecified ? "placeholder" : broadcast ? "broadcast" : "multicast") + " address)." + example;

    Endpoint endpoint { hostText, defaultCommandPort };

    if (hasPort)
    {
        const auto port = decimal (portText, 5, 65535);
        if (! port || *port == 0)
            return quoted (portText) + " is not a port number: a port is a whole number from 1 to 65535." + example;
        endpoint.commandPort = *port;
    }

    return endpoint;
}

int UnitAddress::slotForNewUnit (const juce::StringArray& buttonTexts)
{
    for (int k = 0; k < 4 && k < buttonTexts.size(); ++k)
        if (buttonTexts[k] == "0.0.0.0")
            return k + 1;
    return 4;
}
