#include "panels/TopComponent.h"

#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "panels/DemoBackgroundThread.h"
#include "panels/ParameterLoad.h"
#include "styles/SaveFileChooser.h"

#include <set>

namespace
{
    constexpr const char* parameterFileExtension = ".parameter";

    juce::File defaultParameterFile()
    {
        return CacheFiles::getCacheDirectory().getChildFile ("default.xml");
    }
}

int TopComponent::SaveParaFile (bool useDefaultFile)
{
    // Saving to the default file is not offered: nothing is written there.
    // A top bar outside the window has no panels to save.
    if (useDefaultFile || ! panelSettings)
        return 2;

    // The window may close while the chooser is open.
    const juce::Component::SafePointer<TopComponent> safeThis (this);
    const auto chosen = SaveFileName::chooseFileToSave ("Open From", CacheFiles::getCacheDirectory(), parameterFileExtension);
    if (! chosen.has_value() || safeThis == nullptr)
        return 2;

    // An existing file is replaced only once the new one is completely
    // written, so it is not deleted here.
    auto file = *chosen;
    SavePara (file);

    DemoBackgroundThread::launch (spectrumCount ? spectrumCount() : 0, groupsToSave());
    return 2;
}

ParameterDocument::GroupFilter TopComponent::groupsToSave() const
{
    if (! groupArrivedWhole)
        return {};

    juce::StringArray groups { "reg", "cross", "amp", "lmtt", "psdl", "psdr", "lrfft11", "lrfft12" };
    for (int k = 1; k <= ParameterDocument::maxPointCount; ++k)
        groups.add ("fft" + juce::String (k));

    const auto loadedNow = groupsLoadedStamp == sendCommand.getSelectedUnit().stamp;

    // Read now, on the message thread; the save's thread only asks the copy.
    std::set<juce::String> saved;
    for (const auto& g : groups)
        if (groupArrivedWhole (g) || (loadedNow && groupsLoaded.contains (g)))
            saved.insert (g);

    return [saved] (const juce::String& group) { return saved.count (group) > 0; };
}

int TopComponent::SavePara (juce::File& file)
{
    chosenSave = file;

    if (panelSettings)
        ParameterDocument::appendChildren (allValue, ParameterDocument::makePanelElements (panelSettings()));

    return 1;
}

int TopComponent::OpenParaFile (bool useDefaultFile)
{
    if (useDefaultFile)
    {
        auto file = defaultParameterFile();
        if (! file.existsAsFile())
            return 2;

        OpenPara (file);
        return 1;
    }

    if (! makeLoadTarget)
        return 3;

    const juce::Component::SafePointer<TopComponent> safeThis (this);
    juce::FileChooser chooser ("Open From", CacheFiles::getCacheDirectory(), "*" + juce::String (parameterFileExtension));
    if (! chooser.browseForFileToOpen() || safeThis == nullptr)
        return 3;

    juce::MouseCursor::showWaitCursor();

    auto file = chooser.getResult();
    OpenPara (file);
    return 3;
}

void TopComponent::OpenPara (juce::File& file)
{
    const auto target = makeLoadTarget ? makeLoadTarget() : nullptr;
    if (target == nullptr)
        return;

    juce::StringArray written;
    const auto result = ParameterLoad::loadFile (file, *target, sendCommand, &written);

    if (result.wasOk())
    {
        groupsLoaded = written;
        groupsLoadedStamp = sendCommand.getSelectedUnit().stamp;
    }

    if (result.failed())
        WarningAlerts::show (ParameterDocument::loadFailedTitle(), result.getErrorMessage());
    else if (onParametersLoaded)
        onParametersLoaded();
}
