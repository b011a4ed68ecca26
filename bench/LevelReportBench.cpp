// The "VA" level report: twenty levels and the unit's address, arriving many
// times a second. Measured: the dispatch of a typed report (the held-level
// arithmetic and the two meter setters through the window's panel
// operations), the reading thread's strict reading of the datagram into its
// typed report (row, argument types and address checked), the whole path from
// the datagram's bytes to the setters, and liblo decoding the same datagram as
// the peer. JUCE's own decoding and the earlier reading into JUCE messages,
// which the Receiver does not use, are measured beside them for reference.

#include "Comparisons.h"
#include "JuceOscDecode.h"
#include "OscRead.h"

#include "app/MainComponent.h"
#include "link/Globals.h"
#include "link/OscWire.h"
#include "link/ReportDispatcher.h"
#include "model/ReportLogic.h"
#include "link/UnitReports.h"

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    const char* const unitAddress = "127.0.0.1";
    constexpr int numDistinctReports = 64;

    // A report of twenty raw levels (2^24 is 0 dB) that differ from one
    // report to the next, so that every report moves the meters.
    std::vector<std::uint8_t> levelReport (int index)
    {
        veld72::osc::MessageWriter writer;
        writer.begin (veld72::osc::kAddress);
        writer.addInt32 ('V');
        writer.addInt32 ('A');
        for (int k = 0; k < 2 * Reports::levelsPerGroup; ++k)
        {
            const auto db = -60.0 + std::fmod (7.3 * index + 3.1 * k, 60.0);
            writer.addFloat32 ((float) (16777216.0 * std::pow (10.0, db / 20.0)));
        }
        writer.addString (unitAddress, std::strlen (unitAddress));

        std::size_t size = 0;
        const auto* data = writer.finish (size);
        return { data, data + size };
    }

    const std::vector<std::vector<std::uint8_t>>& reports()
    {
        static const auto all = []
        {
            std::vector<std::vector<std::uint8_t>> r;
            for (int i = 0; i < numDistinctReports; ++i)
                r.push_back (levelReport (i));
            return r;
        }();
        return all;
    }

    // The window's content with every panel and the Receiver, not on screen.
    struct App
    {
        App()
        {
            sendCommand.setCurrentIpAddr (unitAddress);
            content = std::make_unique<MainContentComponent>();
        }

        ~App()
        {
            content.reset();
            sendCommand.setCurrentIpAddr ({});
        }

        // The Receiver's handling of a typed report, as the message thread
        // takes it from the queue.
        void dispatch (const UnitReport& r)
        {
            content->getReceiver().handleReport (r);
        }

        std::unique_ptr<MainContentComponent> content;
    };

    std::vector<UnitReport> decodedReports()
    {
        const UnitReports::Selection selected { unitAddress, {} };
        std::vector<UnitReport> decoded;
        for (const auto& r : reports())
            UnitReports::decodeDatagram (r.data(), r.size(), selected, decoded);
        jassert (decoded.size() == reports().size());
        return decoded;
    }
}

static void LevelReport_Arithmetic (benchmark::State& state)
{
    Reports::LevelHold hold;
    std::vector<std::array<float, 20>> levels (numDistinctReports);
    for (int i = 0; i < numDistinctReports; ++i)
        for (int k = 0; k < 20; ++k)
            levels[(size_t) i][(size_t) k] = (float) (16777216.0 * std::pow (10.0, (-60.0 + std::fmod (7.3 * i + 3.1 * k, 60.0)) / 20.0));

    float displayFirst[10], displaySecond[10];
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& l = levels[i++ % levels.size()];
        Reports::applyLevelReport (hold, l.data(), l.data() + 10, displayFirst, displaySecond);
        benchmark::DoNotOptimize (displayFirst);
        benchmark::DoNotOptimize (displaySecond);
    }
}
BENCHMARK (LevelReport_Arithmetic)->Name ("LevelReport/Arithmetic");

static void LevelReport_Dispatch (benchmark::State& state)
{
    App app;
    const auto decoded = decodedReports();
    size_t i = 0;
    for (auto _ : state)
        app.dispatch (decoded[i++ % decoded.size()]);
}
BENCHMARK (LevelReport_Dispatch)->Name ("LevelReport/Dispatch");

#if JUCE_LINUX
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

