/*
 * Simulates the unit on the network. Discovery and command datagrams come in through two handlers
 * that return Outgoing replies, while timed work is driven from outside through nextEventMs and
 * advanceTo. Commands are stored in UnitState, and the handlers add the unit's behaviour around
 * it: selection by "SR" then "SL", the "PN" measurement of a point, and the processing started by
 * "DP" or "AT". Finished measurements and processing report to the sender that started them,
 * whereas frontPanel, reportState and levelReports report to the last selector. Time only moves
 * forward, to the largest value advanceTo has been given.
 */
#include "VirtualUnit.h"

#include "Blocks.h"
#include "Reports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

namespace unit
{

std::string toText (Endpoint e)
{
    // The host's first dotted byte is held in its highest eight bits.
    return std::to_string ((e.host >> 24) & 0xff) + "." + std::to_string ((e.host >> 16) & 0xff) + "."
         + std::to_string ((e.host >> 8) & 0xff) + "." + std::to_string (e.host & 0xff)
         + ":" + std::to_string (e.port);
}

VirtualUnit::VirtualUnit (Settings s)
    : settings (std::move (s)), state (settings.name)
{
}

std::vector<std::uint8_t> VirtualUnit::discoveryReply (const std::string& ownAddress)
{
    std::vector<std::uint8_t> reply (replySize, 0);
    // Copying at most replySize - 1 bytes leaves at least one zero byte at the end, so a long
    // address is cut short but stays terminated.
    std::memcpy (reply.data(), ownAddress.data(), std::min (ownAddress.size(), replySize - 1));
    return reply;
}

Handled VirtualUnit::onDiscoveryDatagram (const std::uint8_t* data, std::size_t size, const Arrival& arrival)
{
    static constexpr char request[] = "GetIPAddr";

    Handled h;
    // Only the exact text, without its terminating zero, matches. Any other datagram gets neither
    // a reply nor a log line.
    if (size != sizeof (request) - 1 || std::memcmp (data, request, size) != 0)
        return h;

    h.received = "GetIPAddr from " + toText (arrival.from);
    h.replies.push_back ({ arrival.from, arrival.reachedAt, Via::discovery, settings.discoveryDelayMs,
                           discoveryReply (arrival.ownAddress),
                           "discovery reply '" + arrival.ownAddress + "' to " + toText (arrival.from) });
    return h;
}

Outgoing VirtualUnit::report (const Arrival& app, const osc::Message& m) const
{
    // Reports go to the sender's host but always to the configured report port, not the port the
    // command came from. They leave with no delay.
    const Endpoint to { app.from.host, (std::uint16_t) settings.reportPort };
    Outgoing out { to, app.reachedAt, Via::command, 0, osc::encode (m), m.describe() + " to " + toText (to) };
    // Pieces whose first argument is a blob are marked as block pieces.
    out.blockPiece = ! m.args.empty() && m.args[0].type == 'b';
    return out;
}

void VirtualUnit::reportAll (std::vector<Outgoing>& out, const Arrival& app, const std::vector<osc::Message>& messages) const
{
    for (const auto& m : messages)
        out.push_back (report (app, m));
}

bool VirtualUnit::isBusy() const noexcept
{
    // The unit is busy only during the first busyMs after processing starts, and it is never busy
    // once processing has finished.
    return processing.has_value() && now < processing->started + settings.busyMs;
}

void VirtualUnit::startMeasurement (int point, const Arrival& to)
{
    // Only one measurement runs at a time: a new "PN" replaces one still pending, and the earlier
    // point is never reported.
    measurement = Measurement { point, now + settings.pointMs, to };
}

void VirtualUnit::startProcessing (const Arrival& to)
{
    // The two point sets arrive together: the second does not start it again.
    if (! processing)
        processing = Processing { now, to };
}

void VirtualUnit::resetMeasurement()
{
    // Only the point spectra are erased; the results 11 and 12 are kept.
    measurement.reset();
    for (std::int32_t point = 1; point <= 5; ++point)
        state.spectra.erase (point);
}

Handled VirtualUnit::onCommandDatagram (const std::uint8_t* data, std::size_t size, const Arrival& sender)
{
    Handled h;
    const auto message = osc::decode (data, size);

    // Anything that fails to decode, has another address or carries no arguments is dropped
    // without a log line.
    if (! message || message->address != osc::kAddress || message->args.empty())
        return h;

    h.received = message->describe() + " from " + toText (sender.from);

    // A blob as the first argument is an upload piece, and it gets no reply and no count.
    if (message->args[0].type == 'b')
    {
        const auto note = state.applyBlock (message->args[0].blob);
        if (! note.empty())
            h.received += ": " + note;
        return h;
    }

    const auto code = message->code();
    // Every message with code letters is counted, including those that apply later ignores.
    if (! code.empty())
        ++commandsReceived;

    // NS, SR and SL are handled here and never stored in UnitState. "NS" goes unanswered while the
    // unit is set silent or busy.
    if (code == "NS")
    {
        if (! settings.silent && ! isBusy())
            h.replies.push_back (report (sender, osc::coded ("OK")));
        return h;
    }

    if (code == "SR")
    {
        selectionRequested = true;
        return h;
    }

    if (code == "SL")
    {
        // Selection needs an "SR" before this "SL", and "SL" always clears the request, so a
        // second "SL" on its own sends nothing. The selecting sender then receives the front-panel
        // and level reports.
        if (selectionRequested)
        {
            reportAll (h.replies, sender, selectionReports (state, sender.ownAddress));
            reportAll (h.replies, sender, selectionBlocks (state));
            selectedBy = sender;
        }

        selectionRequested = false;
        return h;
    }

    // From here on the command fits its form. message->args still includes the code letters, so
    // args[2] below is the first real argument.
    if (state.apply (*message).empty())
    {
        h.received += " (ignored)";
        return h;
    }

    const auto& args = message->args;

    // "UN" echoes the stored name, "SA" commits staged uploads, and "CR" with a first value of 0
    // answers "CL".
    if (code == "UN")
        h.replies.push_back (report (sender, osc::coded ("UN", { osc::Arg::string (state.name) })));
    else if (code == "SA")
        h.received += state.commitUploads() ? ": uploaded blocks stored" : ": nothing uploaded";
    else if (code == "CR" && args[2].i == 0)
        h.replies.push_back (report (sender, osc::coded ("CL")));
    else if (code == "PN")
    {
        // Point 0 clears the measurement and 1..5 start one; any other number is only stored.
        const auto point = args[2].i;
        if (point == 0)
            resetMeasurement();
        else if (point >= 1 && point <= 5)
            startMeasurement (point, sender);
    }
    else if (code == "DP" || code == "AT")
        startProcessing (sender);
    else if (code == "MN")
    {
        // A parameter file's measurement is about to arrive: the points it
        // does not have are gone.
        for (std::int32_t point = std::max (1, args[2].i + 1); point <= 5; ++point)
            state.spectra.erase (point);
    }

    return h;
}

std::optional<double> VirtualUnit::nextEventMs() const
{
    std::optional<double> next;
    // The result is the earlier of the measurement's due time and the end of processing, or
    // nullopt when neither is running.
    if (measurement)
        next = measurement->due;
    if (processing)
        next = std::min (next.value_or (1.0e300), processing->started + settings.processingMs);
    return next;
}

std::vector<Outgoing> VirtualUnit::advanceTo (double unitMs)
{
    // An earlier unitMs leaves now where it was.
    now = std::max (now, unitMs);
    std::vector<Outgoing> out;

    if (measurement && measurement->due <= now)
    {
        const auto m = *measurement;
        measurement.reset();

        // takes counts each point's measurements from 1, so every repeat of a point gets noise of
        // its own.
        const auto take = ++takes[m.point];
        state.spectra[m.point] = synth::pointSpectrum (m.point, take);
        // Every configured fault is applied in turn, and withFault changes only the spectrum of
        // the fault's own point.
        for (const auto& fault : settings.faultyPoints)
            state.spectra[m.point] = synth::withFault (std::move (state.spectra[m.point]), m.point, fault);
        reportAll (out, m.to, spectrumBlock (state, m.point));
        out.push_back (report (m.to, osc::coded ("MN", { osc::Arg::int32 (m.point) })));
    }

    // This is checked after the measurement, so both can complete in one call, and a just-finished
    // point then counts in the results.
    if (processing && processing->started + settings.processingMs <= now)
    {
        const auto p = *processing;
        processing.reset();

        // The results use whatever points are measured at this moment. With none, a typical room
        // is used.
        const auto measured = state.measuredPointsDb();
        state.spectra[11] = synth::resultSpectrum (0, measured, state.target);
        state.spectra[12] = synth::resultSpectrum (1, measured, state.target);
        state.blocks[blocks::psdL] = blocks::fromFloats (synth::powerSpectrum (0, measured));
        state.blocks[blocks::psdR] = blocks::fromFloats (synth::powerSpectrum (1, measured));

        reportAll (out, p.to, spectrumBlock (state, 11));
        reportAll (out, p.to, spectrumBlock (state, 12));
        // The count comes from spectraCount, or is 12 when spectraCount gives none.
        out.push_back (report (p.to, osc::coded ("MN", { osc::Arg::int32 (spectraCount (state).value_or (12)) })));
        reportAll (out, p.to, pointRecordBlocks (state));
    }

    return out;
}

std::optional<std::vector<Outgoing>> VirtualUnit::frontPanel (const std::string& text)
{
    std::istringstream in (text);
    std::string code;
    in >> code;

    const char* types = UnitState::argumentTypes (code);
    static const std::string changeable[] = { "GA", "LV", "MU", "OP", "SE", "UN" };
    // Only these six codes can be set from the front panel. Any other text yields nullopt and
    // changes nothing.
    if (types == nullptr || std::find (std::begin (changeable), std::end (changeable), code) == std::end (changeable))
        return std::nullopt;

    auto command = osc::coded (code.c_str());
    for (const char* t = types; *t != 0; ++t)
    {
        std::string word;
        if (*t == 's')
        {
            // A string takes the rest of the line, so a name may contain spaces. Words after the
            // last expected argument are ignored.
            std::getline (in >> std::ws, word);
            command.args.push_back (osc::Arg::string (word));
            continue;
        }

        if (! (in >> word))
            return std::nullopt;

        char* end = nullptr;
        if (*t == 'i')
            command.args.push_back (osc::Arg::int32 ((std::int32_t) std::strtol (word.c_str(), &end, 10)));
        else
            command.args.push_back (osc::Arg::float32 (std::strtof (word.c_str(), &end)));

        // The whole word must be a number, so "3x" or a word with no digits is refused.
        if (end == word.c_str() || *end != 0)
            return std::nullopt;
    }

    // The command passes the same checks and storage as one from the network.
    if (state.apply (command).empty())
        return std::nullopt;

    std::vector<Outgoing> out;
    // The command has been applied, but with no selector nothing is reported: an empty list,
    // unlike the nullopt of a refusal.
    if (! selectedBy)
        return out;

    const auto addr = osc::Arg::string (selectedBy->ownAddress);
    const auto& args = command.args;
    osc::Message m;

    // The reports use other codes than the commands: "MU 1" is reported as "MT" 1 with the
    // selector's own address, "LV" carries band and level, and "UN" carries the name.
    if (code == "GA")      m = osc::coded ("GN", { args[2], addr });
    else if (code == "LV") m = osc::coded ("LV", { args[2], args[3] });
    else if (code == "MU") m = osc::coded ("MT", { args[2], addr });
    else if (code == "OP") m = osc::coded ("BP", { args[2], addr });
    else if (code == "SE") m = osc::coded ("AA", { args[2], addr });
    else                   m = osc::coded ("UN", { osc::Arg::string (state.name) });

    out.push_back (report (*selectedBy, m));
    return out;
}

std::vector<Outgoing> VirtualUnit::reportState() const
{
    std::vector<Outgoing> out;
    if (selectedBy)
    {
        // These are the same reports and blocks as a selection, sent to the last selector.
        reportAll (out, *selectedBy, selectionReports (state, selectedBy->ownAddress));
        reportAll (out, *selectedBy, selectionBlocks (state));
    }
    return out;
}

std::vector<Outgoing> VirtualUnit::levelReports (double seconds) const
{
    std::vector<Outgoing> out;
    if (! selectedBy)
        return out;

    // The level report marks the test signal while a point measurement is pending.
    const bool testSignal = measurement.has_value();
    out.push_back (report (*selectedBy, levelReport (state, seconds, testSignal, selectedBy->ownAddress)));

    // Input levels are reported only while the stored "CR" mode is non-zero.
    if (state.intSetting ("CR", 0, 0) != 0)
        out.push_back (report (*selectedBy, inputLevelReport (state, seconds, testSignal)));

    return out;
}

} // namespace unit
