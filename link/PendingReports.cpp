/*
 * Queues reports for the message thread under one mutex: level reports overwrite a single slot,
 * and the others go into a FIFO bounded by maxMessages and an estimated byte total. Dropped
 * reports and lost datagrams are remembered as a gap tied to a selection stamp. The gap is
 * attached to the next report added under that stamp, or handed out as an entry without a report
 * once the queue has drained. take hands out ordered entries first, then a pending gap, then the
 * level report.
 */
#include "link/PendingReports.h"

#include <utility>

bool PendingReports::add (UnitReport report, std::uint64_t selectionStamp)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (UnitReports::isLevels (report))
    {
        level = std::move (report);
        levelSelectionStamp = selectionStamp;
        return true;
    }

    const auto bytes = bytesOf (report);
    // Either bound rejects a report; e.g. with 4096 entries waiting, the next one is dropped
    // however small it is.
    if (ordered.size() >= maxMessages || orderedBytes + bytes > maxBytes)
    {
        ++dropped;
        noteGap (UnitReports::isStreamPiece (report), selectionStamp);
        return false;
    }

    const auto gap = std::exchange (gapAtEnd, {});
    // A gap noted under another selection is cleared without being attached, so a report never
    // carries a loss from an earlier selection.
    const auto gapHere = gap.stamp == selectionStamp;

    orderedBytes += bytes;
    ordered.push_back ({ std::move (report), gapHere && gap.piece, gapHere && gap.report, selectionStamp });
    return true;
}

void PendingReports::noteGap (bool piece, std::uint64_t selectionStamp)
{
    // A different stamp starts a fresh gap, dropping the flags left from the earlier selection.
    if (gapAtEnd.stamp != selectionStamp)
        gapAtEnd = { false, false, selectionStamp };

    (piece ? gapAtEnd.piece : gapAtEnd.report) = true;
}

void PendingReports::markLost (std::uint64_t selectionStamp)
{
    const std::lock_guard<std::mutex> guard (lock);
    noteGap (true, selectionStamp);
}

std::vector<PendingReports::Entry> PendingReports::take (std::size_t maxCount)
{
    const std::lock_guard<std::mutex> guard (lock);

    std::vector<Entry> out;
    while (! ordered.empty() && out.size() < maxCount)
    {
        orderedBytes -= bytesOf (*ordered.front().report);
        out.push_back (std::move (ordered.front()));
        ordered.pop_front();
    }

    // The gap belongs after the last waiting report, so it is handed out only once all of them
    // have been taken, and only if room remains.
    if (ordered.empty() && gapAtEnd.any() && out.size() < maxCount)
    {
        const auto gap = std::exchange (gapAtEnd, {});
        out.push_back ({ std::nullopt, gap.piece, gap.report, gap.stamp });
    }

    // The level report comes last, after everything older, and only when the ordered queue is
    // empty.
    if (ordered.empty() && level && out.size() < maxCount)
    {
        out.push_back ({ std::move (*level), false, false, levelSelectionStamp });
        level.reset();
    }

    return out;
}

void PendingReports::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    ordered.clear();
    orderedBytes = 0;
    level.reset();
    gapAtEnd = {};
}

std::size_t PendingReports::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // The gap mark and the level report count as one entry each, matching what take would hand
    // out.
    return ordered.size() + (gapAtEnd.any() ? 1 : 0) + (level ? 1 : 0);
}

std::size_t PendingReports::getNumDropped() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return dropped;
}

std::size_t PendingReports::bytesOf (const UnitReport& r)
{
    // An estimate: the entry size plus a fixed 64, plus the payload of the kinds that carry
    // variable data; other reports cost only the fixed part.
    std::size_t bytes = sizeof (Entry) + 64;

    if (const auto* piece = std::get_if<UnitReports::StreamPiece> (&r))
        bytes += piece->bytes.size();
    else if (const auto* version = std::get_if<UnitReports::Version> (&r))
        bytes += (std::size_t) version->text.getNumBytesAsUTF8();
    else if (const auto* name = std::get_if<UnitReports::UnitName> (&r))
        bytes += (std::size_t) name->name.getNumBytesAsUTF8();

    return bytes;
}
