/*
 * Draws the measured response curves and the three crossover markers, and sends the crossover to
 * the unit. The component's own thread waits on waitFftEvent, copies the display mode, size,
 * drawable spectra and stamp under the message manager lock, builds the curves unlocked through
 * ResponseMath, then locks again and swaps them into the seven static paths only if the selected
 * unit's stamp is unchanged; paint strokes them only while prepared is true. Mouse handlers drag
 * the markers and report the edit, and "Apply CrossOver" sends markers, high-pass and output
 * commands and then "CM", followed by a timer-driven busy phase that locks the window.
 * unitCrossover holds what the unit runs before the user's first change, so an apply can be
 * reported with its before value.
 */
#include "views/FrequencyResponseAndCrossoverComponent.h"

#include "link/Globals.h"
#include "views/ResponseMath.h"

#include <cmath>

// Shared by every instance: written on the message thread and read by the fft thread only while it
// holds the message manager lock.
int FrequencyResponseAndCrossoverComponent::mydisplayMode = 0;
int FrequencyResponseAndCrossoverComponent::mydisplayModeAll = 0;
std::optional<std::vector<int>> FrequencyResponseAndCrossoverComponent::drawableSpectra;
std::uint64_t FrequencyResponseAndCrossoverComponent::drawingStamp = 0;

// Also shared; the fft thread replaces their contents by swapping under the lock, so paint never
// sees a half-built curve.
juce::Path FrequencyResponseAndCrossoverComponent::myPath1;
juce::Path FrequencyResponseAndCrossoverComponent::myPath2;
juce::Path FrequencyResponseAndCrossoverComponent::myPath3;
juce::Path FrequencyResponseAndCrossoverComponent::myPath4;
juce::Path FrequencyResponseAndCrossoverComponent::myPath5;
juce::Path FrequencyResponseAndCrossoverComponent::myPathL;
juce::Path FrequencyResponseAndCrossoverComponent::myPathR;

namespace
{
    const juce::Colour background { 0xFF172B3F };
    const juce::Colour blueMarkerColour { 0xFF00882B };
    const juce::Colour greenMarkerColour { 0xFFDE6A10 };
    const juce::Colour redMarkerColour { 0xFFA37512 };

    constexpr int markerGap = 40;   // least distance a drag keeps between markers

    // prepareData pairs curves[i] with the i-th entry here, so this order must match the order of
    // the curves that ResponseMath::readDrawableCurves returns.
    std::array<juce::Path*, ResponseMath::numPaths> allPaths()
    {
        using V = FrequencyResponseAndCrossoverComponent;
        return { &V::myPath1, &V::myPath2, &V::myPath3, &V::myPath4, &V::myPath5, &V::myPathL, &V::myPathR };
    }

    // A wait on the shared event is bounded, so that a request to stop is
    // seen even when another waiter has taken the signal meant to wake us.
    constexpr int exitCheckIntervalMs = 250;
}

FrequencyResponseAndCrossoverComponent::FrequencyResponseAndCrossoverComponent()
    : juce::Thread ("fft thread")
{
    applyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    applyButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    applyButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF00008B));
    applyButton.setLookAndFeel (&buttonStyle);
    applyButton.addListener (this);
    addAndMakeVisible (applyButton);

    slopeBox.setLookAndFeel (&boxStyle);
    slopeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    slopeBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    slopeBox.setEnabled (true);
    slopeBox.setJustificationType (juce::Justification::centred);
    slopeBox.addChoice ("12dB/Oct", 1);
    slopeBox.addChoice ("24dB/Oct", 2);
    slopeBox.addChoice ("36dB/Oct", 3);
    // The box already shows the new choice, so the first change since the unit's values were set
    // records the shown crossover with the previous slope id put back at index 3.
    slopeBox.onUserChoice = [this] (int before, int after)
    {
        if (! unitCrossover.has_value())
        {
            auto shown = crossover();
            shown[3] = before;
            unitCrossover = shown;
        }
        tellUserEdit ({ UserControl::crossoverSlope }, before, after);
    };
    // Selects "24dB/Oct" by default; the notification is asynchronous.
    slopeBox.setSelectedId (2, juce::sendNotificationAsync);
    slopeBox.addListener (this);
    addAndMakeVisible (slopeBox);

    addChildComponent (progressBar);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::green);
    progressBar.setVisible (false);

    // A new view starts with no display mode, no pending full reload and every spectrum drawable,
    // and accepts curves only for the unit selected now.
    mydisplayMode = 0;
    mydisplayModeAll = 0;
    drawableSpectra.reset();
    drawingStamp = sendCommand.getSelectedUnit().stamp;

    // Started last, once every member the worker reads has been set up.
    startThread();
}

