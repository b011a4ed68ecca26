/*
 * Runs the measure-by-point panel: a click on a point asks MeasureSequence to start it, sends the
 * point number to the unit and locks the window; the panel's own timer then advances the sequence
 * until the phase ends. A finished point is checked twice. It is checked at once, against the
 * other points by PointCheck. After a grace time, ArrivalChecks looks in the BlockLedger for its
 * spectrum and warns if none came back. The calibration upload reads the whole file before framing
 * and sending it. pointStartedAt, the locked window and the shared progress values tie these paths
 * together.
 */
#include "panels/BottomMeasureComponent.h"

#include "model/CacheFiles.h"
#include "model/FileLimits.h"
#include "link/Globals.h"
#include "link/UserAlerts.h"
#include "panels/TopComponent.h"
#include "styles/PanelStyle.h"

#include <cstdio>


namespace
{
    // Painted over the grey ring of a finished point, so the grey shows only for points not yet
    // done.
    const juce::Colour doneRingColour { 0xFF0B5C18 };

    // Point 1 starts at x = 5 and each next point sits 35 px further right: point 3 gets the 30 x
    // 30 box at (75, 35).
    juce::Rectangle<int> pointBounds (int point)
    {
        return { 5 + 35 * (point - 1), 35, 30, 30 };
    }

    // The centre of pointBounds' box: point 3 gives (75 + 15, 35 + 15) = (90, 50).
    juce::Point<float> pointCentre (int point)
    {
        return { 20.0f + 35.0f * (float) (point - 1), 50.0f };
    }

    const juce::Rectangle<int> processingBarBounds { 50, 75, 170, 6 };

    // The bar is too low to carry its percentage; it stands in the free
    // strip right under the bar, above "Select Mic Cal".
    const juce::Rectangle<int> processingPercentBounds { 50, 82, 170, 12 };
    constexpr float processingPercentFontHeight = 12.0f;

    // The look is only borrowed, so the destructor sets each button's look back to nullptr.
    void styleButton (juce::TextButton& button, juce::LookAndFeel& look)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setLookAndFeel (&look);
    }
}

BottomMeasureComponent::BottomMeasureComponent()
{
    setName ("MEASURE BY POINT");

    // Each point bar is added hidden; a point's bar shows only while that point is being measured.
    for (int point = 1; point <= MeasureSequence::numPoints; ++point)
        makePointBar (point);

    // The bar reads the sequence's progress value by reference, so the sequence must outlive it,
    // as its earlier declaration ensures.
    processingBar = std::make_unique<juce::ProgressBar> (sequence.processingProgress());
    processingBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::grey);
    processingBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::green);
    processingBar->setPercentageDisplay (true);
    processingBar->setLookAndFeel (&barLook);
    processingBar->setBounds (processingBarBounds);
    addAndMakeVisible (*processingBar);

    // Bound to uploadProgress, which uploadCalibrationFile moves from 0 as blocks go out; hidden
    // except during an upload.
    uploadBar = std::make_unique<juce::ProgressBar> (uploadProgress);
    uploadBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    uploadBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::green);
    uploadBar->setLookAndFeel (&barLook);
    uploadBar->setBounds (13, 150, 200, 5);
    addChildComponent (*uploadBar);

    const auto addButton = [this] (std::unique_ptr<juce::TextButton>& button, const char* text, juce::Rectangle<int> bounds)
    {
        button = std::make_unique<juce::TextButton> (text);
        styleButton (*button, buttonLook);
        button->addListener (this);
        button->setBounds (bounds);
        addAndMakeVisible (*button);
    };

    addButton (computeButton, "Compute", { 178, 38, 45, 22 });
    addButton (resetButton, "Reset", { 5, 70, 40, 22 });
    addButton (selectMicCalButton, "Select Mic Cal", { 70, 95, 100, 22 });

    calibrationFileLabel.setText (" ", juce::dontSendNotification);
    calibrationFileLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    calibrationFileLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    calibrationFileLabel.setBounds (13, 120, 200, 22);
    addAndMakeVisible (calibrationFileLabel);

    noteEditor.setMultiLine (true, true);
    noteEditor.setReturnKeyStartsNewLine (true);
    // Caps how many characters the user can type into the note.
    noteEditor.setInputRestrictions (FileLimits::maxNoteCharacters);
    noteEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    noteEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    noteEditor.applyColourToAllText (juce::Colours::white);
    noteEditor.setBounds (10, 170, 205, 120);
    addAndMakeVisible (noteEditor);

    // Read-only and hidden until checkPoints has findings to show above the note.
    pointAdvice.setMultiLine (true, true);
    pointAdvice.setReadOnly (true);
    pointAdvice.setCaretVisible (false);
    pointAdvice.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
    pointAdvice.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    addChildComponent (pointAdvice);

    setSize (225, 298);
}

