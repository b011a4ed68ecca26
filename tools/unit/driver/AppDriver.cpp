// veld72-app-driver: the whole content component of VELD72 without a window,
// driven through a typical measurement against a unit on the network, for the
// end-to-end tests inside network namespaces.
//
//   veld72-app-driver measure --snapshots DIR [--speed N] [--timeout-ms MS] [--unit ADDRESS]
//   veld72-app-driver soak --seconds S [--speed N] [--folder DIR] [--unit ADDRESS]
//   veld72-app-driver select [--unit ADDRESS] [--bad-unit TEXT]... [--run-ms MS]
//   veld72-app-driver lossy [--seconds S] [--speed N]
//   veld72-app-driver pointcheck [--speed N] [--timeout-ms MS] [--export DIR] [--snapshots DIR]
//   veld72-app-driver plotexport --export DIR --view PNG --out PNG
//
// With --unit the unit is added by its typed address (as "Add Unit by
// Address" does) instead of found by "Connect". Typed addresses are kept in
// a temporary file, never in the user's settings.
//
// "select" first tries each --bad-unit text as a typed address, printing
// what it changed, then selects the unit, watches it for MS milliseconds as
// the status polls go on, and prints what the panels show of its state.
//
// It finds and selects the first unit, switches "Measure ON", measures the
// five points, presses "Compute", then shapes a target curve and applies it,
// and applies the crossovers. It prints what it sees, one fact a line, and
// keeps pictures of the window and the response view in DIR. Alerts are
// printed as "alert <title> | <message>" instead of shown.
//
// "soak" selects the unit and then, for S seconds, repeats: the five points
// and "Compute", a parameter save, its load, a second save that must equal
// the first, and a curve file saved and loaded back; all the while the unit's
// level reports and the status polls go on. It prints the cycles, what was
// lost, how the meters and polls kept up, and the resident size over time.
//
// "pointcheck" selects the unit, measures the five points and presses
// "Compute"; it prints the points the check names ("flagged N" and the
// sentence) after the points and again after "Compute", and whether
// "Compute" ran. With --export it writes the measurements into DIR as
// "Export Measurements…" does.
//
// "plotexport" plots the exported ".frd" files of DIR on axes of its own
// (log frequency, level) from nothing but the files, and puts the plot next
// to the response view's picture in one PNG.

#include "app/Allocator.h"
#include "app/Fonts.h"
#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/UserAlerts.h"
#include "styles/AlertWindows.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "panels/ParameterDocument.h"
#include "views/CurveFile.h"
#include "views/HouseCurve.h"
#include "views/MeasurementExport.h"

#include <iostream>

namespace
{
    int alertCount = 0;

    void printLine (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    void alert (const juce::String& title, const juce::String& message)
    {
        ++alertCount;
        printLine ("alert " + title + " | " + message);
    }

    juce::String optionText (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
    {
        const int k = args.indexOf (name);
        return k >= 0 && k + 1 < args.size() ? args[k + 1] : fallback;
    }

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Pumps the message loop until the condition holds or the time is up.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (10);
        }
        return true;
    }

    using View = FrequencyResponseAndCrossoverComponent;

    struct NamedPath { const char* name; const juce::Path* path; };
    const NamedPath curves[] = {
        { "1", &View::myPath1 }, { "2", &View::myPath2 }, { "3", &View::myPath3 }, { "4", &View::myPath4 },
        { "5", &View::myPath5 }, { "L", &View::myPathL }, { "R", &View::myPathR },
    };

    int countVertices (const juce::Path& p)
    {
        int n = 0;
        for (juce::Path::Iterator it (p); it.next();)
            ++n;
        return n;
    }

    // One line per curve: its vertex count, and whether it lies within the
    // drawing area of the view (x from 20 Hz to 20 kHz, y above the limit).
    void printCurves()
    {
        for (const auto& c : curves)
        {
            const auto bounds = c.path->getBounds();
            const bool inside = ! c.path->isEmpty() && bounds.getX() >= 29.0f && bounds.getRight() <= 713.0f
                             && bounds.getBottom() <= 295.0f;
            printLine ("curve " + juce::String (c.name) + " vertices " + juce::String (countVertices (*c.path))
                       + (inside ? " inside" : " outside " + bounds.toString()));
        }

        int distinct = 0;
        for (int i = 0; i < 5; ++i)
        {
            bool unique = ! curves[i].path->isEmpty();
            for (int j = 0; j < 5; ++j)
                unique = unique && (i == j || ! (*curves[i].path == *curves[j].path));
            distinct += unique ? 1 : 0;
        }
        printLine ("distinct point curves " + juce::String (distinct));
    }

