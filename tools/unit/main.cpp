// veld72-unit: a virtual unit that answers VELD72 as a networked processor
// does: discovery, commands, status polls, its state and data blocks after
// selection, level reports, point measurements and the processing after
// them, and uploads.

#include "Controls.h"
#include "Link.h"
#include "Sockets.h"
#include "StateDocument.h"
#include "VirtualUnit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace unit::net;

// Holds every setting parsed from the command line, with the defaults a unit starts from when an
// option is not given.
struct Options
{
    // When empty, ownAddressFor works the address out for each datagram: the bind address if one
    // is set, then the address the datagram reached, then the local address toward its sender.
    std::string address;          // empty: the address the unit is reached at
    std::string bind = "0.0.0.0";
    // Turned into sendFromAddress by the constructor (0 when empty), which sendDue writes as the
    // source of every datagram it sends.
    std::string sendFrom;         // empty: answer from the address the unit is reached at
    unit::VirtualUnit::Settings unit;
    unit::Link::Faults faults;
    // Must be above zero. Unit time is real time multiplied by it, so at 2.0 a unit delay of 9000
    // ms waits 4500 real ms.
    double timeScale = 1.0;
    // Reports per second of real time, from 0 to 1000. At 30 the period is about 33.3 ms, and 0
    // turns the reports off.
    double levelRate = 30.0;
    bool verbose = false;
    int discoveryPort = unit::VirtualUnit::discoveryPort;
    int commandPort = unit::VirtualUnit::commandPort;
    int controlPort = 0;          // 0: no local requests
    // When empty, writeStateFile does nothing, so SIGUSR2 or its console key writes nothing.
    std::string stateFile;        // written on SIGUSR2
};

// Prints only the help text: to stdout for --help, and to stderr from main when an option is
// rejected.
void printUsage (std::FILE* out)
{
    std::fputs (
        "usage: veld72-unit [options]\n"
        "  --address TEXT         address text to answer discovery and to put in reports\n"
        "                         (default: the local address the app reaches the unit at)\n"
        "  --name TEXT            unit name reported after selection (default \"VELD72 unit\")\n"
        "  --silent               never answer status polls (the app shows \"network down\");\n"
#if defined (_WIN32)
        "                         s and Enter on its console toggle this while running\n"
#else
        "                         SIGUSR1 toggles this while running\n"
#endif
        "  --time-scale X         run the unit's clocks X times faster (default 1): measuring a\n"
        "                         point takes 9 s, the processing after the point sets 58 s\n"
        "                         (the first 12 s without answering polls)\n"
        "  --level-rate N         level reports per second while selected (default 30, 0 none)\n"
        "  --discovery-delay MS   wait MS (unit time) before answering discovery (default 0)\n"
        "  --verbose              print every datagram received, sent and lost\n"
        "  --bind ADDR            the unit's address: its command port listens there, and its\n"
        "                         discovery port answers only requests sent to it or broadcast\n"
        "                         on its interface (default 0.0.0.0: every address)\n"
        "  --send-from ADDR       send everything from this address of the unit's (a unit whose\n"
        "                         replies leave by another interface than the one reached)\n"
        "  --discovery-port N     default 12811\n"
        "  --command-port N       default 9001\n"
        "  --report-port N        port the reports go to on the app's host (default 9002)\n"
        "  --faulty-point N:offset:DB  point N (1..5) is measured DB decibels off (-60..60)\n"
        "  --faulty-point N:notch:HZ   point N has a 30 dB deep notch at HZ (20..20000);\n"
        "                         may be given more than once\n"
        "A lossy, slow network (real milliseconds, not scaled by --time-scale):\n"
        "  --delay MS             every datagram the unit sends leaves MS later (default 0)\n"
        "  --jitter MS            and a further random 0..MS later; datagrams keep their order\n"
        "  --drop FRACTION        lose this share of the datagrams in both directions (0..1)\n"
        "  --drop-in FRACTION     of those the unit receives only\n"
        "  --drop-out FRACTION    of those the unit sends only\n"
        "  --drop-pieces FRACTION lose this share of the data blocks' datagrams the unit sends\n"
        "                         (besides --drop-out): blocks cut off, coded reports kept\n"
        "  --seed N               seed of the losses and the jitter (default 1): the same seed\n"
        "                         loses the same datagrams of the same run\n"
        "Its state, for tests:\n"
        "  --state-file PATH      SIGUSR2 (on Windows: w and Enter) writes every setting the unit holds to PATH\n"
        "  --control-port N       take local requests on 127.0.0.1 port N, one a datagram:\n"
        "                         'state' (answered with the state document), 'report' (send\n"
        "                         the state again as after a selection), 'front CODE ARGS'\n"
        "                         (a setting changed on the unit itself and reported: GA, LV,\n"
        "                         MU, OP, SE, UN), 'drop-pieces FRACTION'\n", out);
}

