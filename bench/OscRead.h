#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The earlier strict reading of report-port datagrams into JUCE messages,
// which the app no longer uses (it reads them into typed reports,
// UnitReports::decodeDatagram); kept here only as a reference in the level
// report benchmark. Every size a datagram declares is checked against the
// bytes it carries; a datagram with any fault gives no message at all.
namespace OscRead
{
    // Bundles inside bundles deeper than this are refused.
    constexpr int maxBundleDepth = 4;

    // The messages of one datagram, a single message or a bundle of them, in
    // their order. Accepted argument types: int32, float32, string and blob.
    // False, with nothing added to out, for a malformed datagram.
    bool readDatagram (const void* data, std::size_t size, std::vector<juce::OSCMessage>& out);
}
