/*
 * Tests the parameter save: `ParameterDocument::finishSave` turns the panel elements in the shared
 * `allValue` and the words in the cache files into one XML file, and `DemoBackgroundThread` runs
 * that save under a modal progress window and reports the outcome through `UserAlerts`. Each test
 * fills the cache directory and `allValue` first, then saves into a fresh temporary folder and
 * reads the file back. `RecordedAlerts` swaps in a presenter for the lifetime of a test so every
 * alert becomes a string that can be compared. The window tests need a display and pump the
 * message loop until an alert arrives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/CacheFiles.h"
#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "panels/DemoBackgroundThread.h"
#include "model/XmlFiles.h"
#include "panels/ParameterLoad.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/resource.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
    // Every alert the save shows: the plain result alerts and the warnings.
    struct RecordedAlerts
    {
        // Plain alerts get no prefix, and the expected strings show their title as a single space,
        // e.g. " |save parameter ok!".
        std::vector<std::string> shown;   // "title|message", "warning:" in front of warnings

        // The presenter only records while this object lives; the completion callback passed with
        // each alert is ignored, so no test waits for a button press.
        UserAlerts::ScopedPresenter presenter { [this] (UserAlerts::Icon icon, const juce::String& t, const juce::String& m, std::function<void()>)
                                                {
                                                    // Only the warning icon is marked, which lets a test
                                                    // tell a failure report from a result alert with the
                                                    // same text.
                                                    const juce::String kind = icon == UserAlerts::Icon::warning ? "warning:" : "";
                                                    shown.push_back ((kind + t + "|" + m).toStdString());
                                                } };
    };

    // Collects the child tag names in document order, so a test can check both how many elements
    // were saved and where each group begins.
    std::vector<std::string> tagsOf (const juce::XmlElement& root)
    {
        std::vector<std::string> tags;
        for (auto* e : root.getChildIterator())
            tags.push_back (e->getTagName().toStdString());
        return tags;
    }

    std::unique_ptr<juce::XmlElement> readBack (const juce::File& file)
    {
        return juce::XmlDocument::parse (file);
    }

    // The save reads the shared cache directory and the global `allValue`, so each test starts
    // from an emptied cache and document and writes into its own folder.
    class SnapshotTask : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Wiping and recreating the cache directory makes a group appear only if this test
            // wrote its file; a cache file left by an earlier test would change the tag counts.
            CacheFiles::getCacheDirectory().deleteRecursively();
            ASSERT_TRUE (CacheFiles::ensureCacheDirectory());
            // A unique temporary name is turned into a directory, so the file count checks below
            // see only what the save itself left behind.
            dir = juce::File::createTempFile ("params");
            ASSERT_TRUE (dir.createDirectory().wasOk());
            // `allValue` outlives the tests, so panel elements left by a failed test are cleared
            // before the next one adds its own.
            allValue.deleteAllChildElements();
        }

        void TearDown() override
        {
            allValue.deleteAllChildElements();
            dir.deleteRecursively();
        }

        // What the save operation puts into the document before the task runs.
        static void addPanelSettings (int maxNum = 0)
        {
            // Stands in for the panel part of the save: the settings become the 41 panel elements
            // that the tests below expect ahead of the device data, ending with "lmtbypass".
            ParameterDocument::PanelSettings s;
            s.maxNum = maxNum;
            s.textNote = "front of house";
            ParameterDocument::appendChildren (allValue, ParameterDocument::makePanelElements (s));
        }

        juce::File dir;
    };
}

// With an empty cache the file holds just the panel elements, and the result alert is the plain
// "ok" text.
TEST_F (SnapshotTask, WithoutCacheFilesOnlyThePanelSettingsAreSaved)
{
    RecordedAlerts alerts;
    const auto file = dir.getChildFile ("plain.parameter");
    addPanelSettings();

    const auto result = ParameterDocument::finishSave (allValue, file, 5);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // `finishSave` empties `allValue` after writing, so the next save starts from a clean
    // document.
    EXPECT_EQ (allValue.getNumChildElements(), 0);

    const auto saved = readBack (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "allValue");
    EXPECT_EQ (tagsOf (*saved).size(), 41u);
    EXPECT_EQ (tagsOf (*saved).back(), "lmtbypass");
    // The header is fixed byte for byte: the XML declaration, CRLF line ends and a blank spacer
    // line before the root.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n \r\n<allValue>\r\n  <p1 "));

    // The first argument is false here, meaning the window was not cancelled;
    // `CancelledWindowSaysSo` passes true.
    DemoBackgroundThread::showOutcome (false, result);
    EXPECT_THAT (alerts.shown, ElementsAre (" |save parameter ok!"));
}

// A save copies only the groups it is let copy (those that arrived whole
// from the selected unit under this selection), and says which it left out.
TEST_F (SnapshotTask, GroupsTheSaveMayNotCopyAreLeftOutAndNamed)
{
    // Every word written is 7; only the presence of each group is checked, not the values.
    const auto write = [] (const juce::String& path, std::size_t words)
    {
        std::vector<std::uint32_t> w (words, 7u);
        ASSERT_TRUE (CacheFiles::writeWords (path, w.data(), w.size()));
    };
    write (CacheFiles::path (CacheFiles::reg), 14);
    write (CacheFiles::path (CacheFiles::cross), 216);
    write (CacheFiles::path (CacheFiles::lmt), 8);
    write (CacheFiles::path (CacheFiles::psdL), 4);
    for (int k : { 1, 2, 11 })
        write (CacheFiles::spectrumPath (k), 1402);

    // Group names in the order the save reports left-out groups; "lrfft11" is the group of
    // spectrum 11.
    const juce::StringArray every { "reg", "cross", "lmtt", "fft1", "fft2", "lrfft11", "psdl" };

    // Each case lists the groups the filter lets through and the ones the save must name as left
    // out, in document order.
    struct Case { const char* name; juce::StringArray allowed; juce::StringArray leftOut; };
    const Case cases[] = {
        { "every group", every, {} },
        { "settings and point 2", { "reg", "fft2" }, { "cross", "lmtt", "fft1", "lrfft11", "psdl" } },
        { "none", {}, every },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordedAlerts alerts;
        const auto file = dir.getChildFile ("filtered.parameter");
        addPanelSettings (2);

        juce::StringArray leftOut;
        // Copied so the lambda owns its list and does not depend on the lifetime of the loop
        // variable.
        const auto allowed = c.allowed;
        const auto result = ParameterDocument::finishSave (allValue, file, 2, {},
                                                           [allowed] (const juce::String& g) { return allowed.contains (g); },
                                                           &leftOut);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Left-out names come back in the same order as `every`, so whole arrays can be compared.
        EXPECT_EQ (leftOut, c.leftOut);

        const auto saved = readBack (file);
        ASSERT_NE (saved, nullptr);
        int compared = 0;
        for (const auto& g : every)
        {
            // A group counts as saved when its first element (name plus "0") is in the file; it
            // must be there exactly when the filter allowed it.
            EXPECT_EQ (saved->getChildByName (g + "0") != nullptr, allowed.contains (g)) << g;
            ++compared;
        }
        // Guards against an empty `every` turning the loop into a test that checks nothing.
        EXPECT_EQ (compared, 7);

        // With left-out names the success alert gains the explanation; with none it stays the
        // plain text.
        DemoBackgroundThread::showOutcome (false, result, leftOut);
        ASSERT_EQ (alerts.shown.size(), 1u);
        if (c.leftOut.isEmpty())
            EXPECT_EQ (alerts.shown[0], " |save parameter ok!");
        else
            EXPECT_THAT (alerts.shown[0], HasSubstr ("save parameter ok!\nNot saved, as they did not arrive whole from the selected unit"));
    }

    // Each group name maps to a readable phrase; "lrfft12" is the processed response of the right
    // channel, as this expected text shows.
    EXPECT_EQ (ParameterDocument::leftOutMessage ({ "cross", "fft1", "lrfft12" }),
               "Not saved, as they did not arrive whole from the selected unit since it was selected: the crossover data, "
               "the measurement of point 1, the processed response of the right channel. "
               "Select the unit again (and measure again) to save them.");
}

// Each group is written with a fixed number of elements: shorter cache files are padded with zero
// and longer ones are cut.
TEST_F (SnapshotTask, DeviceDataAfterThePanelsWithFixedCountsFilledWithZero)
{
    const auto words = [] (std::initializer_list<std::uint32_t> w) { return std::vector<std::uint32_t> (w); };
    const auto write = [] (const juce::String& path, const std::vector<std::uint32_t>& w)
    {
        ASSERT_TRUE (CacheFiles::writeWords (path, w.data(), w.size()));
    };

    // Words are read back as signed 32-bit numbers: 0x3F800000 gives 1065353216 and 0xBF800000
    // gives -1082130432.
    write (CacheFiles::path (CacheFiles::reg), words ({ 0x3F800000u, 0xBF800000u }));   // 8 bytes
    write (CacheFiles::path (CacheFiles::cross), words ({ 7 }));
    write (CacheFiles::path (CacheFiles::amplitude), words ({ 8 }));
    // Nine words against a group of eight: the ninth is dropped, so "lmtt7" holds 8.
    write (CacheFiles::path (CacheFiles::lmt), words ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }));  // one word too many
    for (int k : { 1, 2, 3, 11, 12 })
        write (CacheFiles::spectrumPath (k), words ({ (std::uint32_t) k, 1 }));
    // Three bytes make no whole 32-bit word, so the left PSD group is left out entirely (see psdl0
    // below).
    ASSERT_TRUE (CacheFiles::writeBytes (CacheFiles::path (CacheFiles::psdL), "abc", 3));   // no whole word
    write (CacheFiles::path (CacheFiles::psdR), words ({ 5, 6 }));

    const auto file = dir.getChildFile ("groups.parameter");
    addPanelSettings (2);
    ASSERT_TRUE (ParameterDocument::finishSave (allValue, file, 2).wasOk());

    const auto saved = readBack (file);
    ASSERT_NE (saved, nullptr);
    const auto tags = tagsOf (*saved);
    // 41 panel elements, then reg padded to 14, cross to 216, amplitude to 8192 and lmt cut to 8,
    // then the spectrum and right PSD elements.
    ASSERT_EQ (tags.size(), 41u + 14 + 216 + 8192 + 8 + 4 * 2 + 2);

    // The device data follows the panel settings; the order of its groups
    // is the document's (ParameterSave.DeviceDataFromTheCacheFiles), which
    // the saved text repeats (TheDocumentIsWhatTheFrameworkWouldWrite).
    EXPECT_EQ (tags[40], "lmtbypass");
    // The device data starts right after the last panel element.
    EXPECT_EQ (tags[41], "reg0");
    EXPECT_EQ (saved->getChildByName ("psdl0"), nullptr);

    const auto value = [&] (const char* tag, const char* attribute)
    {
        const auto* e = saved->getChildByName (tag);
        return e != nullptr ? e->getStringAttribute (attribute) : juce::String ("missing");
    };
    EXPECT_EQ (value ("reg0", "regValue"), "1065353216");
    EXPECT_EQ (value ("reg1", "regValue"), "-1082130432");
    EXPECT_EQ (value ("reg2", "regValue"), "0");
    EXPECT_EQ (value ("reg13", "regValue"), "0");
    // Cross had one word, so every later element up to index 215 is filled with zero.
    EXPECT_EQ (value ("cross1", "crossValue"), "0");
    EXPECT_EQ (value ("cross215", "crossValue"), "0");
    EXPECT_EQ (value ("amp8191", "ampValue"), "0");
    EXPECT_EQ (value ("lmtt7", "lmtPara"), "8");
    // The spectrum tag is "lrfft" plus the spectrum number plus the word index, so "lrfft120" is
    // word 0 of spectrum 12, whose value was written as 12.
    EXPECT_EQ (value ("lrfft120", "fftValue"), "12");
    EXPECT_EQ (value ("psdr1", "psdrValue"), "6");
}

// The save leaves no state behind that changes the next one: the same inputs give the same text.
TEST_F (SnapshotTask, TwoSavesInARowHaveTheSameStructure)
{
    const std::uint32_t reg[] = { 1, 2 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::reg), reg, 2));

    const auto first = dir.getChildFile ("first.parameter");
    const auto second = dir.getChildFile ("second.parameter");

    addPanelSettings();
    ASSERT_TRUE (ParameterDocument::finishSave (allValue, first, 0).wasOk());
    addPanelSettings();
    ASSERT_TRUE (ParameterDocument::finishSave (allValue, second, 0).wasOk());

    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString());
    // Two reg words padded to 14 elements after the 41 panel elements.
    EXPECT_EQ (tagsOf (*readBack (second)).size(), 41u + 14);
}

TEST_F (SnapshotTask, SavingOverAFileReplacesIt)
{
    const auto file = dir.getChildFile ("over.parameter");
    ASSERT_TRUE (file.replaceWithText ("<old/>"));

    addPanelSettings();
    ASSERT_TRUE (ParameterDocument::finishSave (allValue, file, 0).wasOk());

    EXPECT_EQ (readBack (file)->getTagName(), "allValue");
    // After replacing the old file, only one file is in the folder, so no temporary copy was left
    // next to it.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A write that fails partway must leave the old file untouched, empty `allValue` anyway and report
// the path and reason.
TEST_F (SnapshotTask, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    RecordedAlerts alerts;
    const auto file = dir.getChildFile ("kept.parameter");
    const juce::String old ("<allValue><micGain ml=\"100.0\"/></allValue>");
    ASSERT_TRUE (file.replaceWithText (old));

    // A disk that fills up while the document is written.
    addPanelSettings();
    // A file size limit of 200 bytes makes the write fail once the document grows past that size.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Exceeding `RLIMIT_FSIZE` raises `SIGXFSZ`, which would end the process by default; ignoring
    // it turns the overflow into a failed write call.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    tiny.rlim_cur = 200;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    const auto result = ParameterDocument::finishSave (allValue, file, 0);

    // The limit and handler are restored before any assertion, so a failing check cannot leave
    // later tests limited to 200 bytes.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    ASSERT_TRUE (result.failed());
    EXPECT_THAT (result.getErrorMessage().toStdString(),
                 ::testing::StartsWith ("There was an error while trying to save the file: \n" + file.getFullPathName().toStdString() + "\n\n"));
    EXPECT_THAT (result.getErrorMessage().toStdString(), HasSubstr ("was not saved"));
    // The old content survives byte for byte, and the file count shows no partial or temporary
    // file remains.
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (allValue.getNumChildElements(), 0);

    // A folder that does not exist.
    addPanelSettings();
    // A missing parent folder also fails, and the document is still emptied.
    EXPECT_TRUE (ParameterDocument::finishSave (allValue, dir.getChildFile ("gone").getChildFile ("x.parameter"), 0).failed());
    EXPECT_EQ (allValue.getNumChildElements(), 0);

    // The user is warned and never told the save was fine.
    DemoBackgroundThread::showOutcome (false, result);
    // The failure gives exactly one alert, a warning whose message is the result's error text.
    ASSERT_EQ (alerts.shown.size(), 1u);
    EXPECT_EQ (alerts.shown[0], "warning:Failed to save file...|" + result.getErrorMessage().toStdString());
}

TEST_F (SnapshotTask, CancelledWindowSaysSo)
{
    RecordedAlerts alerts;
    // Cancelling shows its own message and writes nothing.
    DemoBackgroundThread::showOutcome (true, juce::Result::ok());
    EXPECT_THAT (alerts.shown, ElementsAre (" |You pressed cancel!"));
}

//==============================================================================
// The task under its modal progress window. A progress window needs a display:
// these run under Xvfb (tests/scripts/snapshot_window_under_xvfb.sh) and are
// skipped elsewhere.
namespace
{
    // The application ignores X errors (the framework installs such a handler
    // in a standalone app); a test process has Xlib's default, which ends the
    // process on a request that a server without a window manager refuses.
    void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        // `RTLD_NOLOAD` only returns a handle if libX11 is already loaded by the window system, so
        // this never pulls the library in; the handler types use void pointers so no X headers are
        // needed.
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

    // Returns false when the desktop reports no primary display, so the window tests skip instead
    // of failing.
    bool haveDisplay()
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        // Installed only once a display exists, before any window is created.
        ignoreXErrors();
        return true;
    }
}

// Launching puts up the modal window right away; the save runs behind it and the window closes
// once the result alert is shown.
TEST_F (SnapshotTask, WindowRunsTheSaveAndGoesAway)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    RecordedAlerts alerts;
    const std::uint32_t psd[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::psdL), psd, 9));

    chosenSave = dir.getChildFile ("window.parameter");
    addPanelSettings();
    // `chosenSave` is the destination the launched save writes to.
    DemoBackgroundThread::launch (0);

    // The window is modal from the launch on: a title, a bar, no buttons.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    // A null here means no modal component was created by the launch.
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "busy saving parameters");
    EXPECT_EQ (window->getNumButtons(), 0);
    bool hasBar = false;
    for (auto* child : window->getChildren())
        hasBar = hasBar || dynamic_cast<juce::ProgressBar*> (child) != nullptr;
    EXPECT_TRUE (hasBar);

    // Pumps the message loop for up to about three seconds (300 rounds of 10 ms) and stops as soon
    // as an alert has been recorded.
    for (int i = 0; i < 300 && alerts.shown.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_THAT (alerts.shown, ElementsAre (" |save parameter ok!"));
    // No modal component remains once the outcome is shown.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (allValue.getNumChildElements(), 0);

    const auto saved = readBack (chosenSave);
    ASSERT_NE (saved, nullptr);
    // All nine left PSD words are saved after the 41 panel elements.
    EXPECT_EQ (tagsOf (*saved).size(), 41u + 9);
    EXPECT_EQ (tagsOf (*saved).back(), "psdl8");
}

// A failed write under the window gives the warning alert and still empties `allValue`.
TEST_F (SnapshotTask, WindowReportsAFailedWrite)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    RecordedAlerts alerts;
    chosenSave = dir.getChildFile ("no such folder").getChildFile ("x.parameter");
    addPanelSettings();
    DemoBackgroundThread::launch (0);

    for (int i = 0; i < 300 && alerts.shown.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_EQ (alerts.shown.size(), 1u);
    EXPECT_THAT (alerts.shown[0], ::testing::StartsWith ("warning:Failed to save file...|"));
    EXPECT_EQ (allValue.getNumChildElements(), 0);
}

// `writeDocument` output is parsed and formatted again with `XmlFiles::documentFormat`; equal text
// means the writer matches the framework's own formatting, escaping and line wrapping.
TEST_F (SnapshotTask, TheDocumentIsWhatTheFrameworkWouldWrite)
{
    // The device data is written as text; byte for byte what the framework's
    // writer makes of the elements the document holds, with and without
    // panel elements.
    const std::uint32_t reg[] = { 0x3F800000u, 0xBF800000u, 0x80000000u, 7 };
    // Chosen so the signed conversion is visible: 0x80000000 must become -2147483648, not
    // 2147483648.
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::reg), reg, 4));
    const std::uint32_t spectrum[] = { 11, 3, 0xFFFFFFFFu };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::spectrumPath (11), spectrum, 3));
    const std::uint32_t psd[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::psdR), psd, 9));
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::psdL), psd, 2));
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::cross), psd, 1));
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::amplitude), psd, 1));
    ASSERT_TRUE (CacheFiles::writeWords (CacheFiles::path (CacheFiles::lmt), psd, 9));

    for (const bool withPanels : { true, false })
    {
        SCOPED_TRACE (withPanels);
        juce::XmlElement root ("allValue");
        if (withPanels)
        {
            ParameterDocument::PanelSettings s;
            s.circles = { { 1, 2 } };
            s.textNote = "a \"quoted\" <note> & more\nwith a line break and a rather long text beyond sixty characters";
            ParameterDocument::appendChildren (root, ParameterDocument::makePanelElements (s));
        }

        juce::MemoryOutputStream written;
        // The quotes, angle brackets, ampersand, line break and long text in the note test
        // escaping and wrapping, and the loop also runs with no panel elements.
        ParameterDocument::writeDocument (written, root, 0);

        const auto full = juce::parseXML (written.toString());
        ASSERT_NE (full, nullptr);
        EXPECT_EQ (written.toString(), full->toString (XmlFiles::documentFormat()));

        // Words are written as signed 32-bit numbers.
        EXPECT_EQ (full->getChildByName ("reg0")->getStringAttribute ("regValue"), "1065353216");
        // Word 2 of reg has only the top bit set, so as a signed number it is the lowest 32-bit
        // value.
        EXPECT_EQ (full->getChildByName ("reg2")->getStringAttribute ("regValue"), "-2147483648");
        // 0xFFFFFFFF, word 2 of spectrum 11, reads as -1.
        EXPECT_EQ (full->getChildByName ("lrfft112")->getStringAttribute ("fftValue"), "-1");
    }

    // Without device data the panel document is written as it is.
    CacheFiles::getCacheDirectory().deleteRecursively();
    // With the cache directory gone there is no device data, so the document is the empty root
    // formatted as-is.
    juce::XmlElement empty ("allValue");
    juce::MemoryOutputStream written;
    ParameterDocument::writeDocument (written, empty, 0);
    EXPECT_EQ (written.toString(), empty.toString (XmlFiles::documentFormat()));
}