// The dispatch and then every message it leaves in the queue (the sliders'
// and their values' asynchronous change notifications), handled as the
// message loop would: the whole of a report's cost on the message thread
// short of painting.
static void LevelReport_DispatchAndMessages (benchmark::State& state)
{
    App app;
    const auto decoded = decodedReports();
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    size_t i = 0;
    for (auto _ : state)
    {
        app.dispatch (decoded[i++ % decoded.size()]);
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    }
}
BENCHMARK (LevelReport_DispatchAndMessages)->Name ("LevelReport/DispatchAndMessages");
#endif

static void LevelReport_JuceDecode (benchmark::State& state)
{
    const auto& all = reports();
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& r = all[i++ % all.size()];
        auto element = decodeWithJuce (r.data(), r.size());
        benchmark::DoNotOptimize (element);
    }
}
BENCHMARK (LevelReport_JuceDecode)->Name ("LevelReport/JuceDecode");

// The earlier reading into JUCE messages, kept for reference.
static void LevelReport_OscRead (benchmark::State& state)
{
    const auto& all = reports();
    std::vector<juce::OSCMessage> messages;
    messages.reserve (1);
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& r = all[i++ % all.size()];
        messages.clear();
        if (! OscRead::readDatagram (r.data(), r.size(), messages))
        {
            state.SkipWithError ("the report was refused");
            break;
        }
        benchmark::DoNotOptimize (messages.data());
    }
}
BENCHMARK (LevelReport_OscRead)->Name ("LevelReport/OscRead");

// The reading thread's work on a datagram: the selected unit as it is now
// (and the stamp its queue entries carry), and the datagram read into its
// typed report.
static void LevelReport_OwnDecode (benchmark::State& state)
{
    App app;
    const auto& all = reports();
    std::vector<UnitReport> decoded;
    decoded.reserve (1);
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& r = all[i++ % all.size()];
        decoded.clear();
        const auto selection = Receiver::currentSelection();
        benchmark::DoNotOptimize (selection.stamp());
        if (! UnitReports::decodeDatagram (r.data(), r.size(), selection, decoded) || decoded.size() != 1)
        {
            state.SkipWithError ("the report was refused");
            break;
        }
        benchmark::DoNotOptimize (decoded.data());
    }
}
BENCHMARK (LevelReport_OwnDecode)->Name ("LevelReport/OwnDecode");

// What the app runs for a report: the reading thread's typed reading, then
// the message thread's dispatch (the hand-over between them is not included).
static void LevelReport_WholePath (benchmark::State& state)
{
    App app;
    const auto& all = reports();
    std::vector<UnitReport> decoded;
    decoded.reserve (1);
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& r = all[i++ % all.size()];
        decoded.clear();
        const auto selection = Receiver::currentSelection();
        UnitReports::decodeDatagram (r.data(), r.size(), selection, decoded);
        benchmark::DoNotOptimize (selection.stamp());
        for (const auto& report : decoded)
            app.dispatch (report);
    }
}
BENCHMARK (LevelReport_WholePath)->Name ("LevelReport/WholePath");

namespace
{
    // Panel operations that keep the meter values they are given, as the
    // window's panels would be handed them.
    struct KeptMeters : IgnoringPanelOperations
    {
        void setBandMeters (const std::array<float, 8>& l, const std::array<float, 8>& p) override { levels = l; peaks = p; }
        void setMasterMeters (float l, float r, float lp, float rp) override { master = { l, r, lp, rp }; }

        std::array<float, 8> levels {}, peaks {};
        std::array<float, 4> master {};
    };
}

// The path up to the panel setters: the typed reading, the dispatch and the
// held-level arithmetic, ending where the window's panel operations are
// called (the sliders' own work is WholePath's difference).
static void LevelReport_ToSetters (benchmark::State& state)
{
    sendCommand.setCurrentIpAddr (unitAddress);
    float held[2 * Reports::levelsPerGroup];
    std::fill (std::begin (held), std::end (held), -100.0f);
    DataStream stream;
    KeptMeters meters;
    ReportDispatcher dispatcher (stream, sendCommand, held);
    dispatcher.setPanels (&meters);

    const auto& all = reports();
    std::vector<UnitReport> decoded;
    decoded.reserve (1);
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& r = all[i++ % all.size()];
        decoded.clear();
        const auto selection = Receiver::currentSelection();
        UnitReports::decodeDatagram (r.data(), r.size(), selection, decoded);
        benchmark::DoNotOptimize (selection.stamp());
        for (const auto& report : decoded)
            dispatcher.apply (report);
        benchmark::DoNotOptimize (meters.levels);
        benchmark::DoNotOptimize (meters.master);
    }
    sendCommand.setCurrentIpAddr ({});
}
BENCHMARK (LevelReport_ToSetters)->Name ("LevelReport/ToSetters");