// Reads the arguments left to right and returns false on an unknown option, a missing value or a
// value out of range. A repeated option overwrites the earlier one, except --faulty-point, which
// adds to a list. Order matters for losses: "--drop 0.1 --drop-in 0.5" gives 0.5 in and 0.1 out,
// while the reverse order gives 0.1 both ways.
bool parseOptions (int argc, char** argv, Options& o)
{
    for (int k = 1; k < argc; ++k)
    {
        const std::string arg = argv[k];
        // Moves k past the value it returns. When the option is the last argument it returns
        // nullptr, so "--name" given alone fails.
        const auto value = [&] () -> const char* { return k + 1 < argc ? argv[++k] : nullptr; };
        // strtod must use up the whole text, so "12ms" and an empty value are both rejected.
        const auto number = [&] (double& out) { const char* v = value(); if (v == nullptr) return false; char* end = nullptr; out = std::strtod (v, &end); return end != v && *end == 0; };
        // Accepts only whole numbers from 1 to 65535. The range is checked before the cast, and
        // "9001.5" fails the d != (int) d test.
        const auto port = [&] (int& out) { double d = 0; if (! number (d) || d < 1 || d > 65535 || d != (int) d) return false; out = (int) d; return true; };
        const auto share = [&] (double& out) { return number (out) && out >= 0 && out <= 1; };
        // Allows at most an hour (3600000 ms) of delay or jitter.
        const auto milliseconds = [&] (double& out) { return number (out) && out >= 0 && out <= 3600000; };

        // --help prints to stdout and ends the process at once with status 0, whatever else
        // follows it.
        if (arg == "--help" || arg == "-h")        { printUsage (stdout); std::exit (0); }
        else if (arg == "--silent")                 o.unit.silent = true;
        else if (arg == "--verbose")                o.verbose = true;
        else if (arg == "--address")                { const char* v = value(); if (v == nullptr) return false; o.address = v; }
        else if (arg == "--name")                   { const char* v = value(); if (v == nullptr) return false; o.unit.name = v; }
        else if (arg == "--bind")                   { const char* v = value(); if (v == nullptr) return false; o.bind = v; }
        else if (arg == "--send-from")              { const char* v = value(); if (v == nullptr) return false; o.sendFrom = v; }
        else if (arg == "--time-scale")             { if (! number (o.timeScale) || o.timeScale <= 0) return false; }
        else if (arg == "--level-rate")             { if (! number (o.levelRate) || o.levelRate < 0 || o.levelRate > 1000) return false; }
        else if (arg == "--discovery-delay")        { if (! number (o.unit.discoveryDelayMs) || o.unit.discoveryDelayMs < 0) return false; }
        else if (arg == "--discovery-port")         { if (! port (o.discoveryPort)) return false; }
        else if (arg == "--command-port")           { if (! port (o.commandPort)) return false; }
        else if (arg == "--faulty-point")
        {
            const char* v = value();
            // A missing value and text parsePointFault rejects both end up as an empty optional,
            // which fails the option.
            const auto fault = v != nullptr ? unit::synth::parsePointFault (v) : std::nullopt;
            if (! fault)
                return false;
            o.unit.faultyPoints.push_back (*fault);
        }
        else if (arg == "--report-port")            { if (! port (o.unit.reportPort)) return false; }
        else if (arg == "--delay")                  { if (! milliseconds (o.faults.delayMs)) return false; }
        else if (arg == "--jitter")                 { if (! milliseconds (o.faults.jitterMs)) return false; }
        else if (arg == "--drop")                   { if (! share (o.faults.dropIn)) return false; o.faults.dropOut = o.faults.dropIn; }
        else if (arg == "--drop-in")                { if (! share (o.faults.dropIn)) return false; }
        else if (arg == "--drop-out")               { if (! share (o.faults.dropOut)) return false; }
        else if (arg == "--drop-pieces")            { if (! share (o.faults.dropPieces)) return false; }
        else if (arg == "--control-port")           { if (! port (o.controlPort)) return false; }
        else if (arg == "--state-file")             { const char* v = value(); if (v == nullptr) return false; o.stateFile = v; }
        else if (arg == "--seed")
        {
            double d = 0;
            // The seed must be a whole number from 0 to 4294967295. A value like 1.5 does not
            // survive the cast to uint32 and back, so it is rejected.
            if (! number (d) || d < 0 || d > 4294967295.0 || d != (double) (std::uint32_t) d)
                return false;
            o.faults.seed = (std::uint32_t) d;
        }
        else return false;
    }

    // Also returns true when no arguments are given, which leaves every default in place.
    return true;
}

