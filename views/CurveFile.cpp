/*
 * Saves and loads the curve editor's state as XML. appendCurveElements writes one element per
 * point, then the end points and both markers. createCurveDocument wraps them under a "circles"
 * root. Loading reads and size-checks the whole file, counts the points it would create, and only
 * then clears and rebuilds the editor through applyCurveElement. The chooser functions hold a
 * SafePointer because the editor may be deleted while a file dialog is open.
 */
#include "views/CurveFile.h"

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "model/FileLimits.h"
#include "link/UserAlerts.h"
#include "model/NumberText.h"
#include "model/XmlFiles.h"
#include "styles/SaveFileChooser.h"
#include "views/CurveComponent.h"

#include <cmath>

namespace
{
    // A curve file of 64 points is under 3 kB; the count of points is
    // bounded on its own (FileLimits::maxCurvePoints).
    constexpr juce::int64 maxCurveFileBytes = 64 * 1024;

    // Numbers from a file become pixel positions: keep them finite and sane.
    double toPosition (double v) noexcept
    {
        // Example: a value of 2e7 becomes 1e6, and infinity or NaN becomes 0.
        return std::isfinite (v) ? juce::jlimit (-1.0e6, 1.0e6, v) : 0.0;
    }

    enum class Action { load, save };

    juce::String describeFailure (Action action, const juce::File& file, const juce::String& reason)
    {
        const auto message = action == Action::load ? TRANS ("There was an error while trying to load the file: FLNM")
                                                    : TRANS ("There was an error while trying to save the file: FLNM");
        // The placeholder "FLNM" becomes a line break followed by the full path, and the reason
        // follows after a blank line.
        return message.replace ("FLNM", "\n" + file.getFullPathName()) + "\n\n" + reason;
    }
}

juce::String curveLoadFailedTitle() { return TRANS ("Failed to open file..."); }
juce::String curveSaveFailedTitle() { return TRANS ("Failed to save file..."); }

void appendCurveElements (XmlFiles::ChildList& children, const CurveComponent& editor)
{
    {
        // The list's lock is re-entrant, so getPointTopLefts can take it again while it is held
        // here for the whole loop.
        const juce::ScopedLock sl (editor.getPointLock());
        int index = 0;
        for (const auto& topLeft : editor.getPointTopLefts())
        {
            // Indices follow the list order, so the names run "circle0", "circle1", and so on with
            // no gaps.
            auto& circle = children.add ("circle" + juce::String (index++));
            circle.setAttribute ("x", topLeft.x);
            circle.setAttribute ("y", topLeft.y);
        }
    }

    auto& p1 = children.add ("p1");
    p1.setAttribute ("p1x", editor.getP1().x);
    p1.setAttribute ("p1y", editor.getP1().y);

    auto& p2 = children.add ("p2");
    p2.setAttribute ("p2x", editor.getP2().x);
    p2.setAttribute ("p2y", editor.getP2().y);

    children.add ("currentPos").setAttribute ("currentPos", CurveComponent::getCurrentPos());
    children.add ("currentPosH").setAttribute ("currentPosH", CurveComponent::getCurrentPosH());
}

std::unique_ptr<juce::XmlElement> createCurveDocument (const CurveComponent& editor)
{
    auto root = std::make_unique<juce::XmlElement> ("circles");
    XmlFiles::ChildList children;
    appendCurveElements (children, editor);
    children.prependTo (*root);
    return root;
}

bool applyCurveElement (CurveComponent& editor, const juce::XmlElement& e, CurvePointTags pointTags)
{
    if (e.hasTagName ("p1"))
    {
        // Only the y level is read; the end points' x positions are fixed by the editor, so "p1x"
        // is ignored on load.
        editor.setP1Level ((int) toPosition (NumberText::toDouble (e.getStringAttribute ("p1y"))));
        return true;
    }

    if (e.hasTagName ("p2"))
    {
        editor.setP2Level ((int) toPosition (NumberText::toDouble (e.getStringAttribute ("p2y"))));
        return true;
    }

    if (e.hasTagName ("currentPos"))
    {
        CurveComponent::setCurrentPos ((float) toPosition (NumberText::toDouble (e.getStringAttribute ("currentPos"))));
        return true;
    }

    if (e.hasTagName ("currentPosH"))
    {
        CurveComponent::setCurrentPosH ((float) toPosition (NumberText::toDouble (e.getStringAttribute ("currentPosH"))));
        return true;
    }

    // In a parameter document, other tags belong to other settings and are reported as not
    // applied. Every remaining tag becomes a point.
    if (pointTags == CurvePointTags::containingCircle && ! e.getTagName().contains ("circle"))
        return false;

    // The centre is what the editor keeps; the file holds the corner.
    const auto x = (float) (toPosition (NumberText::toDouble (e.getStringAttribute ("x"))) + 6.0) - 6.0f;
    const auto y = (float) (toPosition (NumberText::toDouble (e.getStringAttribute ("y"))) + 6.0) - 6.0f;
    // The float-to-int conversion truncates toward zero.
    editor.addPoint ({ (int) x, (int) y });
    return true;
}

