#pragma once

#include "OscCodec.h"
#include "Synthesis.h"
#include "UnitState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unit
{

struct Endpoint
{
    std::uint32_t host = 0;   // IPv4, host byte order
    std::uint16_t port = 0;
};

std::string toText (Endpoint);

// Which of the unit's two sockets a datagram leaves through.
enum class Via { discovery, command };

// Where a datagram reached the unit from, and at which of its addresses.
struct Arrival
{
    Endpoint from;
    std::uint32_t reachedAt = 0;   // IPv4, host byte order; 0 for a broadcast
    std::string ownAddress;        // the address text the unit answers with
};

struct Outgoing
{
    Endpoint to;
    std::uint32_t source = 0;    // the local address it leaves from; 0: the system's choice
    Via via = Via::command;
    double delayMs = 0;          // unit time, before the time scale
    std::vector<std::uint8_t> bytes;
    std::string what;            // for the log
    bool blockPiece = false;     // a datagram of a data block (start or closing word, header, piece)
};

struct Handled
{
    std::string received;        // for the log; "" for a datagram that was ignored
    std::vector<Outgoing> replies;
};

// The unit's behaviour without its sockets and clocks: what it does with a
// datagram on its discovery port and on its command port, what it sends when
// a measurement or the processing ends, and its level reports. Time is the
// unit's own, in milliseconds, moved on by advanceTo.
class VirtualUnit
{
public:
    static constexpr int discoveryPort = 12811;
    static constexpr int commandPort = 9001;
    static constexpr int reportPort = 9002;
    static constexpr std::size_t replySize = 16;

    struct Settings
    {
        std::string name = "VELD72 unit";
        bool silent = false;             // never answer "NS"
        double discoveryDelayMs = 0;     // before the discovery reply
        int reportPort = VirtualUnit::reportPort;
        double pointMs = 9000;           // measuring one point, within the app's ten seconds
        double processingMs = 58000;     // the processing after the point sets, within the app's sixty seconds
        double busyMs = 12000;           // the part of it in which polls go unanswered
        std::vector<synth::PointFault> faultyPoints;   // points measured badly on purpose
    };

    explicit VirtualUnit (Settings);

    // The discovery reply goes back to the requester's address and port, the
    // reports to the same host's report port, each from the address the
    // datagram reached; the arrival's own address text is the one given in
    // the discovery reply and in addressed reports.
    Handled onDiscoveryDatagram (const std::uint8_t* data, std::size_t size, const Arrival&);
    Handled onCommandDatagram (const std::uint8_t* data, std::size_t size, const Arrival&);

    // Moves the unit's clock on and returns what it sends by then: the
    // spectrum of a point measured, the results of the processing.
    std::vector<Outgoing> advanceTo (double unitMs);

    // When advanceTo next has something to send; nothing while idle.
    std::optional<double> nextEventMs() const;

    // The level reports of the moment ("VA", and "IL" while in measurement
    // mode), to the application that selected the unit; none before that.
    std::vector<Outgoing> levelReports (double seconds) const;

    // What the unit's own front panel does: a setting changed on the unit
    // ("GA -6", "LV 3 -2", "MU 1", "OP 0", "SE 1", "UN Hall"), then reported
    // to the application that selected it as the unit reports that setting.
    // Returns the reports, or nothing when the text is not such a setting.
    std::optional<std::vector<Outgoing>> frontPanel (const std::string& text);

    // The unit sends its state again as after a selection: its reports and
    // data blocks, to the application that selected it (nothing before).
    std::vector<Outgoing> reportState() const;

    void setSilent (bool shouldBeSilent) noexcept { settings.silent = shouldBeSilent; }
    bool isSilent() const noexcept                { return settings.silent; }

    // Processing and not answering polls.
    bool isBusy() const noexcept;
    bool isMeasuring() const noexcept             { return measurement.has_value(); }

    const UnitState& getState() const noexcept    { return state; }

    // The coded commands received so far (status polls included).
    std::uint64_t getCommandsReceived() const noexcept { return commandsReceived; }

    // The 16-byte discovery reply: the address text, zero-terminated and
    // padded with zeros (cut to 15 characters).
    static std::vector<std::uint8_t> discoveryReply (const std::string& ownAddress);

private:
    Outgoing report (const Arrival& to, const osc::Message&) const;
    void reportAll (std::vector<Outgoing>& out, const Arrival& to, const std::vector<osc::Message>&) const;
    void startMeasurement (int point, const Arrival&);
    void startProcessing (const Arrival&);
    void resetMeasurement();

    Settings settings;
    UnitState state;
    bool selectionRequested = false;
    std::uint64_t commandsReceived = 0;
    double now = 0;

    std::optional<Arrival> selectedBy;

    struct Measurement { int point; double due; Arrival to; };
    std::optional<Measurement> measurement;

    struct Processing { double started; Arrival to; };
    std::optional<Processing> processing;

    int takes[6] = {};
};

} // namespace unit