// Owns the sockets, the virtual unit and the lossy link, and runs the loop between them. An
// incoming datagram may be lost on the way in and is then handed to the unit. Each reply is either
// held in `held` for the unit's own delay or goes straight to toLink. toLink may drop it or give
// it a later departure and appends it to `queue`, and sendDue sends from there in bursts.
class Runner
{
public:
    // nextLevels and nextBurst start at the start time, so the first level report and the first
    // burst are not held back. Only a reference to the options is kept, so they must outlive the
    // Runner; main's local does.
    explicit Runner (const Options& o)
        : options (o), unit (o.unit), link (o.faults), started (Clock::now()), nextLevels (started), nextBurst (started),
          bindAddress (addressOf (o.bind)),
          sendFromAddress (o.sendFrom.empty() ? 0 : addressOf (o.sendFrom))
    {
    }

    // Skips any socket that was never opened, so it also runs correctly after open failed partway.
    ~Runner()
    {
        for (auto socket : { discoveryFd, commandFd, controlFd })
            if (socket != invalidSocket)
                unit::net::close (socket);
    }

    // Opens the discovery socket, then the command socket, then the optional control socket. It
    // stops with a message at the first failure, and the destructor closes whatever was opened
    // before that.
    bool open()
    {
        std::string error;
        // Windows hands a socket bound to one of its addresses the broadcasts
        // that reach that address's interface, so there the discovery port is
        // bound to --bind like the command port: a unit on loopback never
        // hears a request from the network. Linux hands broadcasts only to a
        // socket bound to every address; there the unit answers only those
        // sent to its address or broadcast on its interface (answersDiscoveryFrom).
       #if defined (_WIN32)
        const std::string discoveryAddress = options.bind;
       #else
        const std::string discoveryAddress = "0.0.0.0";
       #endif
        discoveryFd = openUdp (discoveryAddress, options.discoveryPort, true, error);
        if (discoveryFd == invalidSocket)
        {
            std::fprintf (stderr, "veld72-unit: cannot bind UDP port %d: %s\n", options.discoveryPort, error.c_str());
            return false;
        }

        commandFd = openUdp (options.bind, options.commandPort, false, error);
        if (commandFd == invalidSocket)
        {
            std::fprintf (stderr, "veld72-unit: cannot bind UDP port %d on %s: %s\n", options.commandPort,
                          options.bind.c_str(), error.c_str());
            return false;
        }

        // Room for the data blocks of a parameter upload arriving at once.
        setReceiveBuffer (commandFd, 4 * 1024 * 1024);

        // The interface is looked up only when bound to one address; answersDiscoveryFrom uses it
        // to accept broadcasts.
        if (bindAddress != 0)
            bindInterface = interfaceHolding (bindAddress);

        // The control socket listens on loopback only, and handleRequest also checks each sender.
        if (options.controlPort != 0)
        {
            controlFd = openUdp ("127.0.0.1", options.controlPort, false, error);
            if (controlFd == invalidSocket)
            {
                std::fprintf (stderr, "veld72-unit: cannot bind UDP port %d on 127.0.0.1: %s\n", options.controlPort, error.c_str());
                return false;
            }
        }

        return true;
    }

