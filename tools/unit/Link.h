#pragma once

#include <cstdint>
#include <random>

namespace unit
{

// The faults of a real network between the unit and the application: a share
// of the datagrams lost on the way in and on the way out, and a delay on
// every datagram the unit sends, fixed or with a random part. Each kind of
// decision draws from a random sequence of its own, seeded, so the same seed
// loses the same datagrams of each direction (the first, the fifth, ...)
// and delays them alike, run after run.
//
// Datagrams leave in the order they were sent, as on one link: a datagram
// whose random delay is shorter than that of the one before it waits for it.
// Times are real milliseconds on any steady clock.
class Link
{
public:
    struct Faults
    {
        double dropIn = 0;       // share of the datagrams received that are lost, 0..1
        double dropOut = 0;      // share of the datagrams sent that are lost, 0..1
        double delayMs = 0;      // on every datagram sent
        double jitterMs = 0;     // a further delay, uniform in 0..jitterMs
        std::uint32_t seed = 1;
        double dropPieces = 0;   // share of the data blocks' datagrams sent (start and closing
                                 // words, headers, pieces) that are lost besides, 0..1

        bool any() const noexcept { return dropIn > 0 || dropOut > 0 || dropPieces > 0 || delayMs > 0 || jitterMs > 0; }
    };

    explicit Link (Faults);

    // Whether the next datagram received is lost.
    bool losesIncoming();

    // Whether the next datagram sent is lost.
    bool losesOutgoing();

    // Whether the next datagram of a data block sent is lost (as well as by
    // losesOutgoing): blocks cut off while the coded reports arrive.
    bool losesPiece();

    // Changed while running (a local request of the unit's).
    void setDropPieces (double share) noexcept { faults.dropPieces = share; }

    // When a datagram sent at nowMs leaves.
    double departureMs (double nowMs);

    const Faults& getFaults() const noexcept { return faults; }

private:
    static double uniform (std::mt19937&);

    Faults faults;
    std::mt19937 incoming, outgoing, jitter, pieces;
    double lastDepartureMs = 0;
    bool departed = false;
};

} // namespace unit