int curvePointCount (const juce::XmlElement& root)
{
    int count = 0;
    // This matches the anyOther rule of applyCurveDocument exactly, so the limit is checked
    // against the number of points that will be created.
    for (auto* child : root.getChildIterator())
        count += child->hasTagName ("p1") || child->hasTagName ("p2") || child->hasTagName ("currentPos")
                     || child->hasTagName ("currentPosH") ? 0 : 1;
    return count;
}

void applyCurveDocument (CurveComponent& editor, const juce::XmlElement& root)
{
    // The old points go first, so points from the document are added to an empty list and are not
    // mixed with the old ones.
    editor.removeAllPoints();

    for (auto* child : root.getChildIterator())
        applyCurveElement (editor, *child, CurvePointTags::anyOther);

    // The user's own curve from now on.
    unitValues.noteFromUser ({ UserControl::curveShape });
    editor.repaint();
}

juce::Result saveCurveFile (const CurveComponent& editor, const juce::File& file)
{
    const auto document = createCurveDocument (editor);
    const auto result = XmlFiles::writeDocumentSafely (*document, file);

    if (result.failed())
        return juce::Result::fail (describeFailure (Action::save, file, result.getErrorMessage()));

    return result;
}

juce::Result loadCurveFile (CurveComponent& editor, const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail (describeFailure (Action::load, file, TRANS ("The file doesn't exist")));

    // Parsed before anything of the editor changes, so that a broken file
    // leaves the curve as it was.
    const auto read = XmlFiles::readDocument (file, maxCurveFileBytes);
    // A file over 64 KiB or an unparsable document fails here, before the editor is touched.
    if (! read)
        return juce::Result::fail (describeFailure (Action::load, file, read.error));

    // Example: if a document has more point elements than FileLimits::maxCurvePoints, no point is
    // added and the alert gives the count.
    if (const auto points = curvePointCount (*read.document); points > FileLimits::maxCurvePoints)
        return juce::Result::fail (describeFailure (Action::load, file, FileLimits::tooManyCurvePoints (points)));

    applyCurveDocument (editor, *read.document);
    return juce::Result::ok();
}

void chooseAndSaveCurveFile (CurveComponent& editor)
{
    const juce::Component::SafePointer<CurveComponent> safeEditor (&editor);
    const auto chosen = SaveFileName::chooseFileToSave ("Open From", CacheFiles::getCacheDirectory(), curveFileExtension);

    // A null SafePointer means the editor was deleted while the dialog was open; nothing is
    // written then.
    if (! chosen.has_value() || safeEditor == nullptr)
        return;

    const auto result = saveCurveFile (*safeEditor, *chosen);
    if (result.failed())
        WarningAlerts::show (curveSaveFailedTitle(), result.getErrorMessage());
}

void chooseAndLoadCurveFile (CurveComponent& editor)
{
    const juce::Component::SafePointer<CurveComponent> safeEditor (&editor);
    juce::FileChooser chooser ("Open From", CacheFiles::getCacheDirectory(), "*" + juce::String (curveFileExtension));

    // Cancelling the dialog, or losing the editor during it, leaves the curve unchanged.
    if (! chooser.browseForFileToOpen() || safeEditor == nullptr)
        return;

    juce::MouseCursor::showWaitCursor();

    const auto result = loadCurveFile (*safeEditor, chooser.getResult());
    if (result.failed())
        WarningAlerts::show (curveLoadFailedTitle(), result.getErrorMessage());
}
