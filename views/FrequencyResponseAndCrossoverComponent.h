#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "styles/CustomizeLookAndFeel.h"
#include "styles/UserEdits.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The measured responses (one level curve per measurement point, a left and a
// right curve) and the crossover markers between the loudspeaker bands. The
// "fft thread" turns the spectrum cache files into curves whenever
// waitFftEvent is signalled.
class FrequencyResponseAndCrossoverComponent : public juce::Component,
                                               public juce::Button::Listener,
                                               public juce::ComboBox::Listener,
                                               public UserEditSource,
                                               private juce::Timer,
                                               private juce::Thread
{
public:
    FrequencyResponseAndCrossoverComponent();
    ~FrequencyResponseAndCrossoverComponent() override;

    // Which cache files the next preparation reads: 1..5 the level files up
    // to that number, 11 or 12 the left (and right) file. 13 in
    // mydisplayModeAll asks for a full reload (reset to 0 by it).
    static int mydisplayMode;
    static int mydisplayModeAll;

    // Of those files, the spectra the next preparation may draw (none: every
    // one, as after a parameter load); the curves of the others are emptied.
    // The curves go on screen only while the selection with drawingStamp
    // lasts. Set on the message thread.
    static std::optional<std::vector<int>> drawableSpectra;
    static std::uint64_t drawingStamp;

    // The curves, installed by the fft thread while it holds the message
    // manager lock.
    static juce::Path myPath1, myPath2, myPath3, myPath4, myPath5, myPathL, myPathR;

    // false also empties all seven curves.
    void setIsPrepared (bool b);
    bool getIsPrepared() const noexcept { return prepared; }

    void setCurrentPosRed (int);
    void setCurrentPosGreen (int);
    void setCurrentPosBlue (int);
    int getCurrentPosRed() const noexcept   { return posRed; }
    int getCurrentPosGreen() const noexcept { return posGreen; }
    int getCurrentPosBlue() const noexcept  { return posBlue; }

    // Called during every paint for each marker shown (1 blue, 2 green,
    // 3 red), and for each shown marker before "Apply CrossOver" sends, with
    // the text the output bands panel takes as its crossover frequency
    // ("6380", "850"); the panel's label follows it whenever it differs.
    std::function<void (int marker, const juce::String& text)> onCrossoverFrequency;

    // The busy phase after "Apply CrossOver" locks the window (true) and
    // unlocks it at its end (false).
    std::function<void (bool locked)> onWindowLockChanged;

    // The system panel's stereo format, which decides the markers' ranges;
    // 0 when nothing answers.
    std::function<int()> currentStereoFormat;

    // What "Apply CrossOver" sends besides the markers: the system panel's
    // output configuration and the output bands panel's three crossover
    // frequencies. Without it only the markers and "CM" are sent.
    struct CrossoverSetup
    {
        int configuration = 0;
        int freq1 = 0, freq2 = 0, freq3 = 0;
    };
    std::function<CrossoverSetup()> crossoverSetup;

    // Empties the curves and repaints: the measurements shown no longer apply.
    void discardMeasurements();

    // The user's settings here: the markers ([blue, green, red]), the slope
    // (box id) and "Apply CrossOver" ([blue, green, red, slope id, output
    // configuration]). An apply is told with what the unit ran before it:
    // the last apply, or what the view showed when the user began to change
    // the markers or the slope after a report, a load or a forget. Replaying
    // an apply sets the markers and the slope and presses "Apply CrossOver";
    // the caller sets the output configuration first.
    bool acceptsUserAction (const UserSetting&) const;
    juce::var readUserSetting (const UserSetting&) const;
    // The control that shows the setting on screen, if the panel has one.
    juce::Component* controlOf (const UserSetting&) const;
    void applyAsUser (const UserSetting&, const juce::var&);
    void forgetUserEdits();
    // The user changes the output configuration from this one: the first
    // change since the unit's values were set starts from them.
    void userChangesConfiguration (int before);

    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::ComboBox& getSlopeBox() noexcept       { return slopeBox; }

    // The selected unit's own slope, shown without a send.
    void showOwnSlope (int slope);
    bool isBusy() const noexcept                 { return isTimerRunning(); }

    // Rebuilds the curves from the cache files; runs on the fft thread.
    void prepareData();

    // Asks the fft thread to stop, wakes it and waits for it; true once it
    // has stopped.
    bool stopWorker();
    bool isWorkerRunning() const { return isThreadRunning(); }

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // One tick of the busy phase after "Apply CrossOver" (every 200 ms).
    void timerCallback() override;

private:
    void run() override;

    int getStereoFormat() const;
    void handOver (int marker, const juce::String& label);
    void handOverShownMarkers();
    void setWindowLocked (bool locked);
    juce::var markers() const;
    juce::var crossover() const;
    void setMarkers (const juce::var&);
    void userBeginsChange();

    juce::LookAndFeel_V1 buttonStyle;
    CustomizeLookAndFeel boxStyle;
    juce::TextButton applyButton { "Apply CrossOver" };
    UserComboBox slopeBox;

    // What the unit runs as far as the view knows; none after a marker
    // setter (a report, a load) until the user begins a change.
    std::optional<juce::var> unitCrossover;
    juce::var markersBeforeDrag;

    int posBlue = 34, posGreen = 400, posRed = 600;
    bool movedBlue = false, movedGreen = false, movedRed = false;
    bool draggingBlue = false, draggingGreen = false, draggingRed = false;
    std::atomic<bool> prepared { false };

    double busyProgress = 0.0;
    juce::ProgressBar progressBar { busyProgress };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyResponseAndCrossoverComponent)
};
