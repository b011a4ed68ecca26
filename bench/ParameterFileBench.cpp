// A full parameter file (about 84,000 elements, both power spectra present):
// the save and the load as the application does them, against the same
// document built and written with pugixml, and against pugixml reading the
// file the app saved and holding it to the same rules as the app's reader
// through its own interface (the app's load is that plus the panel values,
// the cache files and the uploads). pugixml's bare parse is printed for
// reference.
// The pugixml runs carry the ratio "app/pugixml" of the mean times. The save
// plus load is also measured on documents of twice and four times the size
// (longer power spectra), whose time per element shows whether it grows
// linearly. BM_LoadAppChangedSpectra is the load when the spectrum cache
// files differ from the document's words, so that each is replaced.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "model/XmlFiles.h"
#include "model/CacheFiles.h"
#include "link/Command.h"
#include "panels/ParameterLoad.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
    constexpr int measuredPoints = 5;

    // The cache files live in the Music folder of a home folder of our own,
    // so the user's are never touched.
    class PrivateHome
    {
    public:
        PrivateHome()
        {
            char pattern[] = "/tmp/veld72-bench-home-XXXXXX";
            if (const char* made = mkdtemp (pattern))
            {
                if (const char* old = std::getenv ("HOME"))
                    previous = old;
                home = made;
                setenv ("HOME", made, 1);
                unsetenv ("XDG_MUSIC_DIR");
                unsetenv ("XDG_CONFIG_HOME");
            }
        }

        ~PrivateHome()
        {
            if (home.isNotEmpty())
                juce::File (home).deleteRecursively();
            if (previous.isNotEmpty())
                setenv ("HOME", previous.toRawUTF8(), 1);
        }

    private:
        juce::String home, previous;
    };

    void writeWords (const juce::String& path, std::size_t count, std::uint32_t seed)
    {
        std::vector<std::uint32_t> words (count);
        for (std::size_t i = 0; i < count; ++i)
            words[i] = CacheFiles::floatAsWord ((float) (seed + i) * -0.37f);
        CacheFiles::writeWords (path, words.data(), words.size());
    }

    // Cache files as after a measurement of five points, and the panel settings.
    struct FullState
    {
        PrivateHome home;
        ParameterDocument::PanelSettings settings;
        juce::File appFile, pugiFile;

        FullState()
        {
            CacheFiles::ensureCacheDirectory();
            writeWords (CacheFiles::path (CacheFiles::reg), 14, 1);
            writeWords (CacheFiles::path (CacheFiles::cross), 216, 2);
            writeWords (CacheFiles::path (CacheFiles::amplitude), 8192, 3);
            writeWords (CacheFiles::path (CacheFiles::lmt), 8, 4);
            for (int n : { 1, 2, 3, 4, 5, 11, 12 })
                writeWords (CacheFiles::spectrumPath (n), 1402, (std::uint32_t) n);
            writeWords (CacheFiles::path (CacheFiles::psdL), 32772, 5);
            writeWords (CacheFiles::path (CacheFiles::psdR), 32772, 6);

            settings.circles = { { 100, 50 }, { 200, 80 }, { 300, 120 } };
            settings.maxNum = measuredPoints;
            settings.textNote = "benchmark";

            const auto dir = CacheFiles::getCacheDirectory();
            appFile = dir.getChildFile ("app.parameter");
            pugiFile = dir.getChildFile ("pugixml.parameter");
        }
    };

    FullState& state()
    {
        static FullState s;
        return s;
    }

    std::map<std::string, double>& appTimes()
    {
        static std::map<std::string, double> times;
        return times;
    }

    double meanSeconds (const benchmark::State& s, std::chrono::steady_clock::time_point start)
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / (double) juce::jmax<benchmark::IterationCount> (1, s.iterations());
    }

    void reportRatio (benchmark::State& s, const std::string& name, double pugiSeconds)
    {
        if (const auto it = appTimes().find (name); it != appTimes().end() && pugiSeconds > 0)
            s.counters["app/pugixml"] = it->second / pugiSeconds;
    }

    // Loads send nothing: no unit is selected.
    using IgnoringTarget = IgnoringPanelOperations;

    //==========================================================================
    void appSave (const FullState& st)
    {
        juce::XmlElement root ("allValue");
        ParameterDocument::appendChildren (root, ParameterDocument::makePanelElements (st.settings));
        ParameterDocument::finishSave (root, st.appFile, st.settings.maxNum);
    }

    // The same document with pugixml: the panel elements from the app's own
    // builder, the device data read from the same cache files.
    void pugiSave (const FullState& st)
    {
        pugi::xml_document doc;
        auto root = doc.append_child ("allValue");

        for (const auto& e : ParameterDocument::makePanelElements (st.settings))
        {
            auto node = root.append_child (e->getTagName().toRawUTF8());
            for (int i = 0; i < e->getNumAttributes(); ++i)
                node.append_attribute (e->getAttributeName (i).toRawUTF8()) = e->getAttributeValue (i).toRawUTF8();
        }

        const auto addWords = [&] (const std::string& prefix, const char* attribute, const std::vector<std::uint32_t>& words)
        {
            for (std::size_t i = 0; i < words.size(); ++i)
                root.append_child ((prefix + std::to_string (i)).c_str()).append_attribute (attribute) = (int) (std::int32_t) words[i];
        };

        addWords ("reg", "regValue", *CacheFiles::readWords (CacheFiles::path (CacheFiles::reg), 14));
        addWords ("cross", "crossValue", *CacheFiles::readWords (CacheFiles::path (CacheFiles::cross), 216));
        addWords ("amp", "ampValue", *CacheFiles::readWords (CacheFiles::path (CacheFiles::amplitude), 8192));
        addWords ("lmtt", "lmtPara", *CacheFiles::readWords (CacheFiles::path (CacheFiles::lmt), 8));
        for (int n = 1; n <= st.settings.maxNum; ++n)
            addWords ("fft" + std::to_string (n), "fftValue", *CacheFiles::readAllWords (CacheFiles::spectrumPath (n)));
        for (int n : { 11, 12 })
            addWords ("lrfft" + std::to_string (n), "fftValue", *CacheFiles::readAllWords (CacheFiles::spectrumPath (n)));
        addWords ("psdl", "psdlValue", *CacheFiles::readAllWords (CacheFiles::path (CacheFiles::psdL)));
        addWords ("psdr", "psdrValue", *CacheFiles::readAllWords (CacheFiles::path (CacheFiles::psdR)));

        doc.save_file (st.pugiFile.getFullPathName().toRawUTF8(), "  ", pugi::format_default, pugi::encoding_utf8);
    }

    void appLoad (const FullState& st, Command& command)
    {
        IgnoringTarget target;
        ParameterLoad::loadFile (st.appFile, target, command);
    }

    // The elements a load walks in the app's file.
    std::size_t elementsOf (const juce::File& file)
    {
        std::size_t elements = 0;
        if (const auto document = XmlFiles::readDocumentFile (file))
            for (XmlFiles::ChildWalk walk (*document.document); walk.next();)
                ++elements;
        return elements;
    }

    // The rules of the app's reader inside the document element, through
    // pugixml's own walk: no declaration or processing instruction, no
    // element nested deeper than 64 levels, none with more than 64
    // attributes or one attribute twice.
    struct Rules : pugi::xml_tree_walker
    {
        bool for_each (pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_pi || n.type() == pugi::node_declaration || n.type() == pugi::node_doctype)
                return false;
            if (n.type() != pugi::node_element)
                return true;
            if (depth() + 2 > XmlFiles::maxNestingDepth)
                return false;

            std::uint32_t count = 0;
            for (auto a = n.first_attribute(); a; a = a.next_attribute())
            {
                if (++count > XmlFiles::maxAttributesPerElement)
                    return false;
                for (auto b = n.first_attribute(); b != a; b = b.next_attribute())
                    if (std::strcmp (a.name(), b.name()) == 0)
                        return false;
            }
            return true;
        }
    };

    // Reads a file as the app's reader does (parsed in place with the same
    // options), holds its tree to the same rules and reads every element's
    // value once; -1 for a refused file. The text's own checks (UTF-8,
    // control characters, references), which pugixml does not make, are
    // left out, so the peer does a little less than the app.
    std::int64_t pugiLoad (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return -1;

        pugi::xml_document doc;
        const auto options = pugi::parse_cdata | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype
                           | pugi::parse_fragment | pugi::parse_escapes | pugi::parse_eol;
        if (! doc.load_buffer_inplace (bytes.getData(), bytes.getSize(), options, pugi::encoding_utf8))
            return -1;

        pugi::xml_node root;
        for (auto n : doc.children())
        {
            if (n.type() == pugi::node_element && ! root)
                root = n;
            else if (n.type() != pugi::node_comment && n.type() != pugi::node_pi && n.type() != pugi::node_declaration)
                return -1;
        }

        Rules rules;
        if (! root || ! root.traverse (rules))
            return -1;

        std::int64_t sum = 0;
        for (auto node : root.children())
            sum += node.first_attribute().as_int();
        return sum;
    }

    //==========================================================================
    void BM_SaveApp (benchmark::State& s)
    {
        auto& st = state();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
            appSave (st);
        appTimes()["save"] = meanSeconds (s, start);
        s.counters["bytes"] = (double) st.appFile.getSize();
    }

    void BM_SavePugixml (benchmark::State& s)
    {
        auto& st = state();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
            pugiSave (st);
        reportRatio (s, "save", meanSeconds (s, start));
        s.counters["bytes"] = (double) st.pugiFile.getSize();
    }

    void BM_LoadApp (benchmark::State& s)
    {
        auto& st = state();
        appSave (st);
        Command command;   // no unit selected: the uploads are dropped
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
            appLoad (st, command);
        appTimes()["load"] = meanSeconds (s, start);

        const auto elements = elementsOf (st.appFile);
        s.counters["elements"] = (double) elements;
    }

    // The same load when the seven spectrum cache files hold other words than
    // the document (a load after new measurements): each is then replaced,
    // written beside and renamed over, instead of kept.
    void BM_LoadAppChangedSpectra (benchmark::State& s)
    {
        auto& st = state();
        appSave (st);
        Command command;
        std::uint32_t seed = 100;
        for (auto _ : s)
        {
            s.PauseTiming();
            for (int n : { 1, 2, 3, 4, 5, 11, 12 })
                writeWords (CacheFiles::spectrumPath (n), 1402, seed + (std::uint32_t) n);
            seed += 20;
            s.ResumeTiming();
            appLoad (st, command);
        }

        for (int n : { 1, 2, 3, 4, 5, 11, 12 })
            writeWords (CacheFiles::spectrumPath (n), 1402, (std::uint32_t) n);
    }

    void BM_LoadPugixml (benchmark::State& s)
    {
        auto& st = state();
        appSave (st);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
            benchmark::DoNotOptimize (pugiLoad (st.appFile));
        reportRatio (s, "load", meanSeconds (s, start));
    }

    // pugixml's parse of the same file with its default options, nothing
    // checked or read: for reference.
    void BM_ParsePugixml (benchmark::State& s)
    {
        auto& st = state();
        appSave (st);
        const auto path = st.appFile.getFullPathName();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
        {
            pugi::xml_document doc;
            benchmark::DoNotOptimize (doc.load_file (path.toRawUTF8()).status);
        }
        reportRatio (s, "load", meanSeconds (s, start));
    }

    // A full save and its load, as a user's "Save Parameter File" and "Load
    // Parameter File" do them, against the same with pugixml.
    void BM_SaveAndLoadApp (benchmark::State& s)
    {
        auto& st = state();
        Command command;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
        {
            appSave (st);
            appLoad (st, command);
        }
        appTimes()["save and load"] = meanSeconds (s, start);
    }

    void BM_SaveAndLoadPugixml (benchmark::State& s)
    {
        auto& st = state();
        appSave (st);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
        {
            pugiSave (st);
            benchmark::DoNotOptimize (pugiLoad (st.pugiFile));
        }
        reportRatio (s, "save and load", meanSeconds (s, start));
    }
}

