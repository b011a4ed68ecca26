#include "Link.h"

#include <algorithm>

namespace unit
{

Link::Link (Faults f)
    : faults (f),
      incoming (f.seed),
      outgoing (f.seed ^ 0x5bd1e995u),
      jitter (f.seed ^ 0x9e3779b9u),
      pieces (f.seed ^ 0x85ebca6bu)
{
}

double Link::uniform (std::mt19937& random)
{
    // The generator's output is fixed by the standard for a given seed; the
    // library's distributions are not, so the share is taken here.
    return random() / 4294967296.0;
}

bool Link::losesIncoming()
{
    return faults.dropIn > 0 && uniform (incoming) < faults.dropIn;
}

bool Link::losesOutgoing()
{
    return faults.dropOut > 0 && uniform (outgoing) < faults.dropOut;
}

bool Link::losesPiece()
{
    return faults.dropPieces > 0 && uniform (pieces) < faults.dropPieces;
}

double Link::departureMs (double nowMs)
{
    auto at = nowMs + faults.delayMs;
    if (faults.jitterMs > 0)
        at += uniform (jitter) * faults.jitterMs;

    if (departed)
        at = std::max (at, lastDepartureMs);

    lastDepartureMs = at;
    departed = true;
    return at;
}

} // namespace unit