FrequencyResponseAndCrossoverComponent::~FrequencyResponseAndCrossoverComponent()
{
    // The worker calls prepareData on this object, so it is stopped before anything else is torn
    // down.
    stopWorker();
    stopTimer();
    applyButton.setLookAndFeel (nullptr);
    slopeBox.setLookAndFeel (nullptr);
}

bool FrequencyResponseAndCrossoverComponent::stopWorker()
{
    signalThreadShouldExit();
    // Wakes a worker blocked in wait at once instead of after its next timeout.
    waitFftEvent.signal();
    // 4 x 250 + 1000 = 2000 ms: several exit-check intervals plus margin; the result is false when
    // the thread has not stopped within that time.
    return stopThread (4 * exitCheckIntervalMs + 1000);
}

//==============================================================================
void FrequencyResponseAndCrossoverComponent::setIsPrepared (bool b)
{
    prepared = b;

    if (! b)
        for (auto* path : allPaths())
            path->clear();
}

void FrequencyResponseAndCrossoverComponent::discardMeasurements()
{
    setIsPrepared (false);
    repaint();
}

// A marker set from outside (a report, a load) is what the unit now runs, so the next user change
// starts recording anew.
void FrequencyResponseAndCrossoverComponent::setCurrentPosRed (int x)   { posRed = x;   unitCrossover.reset(); }
void FrequencyResponseAndCrossoverComponent::setCurrentPosGreen (int x) { posGreen = x; unitCrossover.reset(); }
void FrequencyResponseAndCrossoverComponent::setCurrentPosBlue (int x)  { posBlue = x;  unitCrossover.reset(); }

//==============================================================================
void FrequencyResponseAndCrossoverComponent::run()
{
    while (! threadShouldExit())
    {
        // A timeout only loops back to check for a stop request.
        if (! waitFftEvent.wait (exitCheckIntervalMs))
            continue;

        // The wake-up may be the one stopWorker sends.
        if (threadShouldExit())
            break;

        // Hides the old curves while new ones are built; if prepareData returns early, they stay
        // hidden.
        prepared = false;
        prepareData();
    }
}

void FrequencyResponseAndCrossoverComponent::prepareData()
{
    int mode = 0, width = 0, height = 0;
    bool fullReload = false;
    std::optional<std::vector<int>> drawable;
    std::uint64_t stamp = 0;

    {
        // Passing the thread lets the lock give up when the thread is asked to exit, so shutdown
        // cannot block here.
        const juce::MessageManagerLock lock (this);
        if (! lock.lockWasGained())
            return;

        mode = mydisplayMode;
        // 13 is consumed here: set back to 0 so only this one preparation does a full reload.
        fullReload = mydisplayModeAll == 13;
        if (fullReload)
            mydisplayModeAll = 0;
        width = getWidth();
        height = getHeight();
        // Copied under the lock because the message thread can change it at any time.
        drawable = drawableSpectra;
        stamp = drawingStamp;
    }

    // The files are read and the curves built without the lock, so that the
    // message thread only ever strokes finished curves.
    auto curves = ResponseMath::readDrawableCurves (ResponseMath::filesToRead (mode, fullReload), drawable, width, height);

    // Everything that paint reads is changed only while this lock is held.
    const juce::MessageManagerLock lock (this);
    if (! lock.lockWasGained())
        return;

    // Another unit was selected (or the same again) while the files were
    // read: these curves are not its.
    if (stamp != sendCommand.getSelectedUnit().stamp)
        return;

    const auto paths = allPaths();
    // An entry that tests false leaves that path as it was; swapping hands the old curve to the
    // local, so it is destroyed on this thread.
    for (size_t i = 0; i < paths.size(); ++i)
        if (curves[i])
            paths[i]->swapWithPath (*curves[i]);

    // Set only after every path is installed, so paint never strokes a mix of old and new curves.
    prepared = true;
    repaint();
}

