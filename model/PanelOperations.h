#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

//==============================================================================
// The user's own edits on the panels, and their replay.
//
// Each panel tells every change the user makes with its controls (a drag from
// its start to its end, a click, a choice from a list or with the arrow keys,
// a label edit): which setting, its value before and after. Values that
// setters, unit reports, parameter loads or a replay set are never told. A
// replay sets a setting as the user's action on its control would, through
// the panel's own handler, so the unit receives what that action sends.
enum class UserControl
{
    micGain, signalLevel, measureMode, phantomPower, inputChannel,    // input panel
    inputSource, masterLevel, bypass, mute,                           // master panel
    clockSource, stereoFormat, sub, filterTap,                        // system settings panel
    bandLevel, bandMute, crossoverFrequency,                          // output bands: band 1..4, crossover 1..3
    compressorParameter, compressorOnOff, compressorBand,             // compressor: parameter 0..5
    crossoverMarkers, crossoverSlope, crossoverApply,                 // response view
    curveShape, curveReset, curveApply,                               // target curve editor
    unitName                                                          // top bar: slot 1..4
};

struct UserSetting
{
    UserControl control;
    int index = 0;

    bool operator== (const UserSetting& o) const noexcept { return control == o.control && index == o.index; }
    bool operator!= (const UserSetting& o) const noexcept { return ! (*this == o); }
};

struct UserEdit
{
    UserSetting setting;
    juce::var before, after;
};

class UserEditOperations
{
public:
    virtual ~UserEditOperations() = default;

    // Told of each user edit, on the message thread.
    virtual void setUserEditListener (std::function<void (const UserEdit&)>) {}

    // Whether the setting's control takes the user's clicks now: it is
    // enabled, and neither it, its panel nor the window is locked.
    virtual bool acceptsUserAction (const UserSetting&) const { return false; }

    virtual juce::var readUserSetting (const UserSetting&) const { return {}; }

    // Sets the setting as the user's action on its control would.
    virtual void applyAsUser (const UserSetting&, const juce::var&) {}

    // The edits before are gone (a parameter load, another unit): what the
    // panels keep of them (the last curve and crossover sent) goes too.
    virtual void forgetUserEdits() {}
};

// What the rest of the system may do to the window's panels, in plain values:
// the parameter load sets the panels' settings through it, and the unit's
// reports update and read them through it. The window implements it once over
// its panels; tests record it.
class PanelOperations : public UserEditOperations
{
public:
    virtual ~PanelOperations() = default;

    //==========================================================================
    // Curve editor and response view.
    virtual void clearCurvePoints() = 0;
    virtual void addCurvePoint (int x, int y) = 0;
    virtual void setEndPointLevel (int which, int y) = 0;     // which: 1 = p1, 2 = p2
    virtual void setCurrentPos (float) = 0;
    virtual void setCurrentPosH (float) = 0;
    virtual void setCursor (char colour, int position) = 0;   // 'r', 'g', 'b'

    // The unit's point record: every point replaced, the end levels and the
    // current positions set, under the point list's lock.
    virtual void applyPointRecord (std::int32_t n, float x, float y,
                                   const std::vector<float>& X, const std::vector<float>& Y) = 0;

    //==========================================================================
    // Input panel.
    virtual void setMlValue (float) = 0;
    virtual void setNlValue (float) = 0;
    virtual void setM48v (bool) = 0;
    virtual void setEnable48vState (bool) = 0;
    virtual void setInputMeter (float) = 0;                    // the input level slider, notifying asynchronously
    virtual void setInputLevelLabel (const juce::String&) = 0; // without notification

    virtual float getMlValue() const = 0;
    virtual float getNlValue() const = 0;

    //==========================================================================
    // Master panel.
    virtual void setMuteStatus1 (bool) = 0;                    // shows it
    virtual void setMuteStatus (bool) = 0;                     // shows and sends it
    virtual void setByPassStatus (bool) = 0;
    virtual void setByPassStatus_1 (bool processing) = 0;
    virtual void setMasterSliderValue (float) = 0;
    virtual void setAnalogComboValue (int) = 0;
    virtual void setMasterMeters (float left, float right, float leftPeak, float rightPeak) = 0;

    virtual bool getMuteStatus() const = 0;
    virtual float getMasterSliderValue() const = 0;
    virtual int getAnalogComboValue() const = 0;

    //==========================================================================
    // System settings panel.
    virtual void setComboCSValue (int) = 0;
    virtual void setLabelSL (const juce::String&) = 0;
    virtual void setComboSFValue (int) = 0;
    virtual void setComboSubValue (int) = 0;
    virtual void setComboFilterValue (int) = 0;
    virtual void setVersion (const juce::String&) = 0;

