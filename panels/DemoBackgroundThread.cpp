#include "panels/DemoBackgroundThread.h"

#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "model/ParameterDocument.h"

DemoBackgroundThread::DemoBackgroundThread (int count)
    : juce::ThreadWithProgressWindow ("busy saving parameters", true, false, 10000),
      spectrumCount (count)
{
}

void DemoBackgroundThread::launch (int spectrumCount)
{
    // threadComplete deletes the task.
    auto task = std::make_unique<DemoBackgroundThread> (spectrumCount);
    task->launchThread (juce::Thread::Priority::normal);
    task.release();
}

void DemoBackgroundThread::run()
{
    setProgress (-1.0);
    saveBinFile();
    setProgress (1.0);
}

void DemoBackgroundThread::saveBinFile()
{
    writeResult = ParameterDocument::finishSave (allValue, chosenSave, spectrumCount,
                                                 [this] (double p) { setProgress (p); });
}

void DemoBackgroundThread::showOutcome (bool userPressedCancel, const juce::Result& result)
{
    if (userPressedCancel)
        UserAlerts::show (UserAlerts::Icon::none, " ", "You pressed cancel!");
    else if (result.failed())
        WarningAlerts::show (ParameterDocument::saveFailedTitle(), result.getErrorMessage());
    else
        UserAlerts::show (UserAlerts::Icon::none, " ", "save parameter ok!");
}

void DemoBackgroundThread::threadComplete (bool userPressedCancel)
{
    showOutcome (userPressedCancel, writeResult);
    delete this;
}