    // Each pass applies the console or signal toggles, waits for a socket or the next due time,
    // advances the unit's clock, then reads, sends the level reports and sends what is due. It
    // loops until a stop is requested.
    void run()
    {
        std::printf ("veld72-unit '%s' ready: discovery port %d, command port %d on %s%s%s\n",
                     options.unit.name.c_str(), options.discoveryPort, options.commandPort, options.bind.c_str(),
                     unit.isSilent() ? ", silent" : "", describeFaults().c_str());

        std::vector<std::uint8_t> buffer (65536);
        int togglesSeen = 0;
        int stateRequestsSeen = 0;

        while (! unit::controls::stopRequested())
        {
            // A changed counter flips silence once per pass, however far the counter has moved.
            if (const auto toggles = unit::controls::silenceToggles(); toggles != togglesSeen)
            {
                togglesSeen = toggles;
                unit.setSilent (! unit.isSilent());
                std::printf ("silent %s\n", unit.isSilent() ? "on" : "off");
            }

            if (const auto requests = unit::controls::stateRequests(); requests != stateRequestsSeen)
            {
                stateRequestsSeen = requests;
                writeStateFile();
            }

            // The count passed is 2 when there is no control socket, so the invalid third entry is
            // never waited on.
            const Socket sockets[3] = { discoveryFd, commandFd, controlFd };
            bool readable[3] = {};
            if (! waitReadable (sockets, readable, controlFd != invalidSocket ? 3 : 2, timeoutMs()))
                continue;   // interrupted by a signal

            // Brings the unit's timed events up to now before any datagram read on this pass is
            // handled, and schedules whatever those events send.
            schedule (unit.advanceTo (unitNow()));

            // Index 0 is the discovery socket and index 1 the command socket; `handle` is told
            // which one it is.
            for (int k = 0; k < 2; ++k)
                if (readable[k])
                    handle (k == 0, unit::net::receive (sockets[k], buffer), buffer);

            if (controlFd != invalidSocket && readable[2])
                handleRequest (unit::net::receive (controlFd, buffer), buffer);

            // Runs before sendDue, so level reports queued on this pass can leave in the same
            // pass.
            sendLevelReports();
            sendDue();
        }

        std::printf ("veld72-unit stopped\n");
    }

private:
    // A datagram on its way out: held while the unit itself waits (before a
    // discovery reply), then queued on the link until it leaves.
    struct Pending
    {
        // A point in real time. It is scaled from unit time for held datagrams and taken from the
        // link for queued ones.
        Clock::time_point due;
        unit::Outgoing datagram;
        // Whether sending or losing it is printed. Level reports are never logged; other datagrams
        // are logged when --verbose is set.
        bool logged = false;
    };

    // Empty when no fault is set; otherwise appended to the ready line. snprintf cuts the text at
    // 199 characters.
    std::string describeFaults() const
    {
        const auto& f = options.faults;
        if (! f.any())
            return {};

        char text[200];
        std::snprintf (text, sizeof (text), ", delay %g ms, jitter %g ms, losing %g in and %g out (seed %u)",
                       f.delayMs, f.jitterMs, f.dropIn, f.dropOut, (unsigned) f.seed);
        return text;
    }