BottomMeasureComponent::~BottomMeasureComponent()
{
    // The timer stops first, so no tick can reach a half-destroyed panel. Unlocking gives a window
    // locked by a running phase its click handling back.
    stopTimer();
    unlockWindow();

    for (auto& bar : pointBars)
        bar->setLookAndFeel (nullptr);
    processingBar->setLookAndFeel (nullptr);
    uploadBar->setLookAndFeel (nullptr);
    for (auto* button : { computeButton.get(), resetButton.get(), selectMicCalButton.get() })
        button->setLookAndFeel (nullptr);
}

void BottomMeasureComponent::makePointBar (int point)
{
    // Points are numbered from 1, so point p uses slot p - 1; a point outside 1 to numPoints would
    // index past the array.
    auto& bar = pointBars[(size_t) point - 1];
    // Any earlier bar is taken off the panel and detached from its look before the unique_ptr
    // replaces and deletes it.
    if (bar != nullptr)
    {
        removeChildComponent (bar.get());
        bar->setLookAndFeel (nullptr);
    }

    bar = std::make_unique<juce::ProgressBar> (sequence.pointProgress (point));
    bar->setLookAndFeel (&pointLook);
    bar->setBounds (pointBounds (point));
    addChildComponent (*bar);
}

void BottomMeasureComponent::makeProcessingBar()
{
    // Rebuilt with a white background, undoing the green that phaseEnded sets when processing
    // finishes.
    if (processingBar != nullptr)
        removeChildComponent (processingBar.get());

    processingBar = std::make_unique<juce::ProgressBar> (sequence.processingProgress());
    processingBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    processingBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::green);
    processingBar->setPercentageDisplay (true);
    processingBar->setLookAndFeel (&barLook);
    processingBar->setBounds (processingBarBounds);
    addAndMakeVisible (*processingBar);
}

//==============================================================================
void BottomMeasureComponent::paint (juce::Graphics& g)
{
    PanelStyle::fillBackgroundAndBorder (g, *this);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font());
    PanelStyle::drawCaption (g, "MEASURE BY POINT", { 0, 0, getWidth(), 30 }, juce::Justification::centred);
    g.drawHorizontalLine (30, 0.0f, (float) getWidth());

    const auto pi = juce::MathConstants<float>::pi;

    for (int point = 1; point <= MeasureSequence::numPoints; ++point)
    {
        const auto x0 = (float) pointBounds (point).getX();
        const auto done = sequence.isDone (point);

        juce::Path ring;
        // A pie from -pi to pi with an inner proportion of 0.3 is a full ring with a hole.
        ring.addPieSegment (x0, 35.0f, 30.0f, 30.0f, -pi, pi, 0.3f);
        g.setColour (juce::Colours::grey);
        g.fillPath (ring);
        if (done)
        {
            g.setColour (doneRingColour);
            g.fillPath (ring);
        }

        juce::Path disc;
        // The inner disc is orange while the point waits and light grey once it is done.
        disc.addPieSegment (x0 + 9.9f, 44.9f, 9.9f, 9.9f, -pi, pi, 0.0f);
        g.setColour (done ? juce::Colours::lightgrey : juce::Colours::orange);
        g.fillPath (disc);
    }

    g.setColour (juce::Colours::white);
    PanelStyle::drawCaption (g, "MEASURE NOTE", { 10, 150, 100, 30 }, juce::Justification::centredLeft);

    g.setFont (processingPercentFontHeight);
    PanelStyle::drawCaption (g, processingPercentText (sequence.processingProgress()), processingPercentBounds,
                             juce::Justification::centred);

    // Marks are drawn last so they lie over the rings they flag.
    paintPointMarks (g);
}

juce::Rectangle<int> BottomMeasureComponent::getProcessingPercentBounds()
{
    return processingPercentBounds;
}

void BottomMeasureComponent::mouseDown (const juce::MouseEvent& e)
{
    // Converted to this panel's coordinates, so a press that starts on a child still lands where
    // pointCentre expects.
    pointClicked (e.getEventRelativeTo (this).position);
}

