#pragma once

#include "link/UnitReports.h"

#include <deque>
#include <mutex>
#include <optional>

// The reports waiting for the message thread. Level reports replace each
// other, so only the newest waits; everything else keeps its order, up to a
// bound on count and bytes past which new reports are dropped. A flood thus
// costs a bounded amount of memory. Where a piece of the data stream was
// dropped, the queue says so in its place, so that the block it belonged to
// is known to be broken; where a coded report was dropped, likewise, so that
// the user hears that something the unit said is missing.
class PendingReports
{
public:
    static constexpr std::size_t maxMessages = 4096;
    static constexpr std::size_t maxBytes = 8 * 1024 * 1024;

    struct Entry
    {
        std::optional<UnitReport> report;          // none: only the mark below
        bool streamPieceLostBefore = false;        // data-stream pieces were dropped just before this entry
        bool reportLostBefore = false;             // coded reports were dropped just before this entry
        std::uint64_t selectionStamp = 0;          // the selection the report was read under
    };

    // False when the report was dropped because the queue is full.
    bool add (UnitReport report, std::uint64_t selectionStamp = 0);

    // Datagrams that never reached the queue were lost (the system dropped
    // them): the next entry says so, as for a dropped stream piece, since
    // any of them may have been one.
    void markLost (std::uint64_t selectionStamp);

    // Up to maxCount of the oldest waiting entries, then the level report
    // once nothing else waits.
    std::vector<Entry> take (std::size_t maxCount);

    // Drops everything waiting, marks of gaps too.
    void clear();

    std::size_t size() const;
    std::size_t getNumDropped() const;

private:
    static std::size_t bytesOf (const UnitReport&);

    // What was dropped after the last entry waiting, under one selection:
    // a gap left under an earlier one says nothing about this one's.
    struct Gap
    {
        bool piece = false, report = false;
        std::uint64_t stamp = 0;
        bool any() const noexcept { return piece || report; }
    };

    void noteGap (bool piece, std::uint64_t selectionStamp);

    mutable std::mutex lock;
    std::deque<Entry> ordered;
    std::optional<UnitReport> level;
    std::uint64_t levelSelectionStamp = 0;
    std::size_t orderedBytes = 0;
    std::size_t dropped = 0;
    Gap gapAtEnd;
};