    juce::Image keepSnapshot (juce::Component& c, const juce::File& dir, const juce::String& name)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        dir.createDirectory();
        const auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
        printLine ("snapshot " + file.getFileName());
        return image;
    }

    // Pixels of a curve colour in the plotting area, clear of the marker
    // (x = 34), the labels and the controls at the bottom; the curves are
    // thin smoothed lines, so their colour is taken by its character.
    template <typename Predicate>
    int countCurvePixels (const juce::Image& image, Predicate&& matches)
    {
        int n = 0;
        for (int y = 40; y < juce::jmin (260, image.getHeight()); ++y)
            for (int x = 40; x < juce::jmin (700, image.getWidth()); ++x)
                n += matches (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    juce::String describePoints (const std::vector<juce::Point<int>>& points)
    {
        juce::StringArray s;
        for (auto p : points)
            s.add (p.toString());
        return s.joinIntoString (" | ");
    }

    std::vector<juce::Point<int>> sortedByX (std::vector<juce::Point<int>> points)
    {
        std::stable_sort (points.begin(), points.end(), [] (auto a, auto b) { return a.x < b.x; });
        return points;
    }

    // Resident size of this process, in kB (0 where /proc is not there).
    juce::int64 residentKb()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        for (const auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return 0;
    }

    // Where typed addresses are kept: a temporary file of main's.
    juce::File typedAddressFile;

    // Finds the first unit (discovery is retried: its window is short), or
    // adds the unit at the address given with --unit, and selects it; its
    // state arrives: its name, then the blocks and "LK" last.
    bool selectFirstUnit (MainContentComponent& content, const juce::StringArray& args)
    {
        auto& top = content.getTop();
        top.setTypedAddresses (TypedAddresses (typedAddressFile));
        int slot = 1;

        if (const int k = args.indexOf ("--unit"); k >= 0)
        {
            slot = top.addUnitByAddress (args[k + 1]);
            top.waitForSearch();
            printLine ("added " + juce::String (slot));
            if (slot == 0)
                return false;
        }
        else
        {
            for (int attempt = 0; attempt < 3 && top.getAddressButton (1).getButtonText() == "0.0.0.0"; ++attempt)
            {
                top.buttonClicked (&top.getConnectButton());
                waitFor ([&] { return ! top.isSearching(); }, 10000);
            }
        }

        top.buttonClicked (&top.getAddressButton (slot));
        printLine ("selected " + sendCommand.getCurrentIpAddr());

        const auto unnamed = "UNIT" + juce::String (slot);
        const bool named = waitFor ([&] { return top.getUnitLabel (slot).getText() != unnamed; }, 3000);
        waitFor ([&] { return juce::File (CacheFiles::path (CacheFiles::lmt)).existsAsFile(); }, 3000);
        pump (300);
        return named;
    }

    juce::Result saveParameters (MainContentComponent& content, const juce::File& file)
    {
        juce::XmlElement root ("allValue");
        ParameterDocument::appendChildren (root, ParameterDocument::makePanelElements (collectPanelSettings (content)));
        return ParameterDocument::finishSave (root, file, content.getBottomMeasure().getMaxNum());
    }

    int soak (const juce::StringArray& args)
    {
        const int speed = juce::jmax (1, optionText (args, "--speed", "1").getIntValue());
        const int seconds = juce::jmax (1, optionText (args, "--seconds", "600").getIntValue());
        const juce::File folder (optionText (args, "--folder", juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()));
        folder.createDirectory();
        const int stepTimeoutMs = 20000;

        CacheFiles::ensureCacheDirectory();
        MainContentComponent content;
        auto& top = content.getTop();
        auto& left = content.getLeft();
        auto& panel = content.getBottomMeasure();
        auto& view = content.getCenter().getResponseView();
        auto& editor = content.getCenter().getCurveEditor();
        auto& leftMeter = *dynamic_cast<juce::Slider*> (content.getRight().findChildWithID ("leftMeter"));

        panel.setClockSpeed (speed);
        pump (100);

        if (! selectFirstUnit (content, args))
        {
            printLine ("no unit");
            return 1;
        }

        if (auto* measureButton = dynamic_cast<juce::TextButton*> (left.findChildWithID ("measure")))
            measureButton->triggerClick();
        waitFor ([] { return LeftComponent::getM48v(); }, 2000);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto elapsedSeconds = [start] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };
        const auto idle = [&] { return panel.getSequence().getRunningPhase() == 0; };

        int cycles = 0, lost = 0, meterChanges = 0, meterSamples = 0, pollsMissed = 0;
        double lastMeter = leftMeter.getValue();
        juce::int64 rssAtOneMinute = 0;
        juce::int64 rssPeak = 0;
        double longestLoadMs = 0;
        double nextRssReport = 30.0;

        // Pumps the loop while watching the meters and the selected unit's
        // status icon, as a user looking at the window would.
        const auto watch = [&] (const std::function<bool()>& condition, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            for (;;)
            {
                pump (20);
                ++meterSamples;
                if (leftMeter.getValue() != lastMeter)
                {
                    ++meterChanges;
                    lastMeter = leftMeter.getValue();
                }

                if (top.getStatusIconColour (1) != juce::Colours::lightgreen)
                    ++pollsMissed;

                const auto rss = residentKb();
                rssPeak = juce::jmax (rssPeak, rss);
                if (rssAtOneMinute == 0 && elapsedSeconds() >= 60.0)
                {
                    rssAtOneMinute = rss;
                    printLine ("rss after one minute " + juce::String (rss) + " kB");
                }

                if (elapsedSeconds() >= nextRssReport)
                {
                    printLine ("rss at " + juce::String (juce::roundToInt (nextRssReport)) + " s " + juce::String (rss) + " kB");
                    nextRssReport += 30.0;
                }

                if (condition())
                    return true;
                if (juce::Time::getMillisecondCounter() > end)
                    return false;
            }
        };

        const auto fail = [&] (const juce::String& what)
        {
            ++lost;
            printLine ("lost: " + what);
        };

        while (elapsedSeconds() < seconds)
        {
            ++cycles;

            // A measurement: five points and "Compute".
            panel.resetMeasureStatus();
            for (int point = 1; point <= 5; ++point)
            {
                panel.pointClicked ({ 20.0f + 35.0f * (float) (point - 1), 50.0f });
                if (! watch ([&] { return idle() && view.getIsPrepared(); }, stepTimeoutMs))
                    fail ("point " + juce::String (point) + " of cycle " + juce::String (cycles));
            }
            panel.computeClicked();
            if (! watch (idle, stepTimeoutMs))
                fail ("processing of cycle " + juce::String (cycles));

            // A parameter save, its load, and a second save that must hold the same.
            const auto first = folder.getChildFile ("soak-first.parameter");
            const auto second = folder.getChildFile ("soak-second.parameter");
            if (const auto saved = saveParameters (content, first); saved.failed())
                fail ("save: " + saved.getErrorMessage());

            WindowPanels target (content);
            const auto loadStart = juce::Time::getMillisecondCounterHiRes();
            if (const auto loaded = ParameterDocument::loadFile (first, target, sendCommand); loaded.failed())
                fail ("load: " + loaded.getErrorMessage());
            longestLoadMs = juce::jmax (longestLoadMs, juce::Time::getMillisecondCounterHiRes() - loadStart);
            watch ([] { return false; }, 300);

            if (const auto saved = saveParameters (content, second); saved.failed())
                fail ("second save: " + saved.getErrorMessage());
            else
            {
                juce::MemoryBlock a, b;
                first.loadFileAsData (a);
                second.loadFileAsData (b);
                if (a.getSize() == 0 || a != b)
                    fail ("the saved document changed after its load in cycle " + juce::String (cycles)
                          + " (" + juce::String ((juce::int64) a.getSize()) + " / " + juce::String ((juce::int64) b.getSize()) + " bytes)");
            }

            // A curve file, saved and loaded back.
            if (editor.getNumPoints() < 30)
                editor.addPoint ({ 100 + (cycles * 37) % 500, 40 + (cycles * 23) % 150 });
            const auto pointsBefore = editor.getPointTopLefts();
            const auto curveFile = folder.getChildFile ("soak.curve");
            if (const auto saved = saveCurveFile (editor, curveFile); saved.failed())
                fail ("curve save: " + saved.getErrorMessage());
            if (const auto loaded = loadCurveFile (editor, curveFile); loaded.failed())
                fail ("curve load: " + loaded.getErrorMessage());
            else if (editor.getPointTopLefts() != pointsBefore)
                fail ("the curve changed after its load in cycle " + juce::String (cycles));
            watch ([] { return false; }, 200);
        }

        const auto rssAtEnd = residentKb();
        printLine ("seconds " + juce::String (juce::roundToInt (elapsedSeconds())));
        printLine ("cycles " + juce::String (cycles));
        printLine ("lost " + juce::String (lost));
        printLine ("meter changes " + juce::String (meterChanges) + " of " + juce::String (meterSamples) + " looks");
        printLine ("polls unanswered " + juce::String (pollsMissed) + " of " + juce::String (meterSamples) + " looks");
        printLine ("longest load " + juce::String (juce::roundToInt (longestLoadMs)) + " ms");
        printLine ("rss at the end " + juce::String (rssAtEnd) + " kB, peak " + juce::String (rssPeak) + " kB");
        if (rssAtOneMinute > 0)
            printLine ("rss growth after the first minute " + juce::String (100.0 * (double) (rssAtEnd - rssAtOneMinute) / (double) rssAtOneMinute, 1) + " %");
        printLine ("alerts " + juce::String (alertCount));
        return lost == 0 && alertCount == 0 ? 0 : 1;
    }

    juce::String buttonTexts (TopComponent& top)
    {
        juce::StringArray texts;
        for (int k = 1; k <= 4; ++k)
            texts.add (top.getAddressButton (k).getButtonText());
        return texts.joinIntoString (" ");
    }

    juce::String typedAddressList (const TopComponent& top)
    {
        const auto loaded = top.getTypedAddresses().load();
        return loaded.addresses.joinIntoString (",") + (loaded.problem.isEmpty() ? "" : " (" + loaded.problem + ")");
    }

    juce::String colourName (juce::Colour c)
    {
        if (c == juce::Colours::lightgreen) return "lightgreen";
        if (c == juce::Colours::white)      return "white";
        return c.toDisplayString (true);
    }

    int selectAndWatch (const juce::StringArray& args)
    {
        const int runMs = optionText (args, "--run-ms", "3000").getIntValue();

        CacheFiles::ensureCacheDirectory();
        MainContentComponent content;
        auto& top = content.getTop();
        auto& system = content.getBottomSystem();
        auto& leftMeter = *dynamic_cast<juce::Slider*> (content.getRight().findChildWithID ("leftMeter"));
        top.setTypedAddresses (TypedAddresses (typedAddressFile));
        pump (100);

        // Text that is not an address: a message, and nothing else changes.
        for (int k = args.indexOf ("--bad-unit"); k >= 0 && k + 1 < args.size(); k = args.indexOf ("--bad-unit", false, k + 2))
        {
            const int alertsBefore = alertCount;
            const int slot = top.addUnitByAddress (args[k + 1]);
            top.waitForSearch();
            pump (50);
            printLine ("bad address '" + args[k + 1] + "': slot " + juce::String (slot) + ", alerts "
                       + juce::String (alertCount - alertsBefore) + ", buttons " + buttonTexts (top)
                       + ", current unit '" + sendCommand.getCurrentIpAddr() + "', typed '" + typedAddressList (top) + "'");
        }

        const bool named = selectFirstUnit (content, args);
        const int selected = juce::jmax (1, top.getSelectedUnit());
        printLine ("unit name " + (named ? top.getUnitLabel (selected).getText() : juce::String ("none")));

        // The status polls go on: the icon stays lightgreen while each is answered.
        bool stayedGreen = true, meterMoved = false;
        const auto meterBefore = leftMeter.getValue();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) runMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pump (20);
            stayedGreen = stayedGreen && top.getStatusIconColour (selected) == juce::Colours::lightgreen;
            meterMoved = meterMoved || leftMeter.getValue() != meterBefore;
        }

        printLine ("slot " + juce::String (selected));
        printLine ("icon " + colourName (top.getStatusIconColour (selected))
                   + (stayedGreen ? " throughout" : " (not throughout)"));
        printLine ("missed " + juce::String (top.getNetFailCount()));
        printLine ("version " + system.getVersionText());
        printLine ("sample clock " + system.getLabelSL());
        printLine ("level meter " + juce::String (meterMoved ? "moves" : "still"));
        printLine ("limiter cache " + juce::String (juce::File (CacheFiles::path (CacheFiles::lmt)).existsAsFile() ? "written" : "missing"));
        printLine ("buttons " + buttonTexts (top));
        printLine ("typed '" + typedAddressList (top) + "'");
        printLine ("alerts " + juce::String (alertCount));
        return named ? 0 : 1;
    }

    int measure (const juce::StringArray& args)
    {
        const int speed = optionText (args, "--speed", "1").getIntValue();
        const int timeoutMs = optionText (args, "--timeout-ms", "60000").getIntValue();
        const juce::File snapshots (optionText (args, "--snapshots", juce::File::getCurrentWorkingDirectory().getFullPathName()));

        CacheFiles::ensureCacheDirectory();
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (
            Fonts::chooseSansSerifTypefaceName (juce::Font::findAllTypefaceNames()));

        MainContentComponent content;
        auto& top = content.getTop();
        auto& left = content.getLeft();
        auto& panel = content.getBottomMeasure();
        auto& view = content.getCenter().getResponseView();
        auto& editor = content.getCenter().getCurveEditor();

        panel.setClockSpeed (speed);
        pump (100);

        const bool named = selectFirstUnit (content, args);
        printLine ("unit name " + (named ? top.getUnitLabel (1).getText() : juce::String ("none")));

        // 1. "Measure ON".
        if (auto* measureButton = dynamic_cast<juce::TextButton*> (left.findChildWithID ("measure")))
            measureButton->triggerClick();
        waitFor ([] { return LeftComponent::getM48v(); }, 2000);
        printLine ("measure switch " + juce::String (LeftComponent::getM48v() ? "on" : "off"));

        // The input meter follows the unit's input level reports.
        const bool inputMoves = waitFor ([&] { return left.getTopLabel()->getText().endsWith ("dB"); }, 2000);
        printLine ("input level shown " + juce::String (inputMoves ? "yes" : "no"));

        // 2-4. The five points, each until its curve is drawn and the panel's step has ended.
        for (int point = 1; point <= 5; ++point)
        {
            panel.pointClicked ({ 20.0f + 35.0f * (float) (point - 1), 50.0f });
            const bool drawn = waitFor ([&] { return ! curves[point - 1].path->isEmpty() && view.getIsPrepared(); }, timeoutMs);
            const bool ended = waitFor ([&] { return panel.getSequence().getRunningPhase() == 0; }, timeoutMs);
            printLine ("point " + juce::String (point) + (drawn ? " drawn" : " not drawn") + (ended ? "" : " (still running)"));
        }

        // 5. "Compute": the point sets, then the processing; the results come as the left and right curves.
        panel.computeClicked();
        const bool results = waitFor ([] { return ! View::myPathL.isEmpty() && ! View::myPathR.isEmpty(); }, timeoutMs);
        const bool processed = waitFor ([&] { return panel.getSequence().getRunningPhase() == 0; }, timeoutMs);
        printLine ("results " + juce::String (results ? "drawn" : "missing") + (processed ? "" : " (still processing)"));
        printLine ("network down threshold " + juce::String (TopComponent::timepasted));

        // The user shapes a target curve and applies it; the unit sends the
        // points back as its record, which rebuilds the editor as it was.
        editor.addPoint ({ 388, 64 });
        editor.addPoint ({ 150, 120 });
        const auto shaped = sortedByX (editor.getPointTopLefts());
        const auto* firstBefore = editor.getPoint (0);
        editor.getApplyButton().triggerClick();
        const bool rebuilt = waitFor ([&] { return editor.getNumPoints() > 0 && editor.getPoint (0) != firstBefore; }, timeoutMs);
        waitFor ([&] { return panel.getSequence().getRunningPhase() == 0; }, timeoutMs);
        printLine ("curve sent " + describePoints (shaped));
        printLine ("curve back " + (rebuilt ? describePoints (editor.getPointTopLefts()) : juce::String ("never")));

        // The crossovers.
        view.getApplyButton().triggerClick();
        waitFor ([&] { return ! view.isBusy(); }, 5000);
        pump (300);

        view.repaint();
        pump (100);
        printCurves();
        printLine ("prepared " + juce::String (view.getIsPrepared() ? "yes" : "no"));

        for (int k : { 1, 2, 3, 4, 5, 11, 12 })
            printLine ("cache reveivefft" + juce::String (k) + ".bin " + juce::String (juce::File (CacheFiles::spectrumPath (k)).getSize()));

        keepSnapshot (content, snapshots, "e2e-measurement-window");
        const auto image = keepSnapshot (view, snapshots, "e2e-measurement-response-view");
        const auto white = [] (juce::Colour c) { return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220; };
        const auto green = [] (juce::Colour c) { return c.getRed() < 60 && c.getGreen() > 80 && c.getBlue() < 70; };
        const auto greenyellow = [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() > 160 && c.getBlue() < 100 && c.getGreen() > c.getRed() + 30; };
        printLine ("pixels white " + juce::String (countCurvePixels (image, white))
                   + " green " + juce::String (countCurvePixels (image, green))
                   + " greenyellow " + juce::String (countCurvePixels (image, greenyellow)));

        printLine ("alerts " + juce::String (alertCount));
        return 0;
    }

    // "lossy": on a link that loses and delays datagrams, stays selected for
    // the given time, polled all along, and measures the five points once.
    // Each point is either drawn or named in an alert for measuring again.
    int lossy (const juce::StringArray& args)
    {
        const int speed = juce::jmax (1, optionText (args, "--speed", "1").getIntValue());
        const int seconds = juce::jmax (1, optionText (args, "--seconds", "60").getIntValue());

        CacheFiles::ensureCacheDirectory();
        MainContentComponent content;
        auto& top = content.getTop();
        auto& left = content.getLeft();
        auto& panel = content.getBottomMeasure();

        panel.setClockSpeed (speed);
        pump (100);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto elapsedSeconds = [start] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

        // Discovery itself may be lost: a user presses "Connect" again.
        for (int attempt = 0; attempt < 6 && top.getAddressButton (1).getButtonText() == "0.0.0.0"; ++attempt)
        {
            top.buttonClicked (&top.getConnectButton());
            waitFor ([&] { return ! top.isSearching(); }, 10000);
        }
        top.buttonClicked (&top.getAddressButton (1));
        printLine ("selected " + sendCommand.getCurrentIpAddr());

        // The top bar raises "network down" while it paints.
        juce::Image canvas (juce::Image::ARGB, top.getWidth(), top.getHeight(), true);
        int pollsAnswered = 0;
        bool wasGreen = false;
        const auto watch = [&] (double untilSeconds)
        {
            while (elapsedSeconds() < untilSeconds)
            {
                pump (20);
                juce::Graphics g (canvas);
                top.paintEntireComponent (g, true);
                const bool green = top.getStatusIconColour (1) == juce::Colours::lightgreen;
                pollsAnswered += green && ! wasGreen ? 1 : 0;
                wasGreen = green;
            }
        };

        if (auto* measureButton = dynamic_cast<juce::TextButton*> (left.findChildWithID ("measure")))
            measureButton->triggerClick();
        watch (elapsedSeconds() + 1.0);

        for (int point = 1; point <= 5; ++point)
        {
            const auto clicked = juce::Time::getCurrentTime();
            panel.pointClicked ({ 20.0f + 35.0f * (float) (point - 1), 50.0f });
            while (panel.getSequence().getRunningPhase() != 0 && elapsedSeconds() < seconds)
                watch (elapsedSeconds() + 0.1);
            // The panel looks again a few seconds later before it tells.
            watch (elapsedSeconds() + juce::jmax (1.0, 5.0 / speed) + 0.5);
            printLine ("point " + juce::String (point) + " "
                       + (panel.spectrumArrivedSince (point, clicked) ? "arrived" : "not arrived"));
        }

        watch ((double) seconds);

        printLine ("seconds " + juce::String (juce::roundToInt (elapsedSeconds())));
        printLine ("answered poll runs " + juce::String (pollsAnswered));
        printLine ("missed polls at the end " + juce::String (top.getNetFailCount()));
        printLine ("alerts " + juce::String (alertCount));
        return 0;
    }
}