//==============================================================================
void FrequencyResponseAndCrossoverComponent::buttonClicked (juce::Button* b)
{
    // No changes are sent while knownOrTold returns false.
    if (b != &applyButton)
        return;

    // The output configuration, the markers and the slope are sent as shown.
    if (! knownOrTold ("Apply CrossOver", { { UserControl::stereoFormat }, { UserControl::sub },
                                            { UserControl::crossoverMarkers }, { UserControl::crossoverSlope } }))
        return;

    // The frequencies sent are those of the markers sent, even when the view
    // has not been painted since a marker last moved.
    handOverShownMarkers();

    // Without a recorded starting point, the shown crossover serves as the before value, making
    // before and after equal.
    const auto before = unitCrossover.value_or (crossover());
    unitCrossover = crossover();
    tellUserEdit ({ UserControl::crossoverApply }, before, *unitCrossover);

    // The box text is parsed up to its first non-digit, so "24dB/Oct" gives 24.
    const auto slope = slopeBox.getText().getIntValue();
    sendCommand.sendCurrentPoint (posBlue, posGreen, posRed);

    // Without crossoverSetup, only the markers and "CM" go out.
    if (crossoverSetup)
    {
        const auto setup = crossoverSetup();
        const auto commands = ResponseMath::crossoverCommands (setup.configuration, setup.freq1, setup.freq2,
                                                               setup.freq3, slope);
        for (const auto& hp : commands.highPasses)
            sendCommand.sendHICommand ((unsigned char) hp.pair, (unsigned char) hp.one, hp.frequency, hp.slope);
        if (commands.outputCode)
            sendCommand.sendFOCommand (*commands.outputCode);
    }

    // Sent last, after the markers and any high-pass and output commands.
    sendCommand.sendCMCommand (2);

    // The timer adds 0.2 every 200 ms and ends the phase once the sum passes 1.0, about a second
    // later, keeping the window locked meanwhile.
    progressBar.setVisible (true);
    setWindowLocked (true);
    busyProgress = 0.0;
    startTimer (200);
}

void FrequencyResponseAndCrossoverComponent::comboBoxChanged (juce::ComboBox*)
{
    // The slope is read when "Apply CrossOver" is pressed; it is the selected
    // unit's own, kept for it.
    if (const auto slope = slopeBox.getSelectedId(); slope >= 1 && slope <= 3)
        keepSelectedUnitOwnSettings ([slope] (UnitOwnSettings::Settings& own) { own.slope = slope; });
}

void FrequencyResponseAndCrossoverComponent::showOwnSlope (int slope)
{
    // No notification is sent, so comboBoxChanged does not run and nothing is written back.
    slopeBox.setSelectedId (slope, juce::dontSendNotification);
}

void FrequencyResponseAndCrossoverComponent::timerCallback()
{
    busyProgress += 0.2;

    if (busyProgress > 1.0)
    {
        stopTimer();
        progressBar.setVisible (false);
        setWindowLocked (false);
    }
}

void FrequencyResponseAndCrossoverComponent::setWindowLocked (bool locked)
{
    if (onWindowLockChanged)
        onWindowLockChanged (locked);
}

int FrequencyResponseAndCrossoverComponent::getStereoFormat() const
{
    return currentStereoFormat ? currentStereoFormat() : 0;
}

//==============================================================================
void FrequencyResponseAndCrossoverComponent::mouseDown (const juce::MouseEvent& e)
{
    // Each marker within 4 pixels of the click is grabbed; more than one can be when markers stand
    // that close, and the drag then moves them together.
    const auto grab = [this, &e] (int position, bool& flag)
    {
        if (std::abs (e.x - position) <= 4)
        {
            setMouseCursor (juce::MouseCursor::CrosshairCursor);
            flag = true;
        }
    };

    grab (posBlue, draggingBlue);
    grab (posGreen, draggingGreen);
    grab (posRed, draggingRed);

    if (draggingBlue || draggingGreen || draggingRed)
    {
        // Kept for the edit report in mouseUp.
        markersBeforeDrag = markers();
        userBeginsChange();
    }
}

void FrequencyResponseAndCrossoverComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingBlue)
    {
        repaint();
        posBlue = e.x;
        movedBlue = true;
        // x = 30 is the left axis. The upper bound is checked second and wins: with green at 400,
        // blue stops at 360 even when the pointer is further right.
        if (e.x <= 30)
            posBlue = 30;
        if (posBlue > posGreen - markerGap)
            posBlue = posGreen - markerGap;
    }

    if (draggingGreen)
    {
        repaint();
        posGreen = e.x;
        movedGreen = true;
        // When the two bounds conflict (red less than 80 to the right of blue), the red-side bound
        // is checked last and wins.
        if (posGreen <= posBlue + markerGap)
            posGreen = posBlue + markerGap;
        if (posGreen > posRed - markerGap)
            posGreen = posRed - markerGap;
    }

    if (draggingRed)
    {
        repaint();
        posRed = e.x;
        movedRed = true;
        if (posRed <= posGreen + markerGap)
            posRed = posGreen + markerGap;
        // The right edge is checked last, so it wins over the gap to green.
        if (posRed > getWidth() - 10)
            posRed = getWidth() - 10;
    }
}

void FrequencyResponseAndCrossoverComponent::mouseUp (const juce::MouseEvent&)
{
    const bool wasMoved = movedBlue || movedGreen || movedRed;
    const bool wasGrabbed = draggingBlue || draggingGreen || draggingRed;
    movedBlue = movedGreen = movedRed = false;
    draggingBlue = draggingGreen = draggingRed = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (wasMoved)
        repaint();

    // Reported for any grab, even without movement, in which case before and after are equal.
    if (wasGrabbed)
        tellUserEdit ({ UserControl::crossoverMarkers }, markersBeforeDrag, markers());
}

//==============================================================================
void FrequencyResponseAndCrossoverComponent::resized()
{
    const auto W = getWidth(), H = getHeight();
    // The slope box ends at W - 105, 5 pixels left of the button; the progress bar sits directly
    // under the button at H - 35.
    applyButton.setBounds (W - 100, H - 60, 100, 25);
    slopeBox.setBounds (W - 190, H - 60, 85, 25);
    progressBar.setBounds (W - 100, H - 35, 100, 5);
}

void FrequencyResponseAndCrossoverComponent::handOver (int marker, const juce::String& label)
{
    if (onCrossoverFrequency)
        onCrossoverFrequency (marker, ResponseMath::handOverText (label));
}

void FrequencyResponseAndCrossoverComponent::handOverShownMarkers()
{
    const auto W = getWidth();
    const auto stereoFormat = getStereoFormat();

    handOver (1, ResponseMath::markerLabel (posBlue, W));
    // Green counts only for stereo formats 2 and 3, and red only for 3, the same rule paint uses
    // to show them.
    if (stereoFormat == 2 || stereoFormat == 3)
        handOver (2, ResponseMath::markerLabel (posGreen, W));
    if (stereoFormat == 3)
        handOver (3, ResponseMath::markerLabel (posRed, W));
}

void FrequencyResponseAndCrossoverComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto fW = (float) W, fH = (float) H;
    const auto s = ResponseMath::levelStep (H);

    g.fillAll (background);
    g.setFont (10.0f);

    g.setColour (juce::Colours::grey.withAlpha (0.3f));
    // Thirteen level lines at multiples of levelStep, each truncated to a whole pixel.
    for (int i = 0; i <= 12; ++i)
    {
        const auto y = (float) (int) ((float) i * s);
        g.drawLine (30.0f, y, fW - 10.0f, y);
    }

    g.setColour (juce::Colours::grey);
    for (const auto& [text, box] : ResponseMath::levelLabels (H))
        g.drawText (text, box, juce::Justification::centred, true);

    g.drawLine (30.0f, fH - 30.0f, fW - 10.0f, fH - 30.0f);
    g.drawLine (30.0f, 0.0f, 30.0f, fH - 30.0f);

    const std::pair<const char*, double> grid[] = { { "100", 100.0 }, { "50", 50.0 }, { "200", 200.0 }, { "500", 500.0 },
                                                    { "1k", 1000.0 }, { "2k", 2000.0 }, { "5k", 5000.0 }, { "10k", 10000.0 } };
    for (const auto& [text, f] : grid)
    {
        const auto x = ResponseMath::xOf (f, W);
        g.setColour (juce::Colours::grey.withAlpha (0.3f));
        g.drawLine ((float) x, 0.0f, (float) x, fH - 30.0f);
        g.setColour (juce::Colours::grey);
        // The "100" label gets a box 30 wide; the others get 40.
        const auto half = f == 100.0 ? 15 : 20;
        g.drawText (text, (int) (x - half), H - 20, 2 * half, 10, juce::Justification::centred, true);
    }

    g.drawLine (fW - 10.0f, 0.0f, fW - 10.0f, fH - 30.0f);

    const auto stereoFormat = getStereoFormat();
    const bool showGreen = stereoFormat == 2 || stereoFormat == 3;
    const bool showRed = stereoFormat == 3;

    const auto drawMarker = [&] (int x, juce::Colour colour)
    {
        const auto fx = (float) x;
        g.setColour (colour);
        juce::Path triangle;
        triangle.addTriangle (fx - 6.0f, 0.0f, fx, 10.0f, fx + 6.0f, 0.0f);
        g.fillPath (triangle);
        g.drawLine (fx, 10.0f, fx, fH - 30.0f);
    };

    drawMarker (posBlue, blueMarkerColour);
    if (showGreen)
        drawMarker (posGreen, greenMarkerColour);
    if (showRed)
        drawMarker (posRed, redMarkerColour);

    const auto texts = ResponseMath::layOutMarkerTexts (posBlue, posGreen, posRed, stereoFormat, W, H, g.getCurrentFont());

    const auto drawNames = [&] (std::initializer_list<const char*> names)
    {
        g.setColour (juce::Colours::white);
        for (const auto& n : texts.names)
            for (const auto* wanted : names)
                if (n.text == wanted)
                    g.drawText (n.text, n.box, juce::Justification::centred, false);
    };

    const auto drawLabel = [&] (int marker, int x, juce::Colour colour, bool moved)
    {
        // Markers are numbered from 1, so marker 1 uses labels[0]; a marker without a label is
        // neither boxed nor handed over.
        const auto& label = texts.labels[(size_t) marker - 1];
        if (! label.has_value())
            return;

        g.setColour (juce::Colours::grey);
        g.fillRect (ResponseMath::MarkerTexts::greyBoxOf (label->box));
        // Handed over on every paint, so the output bands panel follows each drag step.
        handOver (marker, ResponseMath::markerLabel (x, W));
        g.setColour (juce::Colours::white);
        g.drawText (label->text, label->box, juce::Justification::centred, false);

        // A moved marker's line is drawn again over its grey label box.
        if (moved)
        {
            g.setColour (colour);
            g.drawLine ((float) x, 10.0f, (float) x, fH - 30.0f);
        }
    };

    drawNames ({ "Sub Woofer", "Woofer" });
    drawLabel (1, posBlue, blueMarkerColour, movedBlue);

    if (showGreen)
    {
        drawNames ({ "Middle" });
        drawLabel (2, posGreen, greenMarkerColour, movedGreen);
    }

    if (showRed)
    {
        drawNames ({ "Tweeter" });
        drawLabel (3, posRed, redMarkerColour, movedRed);
    }

    g.setColour (juce::Colours::grey);
    g.drawText ("20", 15, H - 25, 40, 20, juce::Justification::centred, true);
    g.drawText ("20kHz", W - 30, H - 25, 40, 20, juce::Justification::centredLeft, true);

    // Curves are stroked only once a preparation has completed; setIsPrepared(false) also empties
    // them.
    if (prepared)
    {
        const std::pair<const juce::Path*, juce::Colour> curves[] = {
            { &myPath1, juce::Colours::darkgrey },       { &myPath2, juce::Colours::grey },
            { &myPath3, juce::Colours::lightslategrey }, { &myPath4, juce::Colours::lightgrey },
            { &myPath5, juce::Colours::white },          { &myPathL, juce::Colours::green },
            { &myPathR, juce::Colours::greenyellow } };

        for (const auto& [path, colour] : curves)
        {
            g.setColour (colour);
            g.strokePath (*path, juce::PathStrokeType (1.0f));
        }
    }
}

