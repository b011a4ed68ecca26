#pragma once

#include "UnitState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Every setting the unit holds as a plain text document, one fact a line:
//
//   veld72-unit state
//   name <the unit's name>
//   setting <key> <argument>...    e.g. "setting GA -6.5", "setting LV/3 3 -2"
//   lmt <32 numbers>               the compressor settings block, byte by byte
//   points <n> <x> <y> <X[0..n-1]> <Y[0..n-1]>   the target-curve points
//   spectra <number>...            the spectra it keeps (1..5, 11, 12)
//   received <count>               the coded commands it has received so far
//   end
//
// Keys are those of UnitState (code letters, "/channel" for "LV", "MT" and
// "HI"); integers are written in decimal, floats with nine significant
// digits, so they read back exactly. A setting never sent has its start value.
namespace unit
{

std::string stateDocument (const UnitState&, std::uint64_t commandsReceived = 0);

struct StateDocument
{
    std::string name;
    std::map<std::string, std::vector<double>> settings;
    std::vector<int> lmt;
    std::vector<double> points;
    std::vector<int> spectra;
    std::uint64_t received = 0;
};

// Nothing unless the text is a whole document (it ends with "end").
std::optional<StateDocument> parseStateDocument (const std::string& text);

} // namespace unit