    // A negative size marks a failed receive and is ignored. Incoming loss comes before the
    // discovery address check.
    void handle (bool discovery, const Datagram& d, const std::vector<std::uint8_t>& buffer)
    {
        if (d.size < 0)
            return;

        const auto size = (std::size_t) d.size;

        if (link.losesIncoming())
        {
            if (options.verbose)
                std::printf ("lost %zu bytes from %s on the way in\n", size, unit::toText (d.from).c_str());
            return;
        }

        if (discovery && ! answersDiscoveryFrom (d))
        {
            if (options.verbose)
                std::printf ("recv ignored %zu bytes to %s, not this unit's address\n", size, addressText (d.destination).c_str());
            return;
        }

        // Gives the unit the sender, the address the datagram reached, and the address text the
        // unit should report as its own.
        const unit::Arrival arrival { d.from, d.reachedAt(), ownAddressFor (d) };
        const auto handled = discovery ? unit.onDiscoveryDatagram (buffer.data(), size, arrival)
                                       : unit.onCommandDatagram (buffer.data(), size, arrival);

        if (options.verbose)
            std::printf ("recv %s\n", handled.received.empty() ? ("ignored " + std::to_string (size) + " bytes").c_str()
                                                               : handled.received.c_str());

        schedule (handled.replies);
    }

    // The state document goes to a temporary file first, so a reader never
    // sees half of it.
    void writeStateFile()
    {
        if (options.stateFile.empty())
            return;

        // The .part file is written next to the target. If the rename fails, only a message says
        // so and the .part file is left behind.
        const auto temporary = options.stateFile + ".part";
        {
            // The stream is closed at the end of this block, so everything is flushed before the
            // rename.
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            out << unit::stateDocument (unit.getState(), unit.getCommandsReceived());
        }
        const bool written = std::rename (temporary.c_str(), options.stateFile.c_str()) == 0;
        std::printf ("state %s %s\n", written ? "written to" : "could not be written to", options.stateFile.c_str());
    }

    // A local request: only from this machine's loopback.
    void handleRequest (const Datagram& d, const std::vector<std::uint8_t>& buffer)
    {
        // Accepts only a sender whose address has 127 as its top byte. Any other datagram, and any
        // failed receive, gets no answer at all.
        if (d.size < 0 || (d.from.host >> 24) != 127)
            return;

        const std::string request (buffer.begin(), buffer.begin() + d.size);
        std::string answer = "ok";

        // "report" and "front" answer "ok" and queue the unit's reports through `schedule`, with
        // their losses and delays. Only "state" answers with the document itself.
        if (request == "state")
            answer = unit::stateDocument (unit.getState(), unit.getCommandsReceived());
        else if (request == "report")
            schedule (unit.reportState());
        else if (request.rfind ("front ", 0) == 0)
        {
            // substr (6) drops "front ". An empty optional from frontPanel means the code or its
            // arguments were not recognised.
            if (const auto reports = unit.frontPanel (request.substr (6)))
                schedule (*reports);
            else
                answer = "unknown setting";
        }
        else if (request.rfind ("drop-pieces ", 0) == 0)
        {
            char* end = nullptr;
            // Reads from just past "drop-pieces ", and the rest must be a single number from 0 to
            // 1. "drop-pieces 0.25" sets 0.25, while "drop-pieces 2" answers "not a share".
            const double share = std::strtod (request.c_str() + 12, &end);
            if (end != request.c_str() + 12 && *end == 0 && share >= 0 && share <= 1)
                link.setDropPieces (share);
            else
                answer = "not a share";
        }
        else
            answer = "unknown request";

        if (options.verbose)
            std::printf ("request '%s': %s\n", request.c_str(), request == "state" ? "state sent" : answer.c_str());

        // The answer goes straight back on the control socket and skips the link, so it is never
        // lost or delayed.
        unit::Outgoing reply;
        reply.to = d.from;
        reply.bytes.assign (answer.begin(), answer.end());
        unit::net::send (controlFd, reply);
    }

