#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

// What a unit sends on the report port, read once from the datagram's bytes
// into small values: one per coded report the application handles, and the
// pieces of the data stream. Reading is strict: every size a datagram
// declares is checked against the bytes it carries, and a datagram with any
// fault gives nothing at all, so that a damaged report is never half applied.
namespace UnitReports
{
    inline constexpr int levelsPerGroup = 10;

    struct SampleClock      { int source = 0, rate = 0; };                                  // "SC"
    struct OutputSettings                                                                   // "OT"
    {
        float freq1 = 0, freq2 = 0, freq3 = 0, nl = 0;
        int source = 0, rate = 0, filter = 0, blue = 0, green = 0, red = 0;
    };
    struct SettingsBlockReady {};                                                           // "RK"
    struct LimiterBlockReady  {};                                                           // "LK"
    struct SettingsRequest    {};                                                           // "RF"
    struct StatusAnswer       {};                                                           // "OK"
    struct InputLevel         { float level = 0; };                                         // "IL"
    struct InputLevelCleared  {};                                                           // "CL"
    struct Levels             { std::array<float, levelsPerGroup> first {}, second {}; };   // "VA"
    struct MasterGain         { float gain = 0; };                                          // "GN"
    struct InputSource        { int source = 0; };                                          // "AA"
    struct Bypass             { bool processing = false; };                                 // "BP"
    struct Mute               { bool on = false; };                                         // "MT"
    struct ClockSource        { int id = 0; };                                              // "CS"
    struct PhantomPower       { bool on = false; };                                         // "48"
    struct Version            { juce::String text; };                                       // "VR"
    struct UnitName           { juce::String name; };                                       // "UN"
    struct BandLevel          { int band = 0; float level = 0; };                           // "LV"
    struct SpectrumReady      { int count = 0; };                                           // "MN"

    // A blob of the data stream, its bytes as they came.
    struct StreamPiece        { std::vector<std::uint8_t> bytes; };

    // The selected unit as the reports name it: its address, and the address
    // text of its reply when it knows itself by another one. Reports that
    // name a unit are read only when they name this one; none while no unit
    // is selected.
    struct Selection
    {
        juce::String address;
        juce::String replyText;

        // The stamp of the selection (Command::SelectedUnit): what is read
        // under one selection is not applied under another.
        std::uint64_t serial = 0;

        bool names (const char* text, std::size_t length) const noexcept;

        std::uint64_t stamp() const noexcept { return serial; }
    };

    // The argument types each coded report must carry after its code letters,
    // and the argument that must name the selected unit (-1: none). More
    // arguments than listed are allowed.
    struct Row
    {
        char c1, c2;
        const char* argumentTypes;
        int addressIndex;
    };

    // The row of the code letters whose argument types match the types after
    // the code letters (numTypes of them), or nullptr.
    const Row* findRow (char c1, char c2, const char* types, std::size_t numTypes) noexcept;

    // Address every report carries.
    inline constexpr const char* address = "/juce/rotaryknob";

    // Bundles inside bundles deeper than this are refused.
    inline constexpr int maxBundleDepth = 4;
}

using UnitReport = std::variant<UnitReports::SampleClock,
                                UnitReports::OutputSettings,
                                UnitReports::SettingsBlockReady,
                                UnitReports::LimiterBlockReady,
                                UnitReports::SettingsRequest,
                                UnitReports::StatusAnswer,
                                UnitReports::InputLevel,
                                UnitReports::InputLevelCleared,
                                UnitReports::Levels,
                                UnitReports::MasterGain,
                                UnitReports::InputSource,
                                UnitReports::Bypass,
                                UnitReports::Mute,
                                UnitReports::ClockSource,
                                UnitReports::PhantomPower,
                                UnitReports::Version,
                                UnitReports::UnitName,
                                UnitReports::BandLevel,
                                UnitReports::SpectrumReady,
                                UnitReports::StreamPiece>;

namespace UnitReports
{
    // The reports of one datagram (a single message or a bundle of them), in
    // their order, appended to out. Messages with another OSC address, coded
    // reports nobody handles, with too few or other-typed arguments, or that
    // name another unit are left out. False, with nothing appended, for a
    // malformed datagram. Accepted argument types: int32, float32, string
    // and blob.
    bool decodeDatagram (const void* data, std::size_t size, const Selection& selected, std::vector<UnitReport>& out);

    // Whether the report is one that names a unit ("VA", "GN", "AA", "BP",
    // "MT", "CS"): decoded, it named the selected one.
    bool isAddressed (const UnitReport&) noexcept;

    bool isLevels (const UnitReport& r) noexcept;
    bool isStreamPiece (const UnitReport& r) noexcept;
}