namespace
{
    void printPointFindings (const BottomMeasureComponent& panel, const juce::String& when)
    {
        printLine ("findings " + when + " " + juce::String ((int) panel.getPointFindings().size()));
        for (const auto& f : panel.getPointFindings())
            printLine ("flagged " + juce::String (f.point) + " " + f.sentence);
    }

    int pointCheck (const juce::StringArray& args)
    {
        const int speed = juce::jmax (1, optionText (args, "--speed", "1").getIntValue());
        const int timeoutMs = optionText (args, "--timeout-ms", "60000").getIntValue();
        const auto exportDir = optionText (args, "--export", {});
        const auto snapshotDir = optionText (args, "--snapshots", {});

        CacheFiles::ensureCacheDirectory();
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (
            Fonts::chooseSansSerifTypefaceName (juce::Font::findAllTypefaceNames()));

        MainContentComponent content;
        auto& panel = content.getBottomMeasure();
        auto& view = content.getCenter().getResponseView();

        panel.setClockSpeed (speed);
        pump (100);

        if (! selectFirstUnit (content, args))
            return 1;

        for (int point = 1; point <= 5; ++point)
        {
            panel.pointClicked ({ 20.0f + 35.0f * (float) (point - 1), 50.0f });
            const bool drawn = waitFor ([&] { return ! curves[point - 1].path->isEmpty() && view.getIsPrepared(); }, timeoutMs);
            waitFor ([&] { return panel.getSequence().getRunningPhase() == 0; }, timeoutMs);
            printLine ("point " + juce::String (point) + (drawn ? " drawn" : " not drawn"));
        }

        printPointFindings (panel, "after the points");
        printLine ("advice shown " + juce::String (panel.getPointAdvice().isVisible() ? "yes" : "no"));

        panel.computeClicked();
        const bool computing = panel.getSequence().getRunningPhase() == MeasureSequence::processing;
        printLine ("compute ran " + juce::String (computing ? "yes" : "no"));
        printPointFindings (panel, "before compute");
        const bool results = waitFor ([] { return ! View::myPathL.isEmpty() && ! View::myPathR.isEmpty(); }, timeoutMs);
        waitFor ([&] { return panel.getSequence().getRunningPhase() == 0; }, timeoutMs);
        printLine ("results " + juce::String (results ? "drawn" : "missing"));

        if (exportDir.isNotEmpty())
        {
            const juce::File folder (exportDir);
            folder.createDirectory();
            const auto curvesShown = MeasurementExport::readShownCurves (MeasurementExport::shownInView (view),
                                                                         view.getWidth(), view.getHeight());
            const auto written = MeasurementExport::write (folder, curvesShown,
                                                           { sendCommand.getCurrentIpAddr(), juce::Time::getCurrentTime() });
            printLine ("exported " + juce::String (written.files.size()) + " files"
                       + (written.result.failed() ? " (" + written.result.getErrorMessage() + ")" : juce::String()));
        }

        if (snapshotDir.isNotEmpty())
        {
            view.repaint();
            pump (100);
            keepSnapshot (view, juce::File (snapshotDir), "pointcheck-response-view");
            keepSnapshot (content, juce::File (snapshotDir), "pointcheck-window");
        }

        printLine ("alerts " + juce::String (alertCount));
        return 0;
    }
}

