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
    if (ordered.size() >= maxMessages || orderedBytes + bytes > maxBytes)
    {
        ++dropped;
        if (UnitReports::isStreamPiece (report))
        {
            streamPieceLostAtEnd = true;
            streamPieceLostStamp = selectionStamp;
        }
        return false;
    }

    // A gap left under another selection says nothing about this one's blocks.
    const auto lostBefore = std::exchange (streamPieceLostAtEnd, false) && streamPieceLostStamp == selectionStamp;

    orderedBytes += bytes;
    ordered.push_back ({ std::move (report), lostBefore, selectionStamp });
    return true;
}

void PendingReports::markLost (std::uint64_t selectionStamp)
{
    const std::lock_guard<std::mutex> guard (lock);
    streamPieceLostAtEnd = true;
    streamPieceLostStamp = selectionStamp;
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

    if (ordered.empty() && streamPieceLostAtEnd && out.size() < maxCount)
    {
        out.push_back ({ std::nullopt, true, streamPieceLostStamp });
        streamPieceLostAtEnd = false;
    }

    if (ordered.empty() && level && out.size() < maxCount)
    {
        out.push_back ({ std::move (*level), false, levelSelectionStamp });
        level.reset();
    }

    return out;
}

std::size_t PendingReports::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ordered.size() + (streamPieceLostAtEnd ? 1 : 0) + (level ? 1 : 0);
}

std::size_t PendingReports::getNumDropped() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return dropped;
}

std::size_t PendingReports::bytesOf (const UnitReport& r)
{
    std::size_t bytes = sizeof (Entry) + 64;

    if (const auto* piece = std::get_if<UnitReports::StreamPiece> (&r))
        bytes += piece->bytes.size();
    else if (const auto* version = std::get_if<UnitReports::Version> (&r))
        bytes += (std::size_t) version->text.getNumBytesAsUTF8();
    else if (const auto* name = std::get_if<UnitReports::UnitName> (&r))
        bytes += (std::size_t) name->name.getNumBytesAsUTF8();

    return bytes;
}