    // Bound to one address, the unit answers discovery sent to that address
    // or broadcast on its interface, and nothing sent to the machine's other
    // addresses.
    bool answersDiscoveryFrom (const Datagram& d) const
    {
        // Also answers when the destination could not be read, since the request then cannot be
        // told apart from one meant for this unit.
        if (bindAddress == 0 || d.destination == bindAddress || ! d.destinationKnown)
            return true;

        // A reached address of 0 is taken as a broadcast, and it is answered only when it arrived
        // on the bound address's interface.
        const bool broadcast = d.reachedAt() == 0;
        return broadcast && bindInterface != 0 && d.interface == bindInterface;
    }

    std::string ownAddressFor (const Datagram& d) const
    {
        if (! options.address.empty())
            return options.address;
        if (bindAddress != 0)
            return options.bind;
        if (d.reachedAt() != 0)
            return addressText (d.reachedAt());
        return localAddressToward (d.from);
    }

    // Turns unit milliseconds into a real duration: at a time scale of 4, 9000 unit ms is 2250
    // real ms.
    Clock::duration scaled (double unitMs) const
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (unitMs / options.timeScale));
    }

    // Unit milliseconds since the start: real elapsed time multiplied by the time scale.
    double unitNow() const
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - started).count() * options.timeScale;
    }

    // Real milliseconds since the start; this is the clock the link's departure times are counted
    // on.
    double realMs (Clock::time_point t) const
    {
        return std::chrono::duration<double, std::milli> (t - started).count();
    }

    // The reverse of realMs: a real millisecond count turned back into a time point.
    Clock::time_point at (double ms) const
    {
        return started + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (ms));
    }

    // A unit delay is counted in unit time, so it shrinks with --time-scale. Whether a datagram is
    // logged is fixed here, from --verbose.
    void schedule (const std::vector<unit::Outgoing>& datagrams)
    {
        for (const auto& out : datagrams)
        {
            if (out.delayMs > 0)
                held.push_back ({ Clock::now() + scaled (out.delayMs), out, options.verbose });
            else
                toLink (out, options.verbose);
        }
    }

    // A block piece faces the piece loss first and then the ordinary outgoing loss. Anything that
    // gets through is queued no earlier than the last queued datagram. For example, a departure
    // worked out as 40 ms behind one due at 50 ms is sent at 50 ms. This keeps the queue in send
    // order, so sendDue only needs to look at its front.
    void toLink (const unit::Outgoing& out, bool logged)
    {
        if (out.blockPiece && link.losesPiece())
        {
            if (logged)
                std::printf ("lost %s on the way out (a block's piece)\n", out.what.c_str());
            return;
        }

        if (link.losesOutgoing())
        {
            if (logged)
                std::printf ("lost %s on the way out\n", out.what.c_str());
            return;
        }

        const auto now = Clock::now();
        const auto due = options.faults.delayMs > 0 || options.faults.jitterMs > 0 ? at (link.departureMs (realMs (now))) : now;
        queue.push_back ({ std::max (due, queue.empty() ? due : queue.back().due), out, logged });
    }

    // The level reports go out at their own steady rate in real time and are
    // left out of the log.
    void sendLevelReports()
    {
        if (options.levelRate <= 0)
            return;

        const auto now = Clock::now();
        if (now < nextLevels)
            return;

        // After a late pass the schedule restarts from now instead of owing the missed reports, so
        // at most one more follows at once.
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (1.0 / options.levelRate));
        nextLevels = std::max (nextLevels + period, now);

        // The unit is given real seconds since the start, not unit time.
        const double seconds = std::chrono::duration<double> (now - started).count();
        for (const auto& out : unit.levelReports (seconds))
            toLink (out, false);
    }

    // Waits at most 200 ms, cut down to the earliest held datagram, the queue's front (not before
    // the burst pause ends), the unit's next event and the next level report. The +1 rounds up:
    // something due in 3.4 ms gives 3 + 1 = 4, so the wait never ends just short of it. A time
    // already past gives 0.
    int timeoutMs() const
    {
        int timeout = 200;
        const auto now = Clock::now();
        const auto until = [&] (Clock::time_point t)
        {
            return (int) std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (t - now).count() + 1);
        };

        for (const auto& p : held)
            timeout = std::min (timeout, until (p.due));

        if (! queue.empty())
            timeout = std::min (timeout, until (std::max (queue.front().due, nextBurst)));

        if (const auto next = unit.nextEventMs())
            timeout = std::min (timeout, until (started + scaled (*next)));

        if (options.levelRate > 0)
            timeout = std::min (timeout, until (nextLevels));

        return timeout;
    }

    // Sends what is due in the order it was queued, a burst at a time, so
    // that a long run of data blocks does not overrun the application's
    // receive buffer.
    void sendDue()
    {
        // At most 16 datagrams are sent per pass before the pause below.
        static constexpr int burst = 16;

        const auto now = Clock::now();

        // The stable sort keeps datagrams with the same due time in the order they were scheduled.
        std::stable_sort (held.begin(), held.end(), [] (const Pending& a, const Pending& b) { return a.due < b.due; });
        auto ready = held.begin();
        // Held datagrams that are due pass through toLink now, so their losses are drawn only when
        // they are released.
        for (; ready != held.end() && ready->due <= now; ++ready)
            toLink (ready->datagram, ready->logged);
        held.erase (held.begin(), ready);

        // The burst pause holds back only the queue; held datagrams were already moved above.
        if (now < nextBurst)
            return;

        int sent = 0;
        for (; ! queue.empty() && queue.front().due <= now && sent < burst; ++sent)
        {
            const auto& p = queue.front();
            const auto& d = p.datagram;
            auto outgoing = d;
            if (sendFromAddress != 0)
                outgoing.source = sendFromAddress;
            // Datagrams marked as discovery leave from the discovery socket, and everything else
            // leaves from the command socket.
            const auto result = unit::net::send (d.via == unit::Via::discovery ? discoveryFd : commandFd, outgoing);

            // A failed send is only noted in the log. It is removed from the queue like any other
            // and never retried.
            if (p.logged)
                std::printf ("send %s%s\n", d.what.c_str(), result < 0 ? " (failed)" : "");

            queue.pop_front();
        }

        // The rest of a burst goes after a pause of a millisecond.
        if (sent == burst && ! queue.empty() && queue.front().due <= now)
            nextBurst = now + std::chrono::milliseconds (1);
    }

    const Options& options;
    unit::VirtualUnit unit;
    unit::Link link;
    Socket discoveryFd = invalidSocket;
    Socket commandFd = invalidSocket;
    Socket controlFd = invalidSocket;
    // `started` is the zero of both the real and the unit clocks. nextLevels and nextBurst are the
    // earliest times for the next level report and the next burst.
    Clock::time_point started, nextLevels, nextBurst;
    // 0 means no single bind address, or no separate source address for sendFromAddress below.
    std::uint32_t bindAddress = 0;
    std::uint32_t sendFromAddress = 0;
    // The interface holding bindAddress, or 0 when there is none.
    unsigned bindInterface = 0;
    // Kept unsorted until sendDue sorts it. The queue below stays in due order because of the
    // clamp in toLink.
    std::vector<Pending> held;
    std::deque<Pending> queue;
};

} // namespace

// Exits with 2 on a bad command line and with 1 when sockets cannot be used or a port cannot be
// bound. It returns 0 once a stop has been requested.
int main (int argc, char** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        printUsage (stderr);
        return 2;
    }

   #if defined (_WIN32)
    // Windows' C library buffers a line-buffered stream fully.
    std::setvbuf (stdout, nullptr, _IONBF, 0);
   #else
    // Line buffering lets a test reading the output through a pipe see each message as soon as its
    // line ends.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
   #endif

    if (! unit::net::start())
    {
        std::fprintf (stderr, "veld72-unit: the system's sockets cannot be used\n");
        return 1;
    }

    // Sets up the triggers for stopping, for the silence toggle and for the state file, which run
    // polls on every pass.
    unit::controls::install();

    Runner runner (options);
    if (! runner.open())
        return 1;

    runner.run();
    return 0;
}