namespace
{
    constexpr std::size_t psdWords = 32772;

    // A save and a load of a document `factor` times the full one: the two
    // power spectra grow by half the full document's elements each.
    void BM_SaveAndLoadScaled (benchmark::State& s)
    {
        auto& st = state();
        const auto factor = (std::size_t) s.range (0);
        const std::size_t fullElements = 83830;
        const auto psd = psdWords + (factor - 1) * fullElements / 2;
        writeWords (CacheFiles::path (CacheFiles::psdL), psd, 5);
        writeWords (CacheFiles::path (CacheFiles::psdR), psd, 6);

        Command command;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : s)
        {
            appSave (st);
            appLoad (st, command);
        }
        const auto seconds = meanSeconds (s, start);

        const auto elements = elementsOf (st.appFile);
        s.counters["elements"] = (double) elements;
        s.counters["ns/element"] = elements > 0 ? seconds * 1.0e9 / (double) elements : 0.0;

        writeWords (CacheFiles::path (CacheFiles::psdL), psdWords, 5);
        writeWords (CacheFiles::path (CacheFiles::psdR), psdWords, 6);
    }
}

BENCHMARK (BM_SaveApp)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SavePugixml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadApp)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadAppChangedSpectra)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadPugixml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParsePugixml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveAndLoadApp)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveAndLoadPugixml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveAndLoadScaled)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);