void BottomMeasureComponent::pointClicked (juce::Point<float> position)
{
    std::optional<int> hit;
    // Centres are 35 px apart and the hit radius is 15, so at most one point can match; a click
    // elsewhere leaves hit empty for sequence.click to judge.
    for (int point = 1; point <= MeasureSequence::numPoints; ++point)
        if (position.getDistanceFrom (pointCentre (point)) < 15.0f)
            hit = point;

    if (! sequence.click (hit))
        return;

    const auto point = *hit;
    getPointBar (point).setVisible (true);
    // Taken as the point's start for the later checks of whether its spectrum arrived since.
    pointStartedAt = juce::Time::getCurrentTime();
    startPhase (point);
    // Tells the unit which point to measure; a reset sends 0 instead.
    sendCommand.sendPNCommand ((unsigned char) point);
    lockWindow();
}

void BottomMeasureComponent::buttonClicked (juce::Button* button)
{
    if (button == resetButton.get())
        resetMeasureStatus();
    else if (button == computeButton.get())
        computeClicked();
    else if (button == selectMicCalButton.get())
        chooseCalibrationFile();
}

//==============================================================================
void BottomMeasureComponent::setClockSpeed (int timesFaster)
{
    // Values below 1 are raised to 1, which keeps every division by clockSpeed safe.
    clockSpeed = juce::jmax (1, timesFaster);
}

void BottomMeasureComponent::startPhase (int phase)
{
    // A faster clock (tests) counts its ticks from the time that has passed,
    // so a phase lasts its real length divided by the speed, whatever the
    // timer's millisecond resolution rounds its period to.
    const auto nominal = MeasureSequence::nominalPeriodMs (phase);
    phaseStartedMs = juce::Time::getMillisecondCounterHiRes();
    phaseTicks = 0;
    // For a nominal 100 ms at speed 8, a tick is worth 12.5 ms and the timer asks for 12 ms;
    // ticksDue makes up the difference from the clock.
    phaseTickMs = (double) nominal / clockSpeed;
    startTimer (juce::jmax (1, nominal / clockSpeed));
}

int BottomMeasureComponent::ticksDue()
{
    // At real speed each timer callback is exactly one tick.
    if (clockSpeed <= 1)
        return 1;

    // For example, 50 ms after the start at 12.5 ms a tick, 4 ticks are due; if 3 were counted, 1
    // is returned.
    const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - phaseStartedMs) / phaseTickMs);
    // Clamped so that clock jitter never yields a negative count and a long stall cannot run an
    // unbounded catch-up loop.
    const auto ticks = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100000, due - phaseTicks);
    phaseTicks += ticks;
    return ticks;
}

void BottomMeasureComponent::timerCallback()
{
    const auto phase = sequence.getRunningPhase();
    // Phase 0 means nothing is running, so a leftover timer just stops.
    if (phase == 0)
    {
        stopTimer();
        return;
    }

    for (int i = ticksDue(); i > 0; --i)
    {
        // tick returns true at the end of the phase; the early return skips the repaint here
        // because phaseEnded repaints itself.
        if (sequence.tick())
        {
            phaseEnded (phase);
            return;
        }
    }

    repaint();
}

void BottomMeasureComponent::phaseEnded (int phase)
{
    stopTimer();

    if (phase == MeasureSequence::processing)
    {
        processingBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::green);
        TopComponent::setTimePassed (15);
    }
    else
    {
        getPointBar (phase).setVisible (false);
    }

    // The window is unlocked before any warning or check can run.
    unlockWindow();
    repaint();

    // Arrival is checked only for points and only when a unit address is set, because nothing was
    // sent otherwise.
    if (phase != MeasureSequence::processing && sendCommand.getCurrentIpAddr().isNotEmpty())
        checkPointArrived (phase);

    if (phase != MeasureSequence::processing)
        checkPoints();
}

void BottomMeasureComponent::checkPointArrived (int point)
{
    // A unit may finish a little after the measuring time: look again a few
    // seconds later before telling the user. A faster clock (tests) keeps
    // at least a second, as the datagrams take their real time.
    constexpr int graceMs = 5000;
    constexpr int shortestGraceMs = 1000;

    // jmin(5000, 1000) is 1000, so the delay is max(1000, 5000 / speed). Speed 1 waits 5000 ms;
    // speed 10 would give 500 but waits 1000.
    const auto delay = juce::jmax (juce::jmin (graceMs, shortestGraceMs), graceMs / clockSpeed);
    arrivalChecks.add (point, pointStartedAt, delay);
}

void BottomMeasureComponent::ArrivalChecks::add (int point, juce::Time since, int delayMs)
{
    // Due times are on the high-resolution millisecond counter; a 50 ms timer polls them.
    pending.push_back ({ point, since, juce::Time::getMillisecondCounterHiRes() + delayMs });
    startTimer (50);
}

