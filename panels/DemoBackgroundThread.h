#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/ParameterDocument.h"

#include <functional>

// The second half of a parameter save, under a modal progress window: copies
// the unit's data blocks from the cache files into allValue after the panel
// settings, writes allValue to chosenSave, empties allValue again and tells
// the user how it went. Created by the save on the message thread; deletes
// itself when it has finished.
class DemoBackgroundThread : public juce::ThreadWithProgressWindow
{
public:
    // spectrumCount: the measured points whose spectra are saved; include:
    // the device data groups that may be saved (every one when empty).
    explicit DemoBackgroundThread (int spectrumCount, ParameterDocument::GroupFilter include = {});

    // Creates a task and launches it. From then on it owns itself.
    static void launch (int spectrumCount, ParameterDocument::GroupFilter include = {});

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    // The copying, the writing and the emptying of allValue, called by run().
    void saveBinFile();

    // The alert at the end: "You pressed cancel!" or "save parameter ok!"
    // without an icon, or a warning when the file could not be written. A
    // save that left device data groups out says which.
    static void showOutcome (bool userPressedCancel, const juce::Result& writeResult,
                             const juce::StringArray& leftOut = {});

    const juce::StringArray& getLeftOut() const noexcept { return leftOut; }

private:
    const int spectrumCount;
    const ParameterDocument::GroupFilter include;
    juce::Result writeResult { juce::Result::ok() };
    juce::StringArray leftOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoBackgroundThread)
};