namespace
{
    int plotExport (const juce::StringArray& args)
    {
        const juce::File folder (optionText (args, "--export", {}));
        const auto viewImage = juce::ImageFileFormat::loadFrom (juce::File (optionText (args, "--view", {})));
        const juce::File out (optionText (args, "--out", {}));

        struct Plotted { juce::String name; juce::Colour colour; std::vector<HouseCurve::Sample> samples; };
        const std::pair<const char*, juce::Colour> files[] = {
            { "point1", juce::Colours::darkgrey }, { "point2", juce::Colours::grey },
            { "point3", juce::Colours::lightslategrey }, { "point4", juce::Colours::lightgrey },
            { "point5", juce::Colours::white }, { "left", juce::Colours::green }, { "right", juce::Colours::greenyellow } };

        std::vector<Plotted> plotted;
        double lowest = 1.0e9, highest = -1.0e9;
        for (const auto& [name, colour] : files)
        {
            const auto parsed = HouseCurve::parse (folder.getChildFile (juce::String (name) + ".frd").loadFileAsString());
            if (parsed.samples.empty())
                continue;
            for (const auto& s : parsed.samples)
            {
                lowest = juce::jmin (lowest, s.level);
                highest = juce::jmax (highest, s.level);
            }
            plotted.push_back ({ name, colour, parsed.samples });
        }

        if (plotted.empty() || ! viewImage.isValid() || out.getFullPathName().isEmpty())
        {
            printLine ("plotexport: nothing to plot");
            return 1;
        }

        // The range of the view's grid (-20 dB at its bottom line, 100 dB at
        // its top), widened when the files go beyond it.
        const auto bottomDb = juce::jmin (-20.0, std::floor (lowest / 10.0) * 10.0);
        const auto topDb = juce::jmax (100.0, std::ceil (highest / 10.0) * 10.0);
        const int gap = 20, plotW = viewImage.getWidth(), plotH = viewImage.getHeight();
        const juce::Rectangle<float> area (50.0f, 10.0f, (float) plotW - 70.0f, (float) plotH - 45.0f);
        const auto xOf = [&] (double f) { return area.getX() + area.getWidth() * (float) (std::log10 (f / 20.0) / 3.0); };
        const auto yOf = [&] (double db) { return area.getBottom() - area.getHeight() * (float) ((db - bottomDb) / (topDb - bottomDb)); };

        juce::Image image (juce::Image::RGB, plotW * 2 + gap, plotH + 24, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (viewImage, 0, 24);
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
        g.drawText ("The response view", 0, 2, plotW, 20, juce::Justification::centred);
        g.drawText ("The exported .frd files, plotted from the files alone", plotW + gap, 2, plotW, 20, juce::Justification::centred);

        g.setOrigin (plotW + gap, 24);
        g.setColour (juce::Colour (0xFF172B3F));
        g.fillRect (0, 0, plotW, plotH);
        g.setFont (10.0f);
        for (const auto f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            g.setColour (juce::Colours::grey.withAlpha (0.4f));
            g.drawVerticalLine ((int) xOf (f), area.getY(), area.getBottom());
            g.setColour (juce::Colours::grey);
            g.drawText (f >= 1000.0 ? juce::String ((int) (f / 1000.0)) + "k" : juce::String ((int) f),
                        (int) xOf (f) - 20, (int) area.getBottom() + 4, 40, 12, juce::Justification::centred);
        }
        for (auto db = bottomDb; db <= topDb + 0.01; db += 10.0)
        {
            g.setColour (juce::Colours::grey.withAlpha (0.4f));
            g.drawHorizontalLine ((int) yOf (db), area.getX(), area.getRight());
            g.setColour (juce::Colours::grey);
            g.drawText (juce::String ((int) db) + "dB", 2, (int) yOf (db) - 6, 44, 12, juce::Justification::centredRight);
        }
        g.drawText ("Hz", (int) area.getRight() - 20, (int) area.getBottom() + 18, 30, 12, juce::Justification::centred);

        for (const auto& c : plotted)
        {
            juce::Path p;
            bool started = false;
            for (const auto& s : c.samples)
            {
                if (s.frequency < 20.0 || s.frequency > 20000.0)
                    continue;
                const juce::Point<float> at (xOf (s.frequency), yOf (s.level));
                if (started)
                    p.lineTo (at);
                else
                    p.startNewSubPath (at);
                started = true;
            }
            g.setColour (c.colour);
            g.strokePath (p, juce::PathStrokeType (1.0f));
        }

        out.deleteFile();
        juce::FileOutputStream stream (out);
        const bool written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
        printLine ("plotexport " + juce::String (written ? "wrote " : "could not write ") + out.getFullPathName());
        return written ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    Allocator::returnLargeBlocksToTheSystem();   // as the app does

    juce::StringArray args;
    for (int k = 1; k < argc; ++k)
        args.add (argv[k]);

    const juce::ScopedJuceInitialiser_GUI juceInit;
    // The warnings are printed; the other alerts (results of saves and
    // exports) open their windows as in the application.
    UserAlerts::setPresenter ([] (UserAlerts::Icon icon, const juce::String& title, const juce::String& message,
                                  std::function<void()> onDismissed)
                              {
                                  if (icon == UserAlerts::Icon::warning)
                                      alert (title, message);
                                  else
                                      AlertWindows::show (icon, title, message, std::move (onDismissed));
                              });

    const juce::TemporaryFile typedFile (".settings");
    typedAddressFile = typedFile.getFile();

    int result = 2;
    if (args[0] == "measure")
        result = measure (args);
    else if (args[0] == "soak")
        result = soak (args);
    else if (args[0] == "select")
        result = selectAndWatch (args);
    else if (args[0] == "lossy")
        result = lossy (args);
    else if (args[0] == "pointcheck")
        result = pointCheck (args);
    else if (args[0] == "plotexport")
        result = plotExport (args);
    else
        std::cerr << "usage: veld72-app-driver measure --snapshots DIR [--speed N] [--timeout-ms MS] [--unit ADDRESS]\n"
                     "       veld72-app-driver soak --seconds S [--speed N] [--folder DIR] [--unit ADDRESS]\n"
                     "       veld72-app-driver select [--unit ADDRESS] [--bad-unit TEXT]... [--run-ms MS]\n"
                     "       veld72-app-driver lossy [--seconds S] [--speed N]\n"
                     "       veld72-app-driver pointcheck [--speed N] [--timeout-ms MS] [--export DIR] [--snapshots DIR]\n"
                     "       veld72-app-driver plotexport --export DIR --view PNG --out PNG" << std::endl;

    UserAlerts::setPresenter ({});
    return result;
}