void BottomMeasureComponent::ArrivalChecks::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // Only due checks are taken from the front; the loop stops at the first one not yet due.
    while (! pending.empty() && pending.front().dueMs <= now)
    {
        const auto check = pending.front();
        pending.erase (pending.begin());

        // A spectrum that came back broken was spoken for when it ended.
        if (! panel.spectrumArrivedSince (check.point, check.since) && ! panel.spectrumLostSince (check.point, check.since))
            WarningAlerts::show ("Measurement", pointLostMessage (check.point));
    }

    // The timer runs only while checks are pending; add starts it again.
    if (pending.empty())
        stopTimer();
}

bool BottomMeasureComponent::spectrumArrivedSince (int point, juce::Time since) const
{
    // Without a ledger both queries are false, so every check warns. An arrival at exactly the
    // start time counts, because of the >=.
    return blockLedger != nullptr && blockLedger->lastArrival (BlockLedger::spectrumKind (point)) >= since;
}

bool BottomMeasureComponent::spectrumLostSince (int point, juce::Time since) const
{
    return blockLedger != nullptr && blockLedger->lastLoss (BlockLedger::spectrumKind (point)) >= since;
}

juce::String BottomMeasureComponent::pointLostMessage (int point)
{
    const auto n = juce::String (point);
    return "The measurement of point " + n + " did not come back from the unit (the network may have lost it): "
           "measure point " + n + " again.";
}

void BottomMeasureComponent::ProcessButtonClicked()
{
    sequence.startProcessing();
    // Turned white again in case an earlier processing phase left it green.
    processingBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    startPhase (MeasureSequence::processing);
    lockWindow();
    TopComponent::setTimePassed (30);
}