// The peer: liblo turns the same datagram into its message, and the twenty
// levels and the address are read out of it.
static void LevelReport_LibloDecode (benchmark::State& state)
{
    const auto& all = reports();
    size_t i = 0;
    float levels[20];
    for (auto _ : state)
    {
        auto& r = const_cast<std::vector<std::uint8_t>&> (all[i++ % all.size()]);
        int result = 0;
        const char* path = lo_get_path (r.data(), (ssize_t) r.size());
        lo_message m = lo_message_deserialise (r.data(), r.size(), &result);
        if (m == nullptr || path == nullptr)
        {
            state.SkipWithError ("liblo could not decode the report");
            break;
        }

        const char* types = lo_message_get_types (m);
        lo_arg** argv = lo_message_get_argv (m);
        for (int k = 0; k < 20; ++k)
            std::memcpy (&levels[k], argv[2 + k], sizeof (float));
        const char* address = &argv[22]->s;

        benchmark::DoNotOptimize (types);
        benchmark::DoNotOptimize (levels);
        benchmark::DoNotOptimize (address);
        lo_message_free (m);
    }

    // liblo must not have changed the datagram in place.
    const auto element = decodeWithJuce (all[0].data(), all[0].size());
    if (element.getMessage()[22].getString() != unitAddress)
        state.SkipWithError ("the datagram was changed by decoding it");
}
BENCHMARK (LevelReport_LibloDecode)->Name ("LevelReport/LibloDecode");

VELD72_BUDGET ("VA dispatch after decoding", "LevelReport/Dispatch", 1000.0);
VELD72_COMPARE ("VA dispatch and its queued notifications", "LevelReport/DispatchAndMessages", "LevelReport/Dispatch", 0.0);
VELD72_BUDGET_WITH_PEER ("VA bytes to the panel setters vs liblo decode", "LevelReport/ToSetters", 1500.0, "LevelReport/LibloDecode");
VELD72_COMPARE ("VA bytes to the panel setters vs liblo decode, at most 5x", "LevelReport/ToSetters", "LevelReport/LibloDecode", 5.0);
VELD72_BUDGET_WITH_PEER ("VA bytes through the sliders vs liblo decode", "LevelReport/WholePath", 1500.0, "LevelReport/LibloDecode");
VELD72_COMPARE ("VA our typed decode vs liblo decode", "LevelReport/OwnDecode", "LevelReport/LibloDecode", 0.0);
VELD72_COMPARE ("VA earlier reading into JUCE messages (not used) vs liblo decode", "LevelReport/OscRead", "LevelReport/LibloDecode", 0.0);
VELD72_COMPARE ("VA JUCE decode (not used) vs liblo decode", "LevelReport/JuceDecode", "LevelReport/LibloDecode", 0.0);

// The frame a level report leads to: the twenty meters' areas painted as the
// window's peer paints them, into an image clipped to those areas.
static void LevelReport_MeterFrame (benchmark::State& state)
{
    App app;
    auto& content = *app.content;

    juce::RectangleList<int> meterAreas;
    const auto addMeter = [&] (juce::Component& panel, const juce::String& id)
    {
        if (auto* meter = panel.findChildWithID (id))
        {
            meterAreas.add (content.getLocalArea (meter, meter->getLocalBounds()));
        }
    };
    for (int band = 1; band <= 4; ++band)
    {
        addMeter (content.getBottomPanel(), "oddMeter" + juce::String (band));
        addMeter (content.getBottomPanel(), "evenMeter" + juce::String (band));
    }
    addMeter (content.getRight(), "leftMeter");
    addMeter (content.getRight(), "rightMeter");

    const auto area = meterAreas.getBounds();
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto clip = meterAreas;
    clip.offsetAll (-area.getX(), -area.getY());

    const auto decoded = decodedReports();
    size_t i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        app.dispatch (decoded[i++ % decoded.size()]);
        state.ResumeTiming();

        juce::LowLevelGraphicsSoftwareRenderer context (image, -area.getPosition(), clip);
        juce::Graphics g (context);
        content.paintEntireComponent (g, true);
    }
    state.counters["areas"] = (double) meterAreas.getNumRectangles();
}
BENCHMARK (LevelReport_MeterFrame)->Name ("LevelReport/MeterFrame")->Unit (benchmark::kMicrosecond);

