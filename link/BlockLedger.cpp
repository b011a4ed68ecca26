/*
 * Keeps one Record per block kind in a map, created by the first arrivedWhole or lost for that
 * kind; the queries use find and never create one. forget clears the flags when another unit is
 * selected. Two ledger-wide flags cover what a single record cannot: a spectrum lost since the
 * spectra were last taken, and a loss whose kind was never known.
 */
#include "link/BlockLedger.h"

void BlockLedger::arrivedWhole (Kind kind, juce::Time when)
{
    auto& r = records[kind];
    r.fresh = true;
    r.lossTold = false;
    r.wholeThisSelection = true;
    r.arrived = when;
}

void BlockLedger::lost (Kind kind, juce::Time when)
{
    auto& r = records[kind];
    r.fresh = false;
    r.lossTold = true;
    r.wholeThisSelection = false;
    r.lostAt = when;

    if (isSpectrumKind (kind))
        spectrumLostSinceTaken = true;
}

// Only records that already exist lose freshness. unknownLossTold makes lossUntold false for every
// kind, and only forget clears it: a later whole arrival does not.
void BlockLedger::lostUnknown (juce::Time)
{
    for (auto& entry : records)
        entry.second.fresh = false;

    spectrumLostSinceTaken = true;
    unknownLossTold = true;
}

void BlockLedger::forget()
{
    // The arrived and lostAt times are left as they were, so lastArrival and lastLoss still answer
    // after a new selection.
    for (auto& entry : records)
    {
        entry.second.fresh = false;
        entry.second.lossTold = false;
        entry.second.wholeThisSelection = false;
    }

    spectrumLostSinceTaken = false;
    unknownLossTold = false;
}

bool BlockLedger::lossUntold (Kind kind) const
{
    const auto* r = find (kind);
    // True when no unknown loss was told and the kind has no record, or is neither fresh nor told
    // lost. A block that arrived whole and was then taken (fresh false, lossTold false) counts as
    // untold too.
    return ! unknownLossTold && (r == nullptr || (! r->fresh && ! r->lossTold));
}

const BlockLedger::Record* BlockLedger::find (Kind kind) const
{
    const auto it = records.find (kind);
    return it == records.end() ? nullptr : &it->second;
}

bool BlockLedger::isFresh (Kind kind) const
{
    const auto* r = find (kind);
    return r != nullptr && r->fresh;
}

bool BlockLedger::arrivedWholeThisSelection (Kind kind) const
{
    const auto* r = find (kind);
    return r != nullptr && r->wholeThisSelection;
}

bool BlockLedger::takeFresh (Kind kind)
{
    const auto it = records.find (kind);
    if (it == records.end())
        return false;

    // std::exchange returns the old flag and clears it: a second call before the next arrival
    // returns false.
    return std::exchange (it->second.fresh, false);
}

bool BlockLedger::takeFreshSpectra (int k)
{
    // The answer is worked out before the loop clears every spectrum's freshness, spectrum k's
    // included.
    const auto whole = isFresh (spectrumKind (k)) && ! spectrumLostSinceTaken;

    for (auto& entry : records)
        if (isSpectrumKind (entry.first))
            entry.second.fresh = false;

    spectrumLostSinceTaken = false;
    return whole;
}

juce::Time BlockLedger::lastArrival (Kind kind) const
{
    const auto* r = find (kind);
    // A default juce::Time holds zero milliseconds, the start of the epoch.
    return r != nullptr ? r->arrived : juce::Time();
}

juce::Time BlockLedger::lastLoss (Kind kind) const
{
    const auto* r = find (kind);
    return r != nullptr ? r->lostAt : juce::Time();
}
