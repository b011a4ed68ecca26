// The benchmark program's main: JUCE's message manager on this thread, a
// private HOME (the cache files go to its Music folder), the usual console
// output, then the table of our figures beside the peers'.

#include "Comparisons.h"
#include "app/Allocator.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
    // One registered row of the table: ours and peer are run names looked up in the reporter's
    // figures. A positive budgetNs sets an absolute target and takes precedence over maxRatio;
    // with both at zero the row is printed without a target.
    struct Pair
    {
        std::string title, ours, peer;
        double maxRatio = 0.0;
        double budgetNs = 0.0;
    };

    // Constructed on its first call, so it is ready however early addPair or addBudget runs,
    // including from another file's static initialisation.
    std::vector<Pair>& registry()
    {
        static std::vector<Pair> pairs;
        return pairs;
    }

    // For example, 2.5 in kMillisecond gives 2.5e6; nanoseconds, and any unit not listed, pass
    // through unchanged.
    double toNanoseconds (double value, benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kSecond:      return value * 1e9;
            case benchmark::kMillisecond: return value * 1e6;
            case benchmark::kMicrosecond: return value * 1e3;
            case benchmark::kNanosecond:  break;
        }
        return value;
    }

    // The unit follows the magnitude: 999 gives "999.0 ns", 2500 gives "2.500 us" and 15e6 gives
    // "15.000 ms".
    std::string formatTime (double ns)
    {
        char text[32];
        if (ns < 1e3)       std::snprintf (text, sizeof (text), "%.1f ns", ns);
        else if (ns < 1e6)  std::snprintf (text, sizeof (text), "%.3f us", ns / 1e3);
        else                std::snprintf (text, sizeof (text), "%.3f ms", ns / 1e6);
        return text;
    }

    // The console output as usual, and each benchmark's CPU time per
    // iteration kept for the table (the median when repeated): the machine
    // is shared, and the time others take of it is not ours.
    class CollectingReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            // The console output comes first, so it is exactly what the plain console reporter
            // prints.
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                // An errored run leaves no figure, so its rows are left out of the table.
                if (run.error_occurred)
                    continue;

                const auto ns = toNanoseconds (run.GetAdjustedCPUTime(), run.time_unit);

                // emplace does not overwrite, while the median's assignment does, so with
                // repetitions the median replaces the first repetition's figure.
                if (run.run_type == Run::RT_Iteration)
                    figures.emplace (run.run_name.str(), ns);
                else if (run.aggregate_name == "median")
                    figures[run.run_name.str()] = ns;
            }
        }

        // Keyed by run name, the same names that Pair's ours and peer hold.
        std::map<std::string, double> figures;
    };

    // Returns false if any printed row misses its target. Rows whose own benchmark did not run are
    // skipped and cannot miss, and the header is printed only once a row is found.
    bool printTable (const std::map<std::string, double>& figures)
    {
        bool allMet = true;
        bool header = false;

        for (const auto& p : registry())
        {
            const auto ours = figures.find (p.ours);
            if (ours == figures.end())
                continue;

            // An empty peer name means no peer: the iterator is set to end, so the peer column and
            // the ratio both show "-".
            const auto peer = p.peer.empty() ? figures.end() : figures.find (p.peer);

            if (! header)
            {
                std::printf ("\n%-46s %12s %12s %8s  %s\n", "Our figure against the peer's (CPU time)", "ours", "peer", "ratio", "target");
                header = true;
            }

            // A missing or zero peer figure gives 0 instead of a division by zero; for example,
            // ours 300 ns against a peer's 150 ns gives 2.00x.
            const auto ratio = peer != figures.end() && peer->second > 0.0 ? ours->second / peer->second : 0.0;
            char ratioText[16] = "-";
            if (ratio > 0.0)
                std::snprintf (ratioText, sizeof (ratioText), "%.2fx", ratio);

            std::string target;
            bool met = true;
            if (p.budgetNs > 0.0)
            {
                target = "ours <= " + formatTime (p.budgetNs);
                met = ours->second <= p.budgetNs;
            }
            else if (p.maxRatio > 0.0)
            {
                char limit[32];
                std::snprintf (limit, sizeof (limit), "ratio <= %.1fx", p.maxRatio);
                target = limit;
                // With no peer figure the ratio is 0, so a ratio target counts as missed.
                met = ratio > 0.0 && ratio <= p.maxRatio;
            }

            if (! target.empty())
                target += met ? "  met" : "  MISSED";
            // A row without a target keeps met true and cannot fail the run.
            allMet = allMet && met;

            std::printf ("%-46s %12s %12s %8s  %s\n", p.title.c_str(), formatTime (ours->second).c_str(),
                         peer != figures.end() ? formatTime (peer->second).c_str() : "-", ratioText, target.c_str());
        }

        return allMet;
    }

    // mkdtemp creates a directory with a unique name, and HOME points there for the rest of the
    // process. If mkdtemp fails, HOME is left as it was and path stays empty, so the destructor
    // deletes nothing.
    struct PrivateHome
    {
        PrivateHome()
        {
            char pattern[] = "/tmp/veld72-bench-XXXXXX";
            if (const char* dir = ::mkdtemp (pattern))
            {
                path = dir;
                ::setenv ("HOME", dir, 1);
            }
        }

        ~PrivateHome()
        {
            if (path.isNotEmpty())
                juce::File (path).deleteRecursively();
        }

        juce::String path;
    };
}

bool BenchComparisons::addPair (const std::string& title, const std::string& ours, const std::string& peer, double maxRatio)
{
    registry().push_back ({ title, ours, peer, maxRatio, 0.0 });
    return true;
}

// The return value is always true.
bool BenchComparisons::addBudget (const std::string& title, const std::string& ours, double budgetNs, const std::string& peer)
{
    registry().push_back ({ title, ours, peer, 0.0, budgetNs });
    return true;
}

// The parameter file benchmarks keep their own names.
VELD72_COMPARE ("Parameter file save vs pugixml", "BM_SaveApp", "BM_SavePugixml", 2.0);
VELD72_COMPARE ("Parameter file load vs pugixml with the same rules", "BM_LoadApp", "BM_LoadPugixml", 1.5);
VELD72_COMPARE ("Parameter file load vs pugixml's parse alone", "BM_LoadApp", "BM_ParsePugixml", 0.0);
VELD72_BUDGET_WITH_PEER ("Parameter file save plus load", "BM_SaveAndLoadApp", 15.0e6, "BM_SaveAndLoadPugixml");

int main (int argc, char** argv)
{
    Allocator::returnLargeBlocksToTheSystem();   // as the app does
    // Declared before the JUCE initialiser, so HOME is already set when JUCE starts; locals are
    // destroyed in reverse order, so JUCE shuts down before the directory is deleted.
    const PrivateHome home;
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // Exit codes: 1 for unrecognised arguments, 3 when any target is missed, 0 otherwise.
    const bool allMet = printTable (reporter.figures);
    std::fflush (stdout);
    return allMet ? 0 : 3;
}