void BottomMeasureComponent::computeClicked()
{
    const float analysis[8] = { 1.0f, 300.0f, 500.0f, 24000.0f, 112.0f, 112.0f, 112.0f, 112.0f };
    const float target[8]   = { 1.0f, 300.0f, 500.0f, 24000.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    sendCommand.sendDPCommand (4, 20.0f, 688.0f, 0, analysis, 8);
    sendCommand.sendATCommand (4, 20.0f, 24000.0f, 0, target, 8);
    // Points are checked before processing starts, so the findings reflect what was measured when
    // Compute was pressed.
    checkPoints();
    ProcessButtonClicked();
}

void BottomMeasureComponent::resetMeasureStatus()
{
    // The unit is told to reset before the panel forgets its own state.
    sendCommand.sendPNCommand (0);
    forgetMeasureStatus();
}

void BottomMeasureComponent::forgetMeasureStatus()
{
    sequence.reset();

    for (int point = 1; point <= MeasureSequence::numPoints; ++point)
        makePointBar (point);

    makeProcessingBar();
    checkPoints();

    repaint();

    // Runs last, after the panel already shows the cleared state.
    if (onMeasurementsDiscarded)
        onMeasurementsDiscarded();
}

//==============================================================================
void BottomMeasureComponent::checkPoints()
{
    // Only spectra that arrived whole under this selection are checked: the
    // file of any other holds an earlier measurement, perhaps another unit's.
    const auto wholeNow = [this] (int point)
    {
        // Unlike spectrumArrivedSince, a missing ledger here lets every point count as whole.
        return blockLedger == nullptr || blockLedger->arrivedWholeThisSelection (BlockLedger::spectrumKind (point));
    };

    std::vector<int> measured;
    for (int point = 1; point <= MeasureSequence::numPoints; ++point)
        if ((sequence.isDone (point)
             || (point == sequence.getRunningPhase() && spectrumArrivedSince (point, pointStartedAt)))
            && wholeNow (point))
            measured.push_back (point);

    pointFindings = PointCheck::check (PointCheck::readPoints (measured));

    juce::StringArray sentences;
    for (const auto& f : pointFindings)
        sentences.add (f.sentence);

    pointAdvice.setText (sentences.joinIntoString ("\n"), juce::dontSendNotification);
    // The advice box shows only when there are findings, and the note area is laid out again
    // around it.
    pointAdvice.setVisible (! pointFindings.empty());
    layoutNoteArea();
    repaint();
}

void BottomMeasureComponent::layoutNoteArea()
{
    constexpr int adviceHeight = 56;

    if (pointAdvice.isVisible())
    {
        pointAdvice.setBounds (10, 170, 205, adviceHeight);
        // The advice box takes 56 px plus a 2 px gap, which leaves the note 62 px; the area stays
        // 120 px high either way.
        noteEditor.setBounds (10, 170 + adviceHeight + 2, 205, 120 - adviceHeight - 2);
    }
    else
    {
        noteEditor.setBounds (10, 170, 205, 120);
    }
}

void BottomMeasureComponent::paintPointMarks (juce::Graphics& g) const
{
    for (const auto& f : pointFindings)
    {
        // Two points that differ over part of the range: neither is marked.
        if (f.point == 0)
            continue;

        // A 10 px badge straddles the top-right corner of the point's box: point 2's box ends at x
        // = 70, so the mark starts at 61.
        const juce::Rectangle<float> mark ((float) pointBounds (f.point).getRight() - 9.0f, 31.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::red);
        g.fillEllipse (mark);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("!", mark, juce::Justification::centred, false);
    }
}

//==============================================================================
juce::Component* BottomMeasureComponent::findWindowToLock()
{
    // The callback is asked first; if it is unset or returns null, the panel falls back to its
    // top-level component.
    if (windowToLock)
        if (auto* window = windowToLock())
            return window;

    auto* top = getTopLevelComponent();
    // If the panel is its own top level, there is nothing to lock, and locking does nothing.
    return top != this ? top : nullptr;
}

void BottomMeasureComponent::lockWindow()
{
    // An existing lock is kept, so the saved flags stay the window's own and are not the false,
    // false set by the first lock.
    if (lockedWindow != nullptr)
        return;

    lockedWindow = findWindowToLock();

    if (auto* window = lockedWindow.getComponent())
    {
        window->getInterceptsMouseClicks (windowTookClicks, windowChildrenTookClicks);
        window->setInterceptsMouseClicks (false, false);
    }
}

void BottomMeasureComponent::unlockWindow()
{
    // The SafePointer is null if the window was deleted in the meantime, and then nothing is
    // restored.
    if (auto* window = lockedWindow.getComponent())
        window->setInterceptsMouseClicks (windowTookClicks, windowChildrenTookClicks);

    lockedWindow = nullptr;
}

//==============================================================================
void BottomMeasureComponent::chooseCalibrationFile()
{
    // The chooser is kept in a member so it stays alive until its asynchronous callback runs.
    chooser = std::make_unique<juce::FileChooser> ("Open Mic Calabration  file From",
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.txt");

    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (chooserFlags, [safeThis = SafePointer<BottomMeasureComponent> (this)] (const juce::FileChooser& fc)
    {
        const auto chosen = fc.getResult();
        // The SafePointer skips the upload if the panel is gone; cancelling yields a default File,
        // which is ignored too.
        if (safeThis != nullptr && chosen != juce::File())
            safeThis->uploadCalibrationFile (chosen);
    });
}

void BottomMeasureComponent::uploadCalibrationFile (const juce::File& file)
{
    struct WaitCursor
    {
        // The wait cursor is shown for the whole upload and hidden on every return path when this
        // object goes out of scope.
        WaitCursor()  { juce::MouseCursor::showWaitCursor(); }
        ~WaitCursor() { juce::MouseCursor::hideWaitCursor(); }
    } waitCursor;

    if (! file.exists())
        return;

    calibrationFileLabel.setFont (juce::Font ("AppleGothic", 12.0f, juce::Font::plain));
    calibrationFileLabel.setText (file.getFullPathName(), juce::dontSendNotification);

    // Read whole before anything goes out, so the unit never receives a
    // calibration that is partly zeros.
    const auto content = CalibrationUpload::readWholeFile (file);
    if (! content.has_value())
    {
        WarningAlerts::show ("Select Mic Cal",
                             "The file " + file.getFullPathName() + " could not be read. Nothing was sent to the unit.");
        return;
    }

    uploadProgress = 0.0;
    uploadBar->setVisible (true);
    lockWindow();

    const auto blocks = CalibrationUpload::frame (*content);
    // The count of whole blocks in the file, used to scale the progress value.
    const auto numFullBlocks = content->getSize() / (size_t) CalibrationUpload::blockSize;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        sendCommand.sendBlock (&blocks[i]);

        // Block 0 sets no progress; block i from 1 to numFullBlocks sets (i - 1) / numFullBlocks.
        // With 4 full blocks the values are 0, 0.25, 0.5 and 0.75.
        if (i >= 1 && i <= numFullBlocks)
            uploadProgress = (double) (i - 1) / (double) numFullBlocks;
    }

    uploadBar->setVisible (false);
    unlockWindow();
}

//==============================================================================
int BottomMeasureComponent::getCurrentTest() const
{
    return sequence.getCurrentTest();
}

int BottomMeasureComponent::getMaxNum() const
{
    return sequence.getMaxNum();
}

juce::TextEditor* BottomMeasureComponent::getTextNote()
{
    return &noteEditor;
}