    virtual int getMyMode() const = 0;

    //==========================================================================
    // Output bands panel.
    virtual void setBandMute (int band, bool) = 0;             // 1..4
    virtual void setFreq (int which, int) = 0;                 // 1..3
    virtual void setBandLevel (int band, float) = 0;           // 1, 3, 5, 7

    // The eight band meters: levels and peaks, odd channel first.
    virtual void setBandMeters (const std::array<float, 8>& levels, const std::array<float, 8>& peaks) = 0;

    virtual float getBandLevel (int band) const = 0;           // 1, 3, 5, 7

    //==========================================================================
    // Measurement and compressor panels, top bar.
    virtual void setTextNote (const juce::String&) = 0;
    virtual void setLmtValue (int which, float) = 0;           // 1..6
    virtual void setComboLmtValue (int) = 0;
    virtual void setLmtBypass (bool) = 0;                      // shows and sends it
    virtual void showLmtBypass (bool off) = 0;                 // shows it only
    virtual void setUnitName (const juce::String&) = 0;

    virtual int getLmtNum() const = 0;                         // the compressor band shown, 0..3
    virtual bool getLmtBypass() const = 0;

    //==========================================================================
    // Response view drawing.
    virtual void setResponseNotPrepared() = 0;
    virtual void wakeResponseView (int displayMode) = 0;       // sets the display mode, signals the fft thread
    virtual void setDisplayMode (int) = 0;
    virtual void setDisplayModeAll (int) = 0;
    // The spectra ("MN" gives them) that the next drawing may show: those
    // that arrived whole under the selection with this stamp. The curves are
    // put on screen only while that selection lasts.
    virtual void setDrawableSpectra (const std::vector<int>& numbers, std::uint64_t selectionStamp) = 0;
    virtual void repaintResponseView() = 0;
    virtual void repaintViews() = 0;
};

// Does nothing and reads zeros: a base for fakes that care about a few operations.
class IgnoringPanelOperations : public PanelOperations
{
public:
    void clearCurvePoints() override {}
    void addCurvePoint (int, int) override {}
    void setEndPointLevel (int, int) override {}
    void setCurrentPos (float) override {}
    void setCurrentPosH (float) override {}
    void setCursor (char, int) override {}
    void applyPointRecord (std::int32_t, float, float, const std::vector<float>&, const std::vector<float>&) override {}

    void setMlValue (float) override {}
    void setNlValue (float) override {}
    void setM48v (bool) override {}
    void setEnable48vState (bool) override {}
    void setInputMeter (float) override {}
    void setInputLevelLabel (const juce::String&) override {}
    float getMlValue() const override { return 0.0f; }
    float getNlValue() const override { return 0.0f; }

    void setMuteStatus1 (bool) override {}
    void setMuteStatus (bool) override {}
    void setByPassStatus (bool) override {}
    void setByPassStatus_1 (bool) override {}
    void setMasterSliderValue (float) override {}
    void setAnalogComboValue (int) override {}
    void setMasterMeters (float, float, float, float) override {}
    bool getMuteStatus() const override { return false; }
    float getMasterSliderValue() const override { return 0.0f; }
    int getAnalogComboValue() const override { return 0; }

    void setComboCSValue (int) override {}
    void setLabelSL (const juce::String&) override {}
    void setComboSFValue (int) override {}
    void setComboSubValue (int) override {}
    void setComboFilterValue (int) override {}
    void setVersion (const juce::String&) override {}
    int getMyMode() const override { return 0; }

    void setBandMute (int, bool) override {}
    void setFreq (int, int) override {}
    void setBandLevel (int, float) override {}
    void setBandMeters (const std::array<float, 8>&, const std::array<float, 8>&) override {}
    float getBandLevel (int) const override { return 0.0f; }

    void setTextNote (const juce::String&) override {}
    void setLmtValue (int, float) override {}
    void setComboLmtValue (int) override {}
    void setLmtBypass (bool) override {}
    void showLmtBypass (bool) override {}
    void setUnitName (const juce::String&) override {}
    int getLmtNum() const override { return 0; }
    bool getLmtBypass() const override { return false; }

    void setResponseNotPrepared() override {}
    void wakeResponseView (int) override {}
    void setDisplayMode (int) override {}
    void setDisplayModeAll (int) override {}
    void setDrawableSpectra (const std::vector<int>&, std::uint64_t) override {}
    void repaintResponseView() override {}
    void repaintViews() override {}
};
