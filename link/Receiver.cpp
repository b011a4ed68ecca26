#include "link/Receiver.h"

#include "link/ExclusivePort.h"
#include "link/UserAlerts.h"
#include "link/DatagramRead.h"
#include "link/Globals.h"

#include <algorithm>
#include <utility>

float Receiver::recieve_va_old[2 * Reports::levelsPerGroup];

//==============================================================================
// Reads the report port. Its wait ends at once when the socket is woken, so
// the application quits without delay.
class Receiver::ReadingThread : public juce::Thread
{
public:
    ReadingThread (Receiver& r, juce::DatagramSocket& s) : juce::Thread ("VELD72 reports"), receiver (r), socket (s) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto ready = socket.waitUntilReady (true, 100);
            if (ready < 0 || threadShouldExit())
                return;
            if (ready == 0)
                continue;

            receiver.readWaitingDatagram();
        }
    }

private:
    Receiver& receiver;
    juce::DatagramSocket& socket;
};

Receiver::Receiver()
    : dispatcher (dataStream, sendCommand, recieve_va_old)
{
    std::fill (std::begin (recieve_va_old), std::end (recieve_va_old), Reports::silentHeldLevel);

    dispatcher.onSpectrumArrived = [this]
    {
        if (onSpectrumArrived)
            onSpectrumArrived();
    };

    if (! bindReportPort())
        showConnectionErrorMessage ("Error: could not connect to UDP port " + juce::String (reportPort) + ".");
}

Receiver::~Receiver()
{
    if (readingThread != nullptr)
    {
        readingThread->signalThreadShouldExit();
        DatagramRead::wakeReader (socket);
        readingThread->stopThread (2000);
    }

    socket.shutdown();

    cancelPendingUpdate();
}

bool Receiver::bindReportPort()
{
    // A taken port is reported, and no program started later shares it.
    if (! ExclusivePort::bind (socket, reportPort))
        return false;

    // A unit sends a selection's blocks, a megabyte and more, in bursts.
    DatagramRead::prepareForBursts (socket, 4 * 1024 * 1024);

    readingThread = std::make_unique<ReadingThread> (*this, socket);
    bound = readingThread->startThread();
    return bound;
}

void Receiver::setPanels (PanelOperations* panels) noexcept
{
    dispatcher.setPanels (panels);
}

bool Receiver::acceptsSender (const Command::SelectedUnit& unit, const juce::String& senderAddress)
{
    // Nothing is heard while no unit is selected: any host could otherwise
    // write the cache files and set the panels.
    if (unit.isNone())
        return false;

    // A unit with several interfaces, or behind address translation, may
    // send from another address than its reply text: the address its
    // discovery reply came from is its own too.
    if (senderAddress == unit.address)
        return true;

    return unit.replySender.isNotEmpty() && senderAddress == unit.replySender;
}

UnitReports::Selection Receiver::selectionOf (const Command::SelectedUnit& unit)
{
    // A unit asked at a typed address may know itself by another address.
    return { unit.address, unit.replyText, unit.stamp };
}

UnitReports::Selection Receiver::currentSelection()
{
    return selectionOf (sendCommand.getSelectedUnit());
}

void Receiver::noteForeignSender (const Command::SelectedUnit& unit, const void* data, std::size_t size,
                                  const juce::String& senderAddress)
{
    if (unit.isNone() || sendCommand.hasForeignSender())
        return;

    std::vector<UnitReport> reports;
    if (! UnitReports::decodeDatagram (data, size, selectionOf (unit), reports))
        return;

    if (std::any_of (reports.begin(), reports.end(), UnitReports::isAddressed))
        sendCommand.noteForeignSender (senderAddress);
}

void Receiver::receiveDatagram (const void* data, std::size_t size, const juce::String& senderAddress)
{
    // One reading of the selection: the sender, the address the reports
    // must name and the stamp they are queued under all belong to it.
    const auto unit = sendCommand.getSelectedUnit();

    if (! acceptsSender (unit, senderAddress))
    {
        // Read only to explain a silent unit: its reports may come from
        // another host than the one selected.
        noteForeignSender (unit, data, size, senderAddress);
        return;
    }

    std::vector<UnitReport> reports;
    if (! UnitReports::decodeDatagram (data, size, selectionOf (unit), reports))
        return;

    bool queued = false;
    for (auto& r : reports)
        queued = pending.add (std::move (r), unit.stamp) || queued;

    if (queued)
        triggerAsyncUpdate();
}

void Receiver::readWaitingDatagram()
{
    const std::lock_guard<std::mutex> guard (readLock);

    juce::String senderAddress;
    int senderPort = 0;
    auto droppedNow = droppedSoFar;
    const auto bytesRead = DatagramRead::read (socket, readBuffer.getData(), readBufferSize, senderAddress, senderPort, &droppedNow);

    if (droppedNow != std::exchange (droppedSoFar, droppedNow))
        datagramsDropped();

    if (bytesRead > 0)
        receiveDatagram (readBuffer.getData(), (std::size_t) bytesRead, senderAddress);
}

void Receiver::emptyReportBuffer()
{
    const std::lock_guard<std::mutex> guard (readLock);

    // Bounded: the buffer holds a few megabytes, a few thousand datagrams of
    // a unit's blocks; a host that sends faster than this reads is cut off.
    constexpr int mostDatagrams = 1 << 16;

    if (bound)
    {
        for (int k = 0; k < mostDatagrams; ++k)
        {
            juce::String senderAddress;
            int senderPort = 0;
            if (DatagramRead::read (socket, readBuffer.getData(), readBufferSize, senderAddress, senderPort, &droppedSoFar) <= 0)
                break;
        }
    }

    // Read since the switch but sent before it: none of it is the new
    // selection's.
    pending.clear();
}

void Receiver::datagramsDropped()
{
    const auto unit = sendCommand.getSelectedUnit();
    if (unit.isNone())
        return;

    pending.markLost (unit.stamp);
    triggerAsyncUpdate();
}

void Receiver::handleAsyncUpdate()
{
    handleEntries (pending.take (reportsPerTurn));

    if (pending.size() > 0)
        triggerAsyncUpdate();
}

void Receiver::handlePendingReports()
{
    while (pending.size() > 0)
        handleEntries (pending.take (reportsPerTurn));
}

void Receiver::followSelection (std::uint64_t stamp)
{
    if (stamp == streamStamp)
        return;

    // The previous unit's unfinished block is neither its nor the new
    // unit's: dropped without a word, and nothing it sent is read any more.
    dataStream.selectionChanged();
    streamStamp = stamp;
}

void Receiver::handleEntries (std::vector<PendingReports::Entry> entries)
{
    // Everything read under an earlier selection belongs to another unit,
    // or to an earlier exchange with this one: none of it is applied.
    const auto stampNow = sendCommand.getSelectedUnit().stamp;
    followSelection (stampNow);

    for (const auto& e : entries)
    {
        if (e.selectionStamp != stampNow)
            continue;

        if (e.streamPieceLostBefore)
            dispatcher.streamPieceLost();

        if (e.reportLostBefore)
            dispatcher.reportLost();

        if (e.report)
            dispatcher.apply (*e.report);
    }
}

void Receiver::showConnectionErrorMessage (const juce::String& message)
{
    WarningAlerts::show ("Connection error", message);
}
