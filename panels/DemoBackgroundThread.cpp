/*
 * Runs the writing half of a parameter save on a worker thread behind a progress window. The
 * outcome is kept in writeResult and leftOut and shown from threadComplete, after which the task
 * frees itself. The calls come in the order launch, run on the thread, then threadComplete, and
 * threadComplete is the only place the object is deleted.
 */
#include "panels/DemoBackgroundThread.h"

#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "model/ParameterDocument.h"

// A progress bar and no cancel button; 10000 is the number of milliseconds the framework waits for
// the thread to stop when asked to.
DemoBackgroundThread::DemoBackgroundThread (int count, ParameterDocument::GroupFilter groups)
    : juce::ThreadWithProgressWindow ("busy saving parameters", true, false, 10000),
      spectrumCount (count), include (std::move (groups))
{
}

void DemoBackgroundThread::launch (int spectrumCount, ParameterDocument::GroupFilter include)
{
    // threadComplete deletes the task.
    auto task = std::make_unique<DemoBackgroundThread> (spectrumCount, std::move (include));
    task->launchThread (juce::Thread::Priority::normal);
    task.release();
}

void DemoBackgroundThread::run()
{
    // -1 keeps the bar indeterminate until finishSave reports its first fraction through the
    // lambda below.
    setProgress (-1.0);
    saveBinFile();
    setProgress (1.0);
}

void DemoBackgroundThread::saveBinFile()
{
    // Emptied first, so that the outcome lists only the groups this run leaves out.
    leftOut.clear();
    writeResult = ParameterDocument::finishSave (allValue, chosenSave, spectrumCount,
                                                 [this] (double p) { setProgress (p); }, include, &leftOut);
}

void DemoBackgroundThread::showOutcome (bool userPressedCancel, const juce::Result& result, const juce::StringArray& leftOut)
{
    if (userPressedCancel)
        UserAlerts::show (UserAlerts::Icon::none, " ", "You pressed cancel!");
    else if (result.failed())
        WarningAlerts::show (ParameterDocument::saveFailedTitle(), result.getErrorMessage());
    else if (leftOut.isEmpty())
        UserAlerts::show (UserAlerts::Icon::none, " ", "save parameter ok!");
    else
        UserAlerts::show (UserAlerts::Icon::warning, " ", "save parameter ok!\n" + ParameterDocument::leftOutMessage (leftOut));
}

void DemoBackgroundThread::threadComplete (bool userPressedCancel)
{
    showOutcome (userPressedCancel, writeResult, leftOut);
    // Must stay the last statement: no member may be touched once the object is gone.
    delete this;
}
