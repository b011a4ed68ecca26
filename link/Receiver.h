#pragma once

#include <juce_events/juce_events.h>

#include "link/Command.h"
#include "link/DataStream.h"
#include "link/PendingReports.h"
#include "link/ReportDispatcher.h"
#include "model/ReportLogic.h"
#include "link/UnitReports.h"

#include <functional>
#include <memory>
#include <mutex>

class PanelOperations;

// Everything a unit sends arrives here, on the report port. A thread of its
// own reads each datagram once into typed reports (UnitReports) and queues
// them; the message thread takes them from the queue and hands them to the
// dispatcher: coded reports update the panels, stream pieces fill the cache
// files.
class Receiver : private juce::AsyncUpdater
{
public:
    static constexpr int reportPort = 9002;

    // How many queued reports one turn of the message loop handles.
    static constexpr std::size_t reportsPerTurn = 256;

    Receiver();
    ~Receiver() override;

    // The panels the reports update; nullptr for none. They must outlive the
    // Receiver or be taken away first.
    void setPanels (PanelOperations* panels) noexcept;

    bool isBound() const noexcept { return bound; }

    // Handles one typed report at once, on the message thread.
    void handleReport (const UnitReport& report) { dispatcher.apply (report); }

    // One datagram as it came from senderAddress: read strictly and, when it
    // is for us, queued for the message thread. The reading thread calls it;
    // tests and the fuzzer may too.
    void receiveDatagram (const void* data, std::size_t size, const juce::String& senderAddress);

    // The selected unit has just been switched (another unit, or the same
    // one again) and "SR" is about to go out: whatever waits in the report
    // port's buffer, or in the queue, was sent before the switch, in the
    // earlier exchange, and is dropped unread. The message thread calls it.
    void emptyReportBuffer();

    // The system dropped datagrams before the next one (its receive buffer
    // was full): whatever they held is lost to the selected unit, as a
    // piece lost from the data stream is.
    void datagramsDropped();

    // Handles what the queue holds now (the message thread does this on its own).
    void handlePendingReports();

    const PendingReports& getPendingReports() const noexcept { return pending; }

    // Whether a datagram from this host is heard: from the selected unit
    // only, and from no host while no unit (or a slot without an address) is
    // selected.
    static bool acceptsSender (const Command::SelectedUnit&, const juce::String& senderAddress);

    // The selected unit as reports name it, now.
    static UnitReports::Selection currentSelection();
    static UnitReports::Selection selectionOf (const Command::SelectedUnit&);

    static void showConnectionErrorMessage (const juce::String& message);

    // Held meter values of the level report: 0..9 the first group, 10..19
    // the second. Every construction sets them to -100.
    static float recieve_va_old[2 * Reports::levelsPerGroup];

    // Hold counters of the second group.
    const int* getHoldCounters() const noexcept { return dispatcher.getHoldCounters(); }

    // Another unit selected: its meters start from silence.
    void forgetLevels() noexcept { dispatcher.forgetLevels(); }

    const DataStream& getDataStream() const noexcept { return dataStream; }

    // Which blocks arrived whole from the selected unit (message thread only).
    const BlockLedger& getBlockLedger() const noexcept { return dataStream.getLedger(); }

    // Told of every data block that did not replace its cache file.
    void setOnBlockLost (std::function<void (const DataStream::LostBlock&)> handler) { dataStream.onBlockLost = std::move (handler); }

    // Called on the message thread after a spectrum has been written whole
    // and the response view asked to draw it.
    std::function<void()> onSpectrumArrived;

private:
    class ReadingThread;

    bool bindReportPort();

    // Reads one datagram from the report port and queues it (the reading thread).
    void readWaitingDatagram();
    void handleAsyncUpdate() override;
    void handleEntries (std::vector<PendingReports::Entry>);

    static void noteForeignSender (const Command::SelectedUnit&, const void* data, std::size_t size,
                                   const juce::String& senderAddress);

    // Another unit selected since the stream was last fed: its unfinished
    // block is dropped silently.
    void followSelection (std::uint64_t stamp);

    juce::DatagramSocket socket { false };
    bool bound = false;

    // Held while a datagram is read and queued, and while the buffer is
    // emptied at a switch, so that nothing read before the emptying is
    // queued after it.
    std::mutex readLock;
    static constexpr int readBufferSize = 65536;
    juce::HeapBlock<char> readBuffer { (size_t) readBufferSize };
    std::uint32_t droppedSoFar = 0;   // datagrams the system dropped, as it counts them
    PendingReports pending;
    std::unique_ptr<ReadingThread> readingThread;

    DataStream dataStream;
    ReportDispatcher dispatcher;
    std::uint64_t streamStamp = 0;   // the selection the stream was last fed under

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Receiver)
};