//==============================================================================
juce::var FrequencyResponseAndCrossoverComponent::markers() const
{
    // This order, blue, green, red, is the one setMarkers reads back.
    return juce::Array<juce::var> { posBlue, posGreen, posRed };
}

juce::var FrequencyResponseAndCrossoverComponent::crossover() const
{
    const auto configuration = crossoverSetup ? crossoverSetup().configuration : 0;
    // Index 3 is the slope id and index 4 the output configuration, the slots that onUserChoice
    // and userChangesConfiguration overwrite with earlier values.
    return juce::Array<juce::var> { posBlue, posGreen, posRed, slopeBox.getSelectedId(), configuration };
}

void FrequencyResponseAndCrossoverComponent::setMarkers (const juce::var& v)
{
    // Arrays with fewer than three entries are ignored; longer ones, such as an apply value of
    // five, set the markers from the first three. The values are taken without the clamps a drag
    // applies.
    if (! v.isArray() || v.size() < 3)
        return;

    posBlue = v[0];
    posGreen = v[1];
    posRed = v[2];
    repaint();
}

// The first change after the unit's values were set starts from them.
void FrequencyResponseAndCrossoverComponent::userBeginsChange()
{
    if (! unitCrossover.has_value())
        unitCrossover = crossover();
}

void FrequencyResponseAndCrossoverComponent::userChangesConfiguration (int before)
{
    if (unitCrossover.has_value())
        return;

    auto shown = crossover();
    // The configuration shown has already changed, so the previous one is put back at index 4.
    shown[4] = before;
    unitCrossover = shown;
}

void FrequencyResponseAndCrossoverComponent::forgetUserEdits()
{
    unitCrossover.reset();
}

bool FrequencyResponseAndCrossoverComponent::acceptsUserAction (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::crossoverMarkers: return takesUserClicks (*this, *this);
        case UserControl::crossoverSlope:   return takesUserClicks (slopeBox, *this);
        // An apply is not accepted while the busy phase runs.
        case UserControl::crossoverApply:   return takesUserClicks (applyButton, *this) && ! isBusy();
        default:                            return false;
    }
}

juce::var FrequencyResponseAndCrossoverComponent::readUserSetting (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::crossoverMarkers: return markers();
        case UserControl::crossoverSlope:   return slopeBox.getSelectedId();
        case UserControl::crossoverApply:   return crossover();
        default:                            return {};
    }
}

juce::Component* FrequencyResponseAndCrossoverComponent::controlOf (const UserSetting& setting) const
{
    // The method is const, but callers receive a mutable component.
    return setting.control == UserControl::crossoverSlope ? const_cast<UserComboBox*> (&slopeBox) : nullptr;
}

void FrequencyResponseAndCrossoverComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    // Held for the whole replay.
    const ScopedReplay replay (*this);

    switch (setting.control)
    {
        case UserControl::crossoverMarkers:
            setMarkers (value);
            break;
        case UserControl::crossoverSlope:
            slopeBox.setSelectedId ((int) value, juce::sendNotificationAsync);
            break;
        case UserControl::crossoverApply:
            // A value needs at least the three markers and the slope id; shorter ones do nothing.
            if (value.isArray() && value.size() >= 4)
            {
                setMarkers (value);
                // This notification is synchronous, so the box holds the replayed slope before
                // buttonClicked reads its text.
                slopeBox.setSelectedId ((int) value[3], juce::sendNotificationSync);
                buttonClicked (&applyButton);
            }
            break;
        default:
            break;
    }
}
