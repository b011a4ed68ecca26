#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "link/BlockLedger.h"
#include "model/CalibrationUpload.h"
#include "model/MeasureSequence.h"
#include "model/PointCheck.h"
#include "styles/FittedTextLF_V1.h"
#include "styles/LookAndFeel101.h"
#include "styles/SlimBarLookAndFeel.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// "MEASURE BY POINT": five measurement points of about ten seconds each, the
// sixty-second processing phase, the microphone calibration upload and the
// measurement note. The panel times the phases itself; while one runs, the
// whole window ignores mouse clicks.
class BottomMeasureComponent : public juce::Component,
                               public juce::Button::Listener,
                               public juce::Timer
{
public:
    BottomMeasureComponent();
    ~BottomMeasureComponent() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // A click at a position in the panel, as mouseDown handles it.
    void pointClicked (juce::Point<float> position);

    // "Reset", and a new output configuration: every point and the
    // processing phase start anew, and onMeasurementsDiscarded runs.
    void resetMeasureStatus();
    // The same without telling the unit: its measured points are its own
    // data (another unit selected, or the unit changed its output
    // configuration itself).
    void forgetMeasureStatus();
    std::function<void()> onMeasurementsDiscarded;

    // The window whose clicks a running phase holds; without one, the top
    // level component the panel is in.
    std::function<juce::Component*()> windowToLock;

    // Starts the processing phase without sending anything.
    void ProcessButtonClicked();

    // "Compute": the two point-set commands, then the processing phase.
    void computeClicked();

    // Everything after the file chooser: reads the whole file and sends it,
    // or warns and sends nothing when it cannot be read.
    void uploadCalibrationFile (const juce::File&);

    int getCurrentTest() const;
    int getMaxNum() const;
    juce::TextEditor* getTextNote();

    // Runs every phase this many times faster (tests); 1 is real time.
    void setClockSpeed (int timesFaster);

    // Where the panel learns which spectra arrived whole; nullptr for none
    // (then none ever arrives). It must outlive the panel.
    void setBlockLedger (const BlockLedger* ledger) noexcept { blockLedger = ledger; }

    // Whether the spectrum of a point arrived whole since a time: a point
    // whose spectrum did not come back by the end of its measuring time was
    // lost on the way (the command or the reply), and the user is told to
    // measure it again.
    bool spectrumArrivedSince (int point, juce::Time since) const;

    // Whether a spectrum of the point was lost, and the user told, since a
    // time: a lost point has been spoken for already.
    bool spectrumLostSince (int point, juce::Time since) const;
    static juce::String pointLostMessage (int point);

    // The check of the measured points: run when a point's spectrum arrives,
    // when a point ends and before "Compute". A point that departs from the
    // others gets a mark on its button and a sentence in the note area;
    // nothing is sent and nothing is blocked.
    void checkPoints();
    const std::vector<PointCheck::Finding>& getPointFindings() const noexcept { return pointFindings; }
    juce::TextEditor& getPointAdvice() noexcept           { return pointAdvice; }

    const MeasureSequence& getSequence() const noexcept   { return sequence; }
    juce::ProgressBar& getPointBar (int point)            { return *pointBars[(size_t) point - 1]; }
    juce::ProgressBar& getProcessingBar()                 { return *processingBar; }
    static juce::Rectangle<int> getProcessingPercentBounds();
    juce::ProgressBar& getUploadBar()                     { return *uploadBar; }
    juce::Label& getCalibrationFileLabel()                { return calibrationFileLabel; }
    juce::TextButton& getComputeButton()                  { return *computeButton; }
    juce::TextButton& getResetButton()                    { return *resetButton; }
    juce::TextButton& getSelectMicCalButton()             { return *selectMicCalButton; }

private:
    void startPhase (int phase);
    int ticksDue();
    void phaseEnded (int phase);
    void checkPointArrived (int point);
    void lockWindow();
    void unlockWindow();
    void makePointBar (int point);
    void makeProcessingBar();
    void chooseCalibrationFile();
    juce::Component* findWindowToLock();
    void layoutNoteArea();
    void paintPointMarks (juce::Graphics&) const;

    // The points whose spectrum is looked for once their grace time is over,
    // in the order they ended; they go with the panel.
    class ArrivalChecks : private juce::Timer
    {
    public:
        explicit ArrivalChecks (const BottomMeasureComponent& p) : panel (p) {}
        void add (int point, juce::Time since, int delayMs);

    private:
        struct Check
        {
            int point;
            juce::Time since;
            double dueMs;
        };

        void timerCallback() override;
        const BottomMeasureComponent& panel;
        std::vector<Check> pending;
    };

    MeasureSequence sequence;
    juce::Time pointStartedAt;
    ArrivalChecks arrivalChecks { *this };
    const BlockLedger* blockLedger = nullptr;
    double uploadProgress = 0.0;
    int clockSpeed = 1;
    double phaseStartedMs = 0, phaseTickMs = 1;
    juce::int64 phaseTicks = 0;

    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> lockedWindow;
    bool windowTookClicks = true, windowChildrenTookClicks = true;

    // Declared first: the controls that use them go before them.
    LookAndFeel101 pointLook;
    FittedTextLF_V1 buttonLook;
    SlimBarLookAndFeel barLook;

    std::array<std::unique_ptr<juce::ProgressBar>, MeasureSequence::numPoints> pointBars;
    std::unique_ptr<juce::ProgressBar> processingBar;
    std::unique_ptr<juce::ProgressBar> uploadBar;
    std::unique_ptr<juce::TextButton> computeButton;
    std::unique_ptr<juce::TextButton> resetButton;
    std::unique_ptr<juce::TextButton> selectMicCalButton;
    juce::Label calibrationFileLabel;
    juce::TextEditor noteEditor;
    juce::TextEditor pointAdvice;
    std::vector<PointCheck::Finding> pointFindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomMeasureComponent)
};
