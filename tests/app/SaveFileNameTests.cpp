#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "model/SaveFileName.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "panels/ParameterLoad.h"
#include "support/PanelTestSupport.h"
#include "views/CurveComponent.h"
#include "views/CurveFile.h"

#include <algorithm>
#include <functional>
#include <vector>

// A document saved under any name the user types can be found again in the
// load chooser, whose filter lists only "*.parameter" or "*.curve".

namespace
{
    class SaveFileNames : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = juce::File::createTempFile ("save-names");
            ASSERT_TRUE (dir.createDirectory().wasOk());
        }

        void TearDown() override
        {
            allValue.deleteAllChildElements();
            dir.deleteRecursively();
        }

        // The names the load chooser lists in the folder.
        std::vector<juce::String> listed (const juce::String& extension) const
        {
            std::vector<juce::String> names;
            for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "*" + extension))
                names.push_back (f.getFileName());
            return names;
        }

        juce::File dir;
    };

    struct Name { const char* typed; const char* saved; };

    // The same rule for both kinds of file; "EXT" stands for the extension.
    const Name names[] = {
        { "hall", "hallEXT" },                       // bare: the extension is added
        { "hallEXT", "hallEXT" },                    // already there: kept
        { "hall.txt", "hall.txtEXT" },               // another extension: kept, and ours added
        { "hall.", "hallEXT" },                      // a trailing dot is not doubled
        { "Hall 2 (live)", "Hall 2 (live)EXT" },
        { "old.parameter.bak", "old.parameter.bakEXT" },
    };

    juce::String forExtension (const char* pattern, const juce::String& extension)
    {
        return juce::String (pattern).replace ("EXT", extension);
    }
}

TEST_F (SaveFileNames, TheNameGetsItsExtension)
{
    for (const juce::String extension : { ".parameter", ".curve" })
    {
        for (const auto& n : names)
        {
            const auto typed = forExtension (n.typed, extension);
            SCOPED_TRACE ((typed + " as " + extension).toStdString());
            const auto saved = SaveFileName::withExtension (dir.getChildFile (typed), extension);
            EXPECT_EQ (saved, dir.getChildFile (forExtension (n.saved, extension)));
            EXPECT_TRUE (SaveFileName::isListedByLoadChooser (saved, extension));
        }
    }

    EXPECT_EQ (SaveFileName::withExtension (juce::File(), ".curve"), juce::File());
}

TEST_F (SaveFileNames, TheReplaceQuestionConcernsTheFileWithItsExtension)
{
    const auto existing = dir.getChildFile ("hall.parameter");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    ASSERT_TRUE (dir.getChildFile ("room").replaceWithText ("a file without the extension"));

    std::vector<juce::File> asked;
    const auto answer = [&asked] (bool replace)
    {
        return [&asked, replace] (const juce::File& f) { asked.push_back (f); return replace; };
    };

    // "hall" is not there, "hall.parameter" is: that is what the user is asked about.
    EXPECT_EQ (SaveFileName::saveTarget (dir.getChildFile ("hall"), ".parameter", answer (true)), existing);
    EXPECT_EQ (asked, std::vector<juce::File> { existing });

    asked.clear();
    EXPECT_FALSE (SaveFileName::saveTarget (dir.getChildFile ("hall"), ".parameter", answer (false)).has_value());
    EXPECT_EQ (asked, std::vector<juce::File> { existing });

    // "room" is there, "room.parameter" is not: nothing to ask.
    asked.clear();
    EXPECT_EQ (SaveFileName::saveTarget (dir.getChildFile ("room"), ".parameter", answer (false)),
               dir.getChildFile ("room.parameter"));
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (dir.getChildFile ("room").loadFileAsString(), "a file without the extension");
}

TEST_F (SaveFileNames, EverySavedFileIsListedAndLoadsBack)
{
    MainContentComponent content;
    PanelTest::pump();
    auto& editor = content.getCenter().getCurveEditor();
    WindowPanels target (content);

    for (const auto& n : names)
    {
        // Parameter files: the panel settings and the device data groups.
        {
            const auto typed = forExtension (n.typed, ".parameter");
            SCOPED_TRACE (typed.toStdString());
            const auto file = SaveFileName::saveTarget (dir.getChildFile (typed), ".parameter", [] (const juce::File&) { return true; });
            ASSERT_TRUE (file.has_value());

            ParameterDocument::appendChildren (allValue, ParameterDocument::makePanelElements (collectPanelSettings (content)));
            ASSERT_TRUE (ParameterDocument::finishSave (allValue, *file, 0).wasOk());

            const auto shown = listed (".parameter");
            EXPECT_NE (std::find (shown.begin(), shown.end(), file->getFileName()), shown.end());
            EXPECT_TRUE (ParameterLoad::loadFile (*file, target, sendCommand).wasOk());
        }

        // Curve files.
        {
            const auto typed = forExtension (n.typed, curveFileExtension);
            SCOPED_TRACE (typed.toStdString());
            const auto file = SaveFileName::saveTarget (dir.getChildFile (typed), curveFileExtension, [] (const juce::File&) { return true; });
            ASSERT_TRUE (file.has_value());
            ASSERT_TRUE (saveCurveFile (editor, *file).wasOk());

            const auto shown = listed (curveFileExtension);
            EXPECT_NE (std::find (shown.begin(), shown.end(), file->getFileName()), shown.end());
            EXPECT_TRUE (loadCurveFile (editor, *file).wasOk());
        }
    }

    // "hall", "hall.EXT" and "hall." are one file; each other name one more.
    EXPECT_EQ (listed (".parameter").size(), 4u);
    EXPECT_EQ (listed (curveFileExtension).size(), 4u);
}
