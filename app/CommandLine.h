#pragma once

#include "link/UnitAddress.h"

#include <optional>

// The command line: the app takes one option, for scripts and the try-out
// with the virtual unit; nothing else depends on it.
//   --unit HOST[:PORT]   that unit's address in slot 1 at start
//   --help               what the options are
namespace CommandLine
{
    struct Options
    {
        bool help = false;
        std::optional<UnitAddress::Endpoint> unit;
        juce::String error;   // for the user; empty when the line was understood
    };

    Options parse (const juce::StringArray& arguments);

    juce::String helpText();
}
