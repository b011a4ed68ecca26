#pragma once

#include "link/DataStream.h"
#include "model/ReportLogic.h"
#include "link/UnitReports.h"
#include "model/PanelOperations.h"

#include <functional>

class Command;

// Applies the unit's reports, one at a time on the message thread: a coded
// report updates the panels through their operations, reads a cache file into
// them, answers the unit with commands or wakes a waiting thread; a stream
// piece goes to the data stream. The one place that knows both the reports
// and what they do to the panels.
class ReportDispatcher
{
public:
    // held: the 2 x levelsPerGroup held meter values of the level report,
    // kept by the caller.
    ReportDispatcher (DataStream& stream, Command& commands, float* held) noexcept;

    // Without panels, reports change only the data stream and the wait events.
    void setPanels (PanelOperations* operations) noexcept { panels = operations; }

    void apply (const UnitReport&);

    // A piece of the stream was dropped on the way.
    void streamPieceLost();

    // A coded report was dropped on the way.
    void reportLost();

    // Hold counters of the level report's second group.
    const int* getHoldCounters() const noexcept { return holdCounters; }

    // Another unit selected: the held levels and peaks were the last unit's,
    // and fall back to silence.
    void forgetLevels() noexcept;

    // Called after a spectrum has been written whole and the response view
    // asked to draw it.
    std::function<void()> onSpectrumArrived;

    void operator() (const UnitReports::SampleClock&);
    void operator() (const UnitReports::OutputSettings&);
    void operator() (const UnitReports::SettingsBlockReady&);
    void operator() (const UnitReports::LimiterBlockReady&);
    void operator() (const UnitReports::SettingsRequest&);
    void operator() (const UnitReports::StatusAnswer&);
    void operator() (const UnitReports::InputLevel&);
    void operator() (const UnitReports::InputLevelCleared&);
    void operator() (const UnitReports::Levels&);
    void operator() (const UnitReports::MasterGain&);
    void operator() (const UnitReports::InputSource&);
    void operator() (const UnitReports::Bypass&);
    void operator() (const UnitReports::Mute&);
    void operator() (const UnitReports::ClockSource&);
    void operator() (const UnitReports::PhantomPower&);
    void operator() (const UnitReports::Version&);
    void operator() (const UnitReports::UnitName&);
    void operator() (const UnitReports::BandLevel&);
    void operator() (const UnitReports::SpectrumReady&);
    void operator() (const UnitReports::StreamPiece&);

private:
    void readSettingsSnapshot();
    void readPointRecord();

    DataStream& dataStream;
    Command& command;
    float* heldLevels;
    int holdCounters[Reports::levelsPerGroup] {};
    PanelOperations* panels = nullptr;
};
