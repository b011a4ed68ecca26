/*
 * Turns the window's panels into the PanelOperations that parameter loads and unit reports call,
 * and reads the panels back for a save. Each override forwards to one panel through its own
 * getters and setters and does nothing when that panel pointer is null. A few getters read class
 * statics and answer even then. Settings named by a UserSetting are routed to their owning panel,
 * and the user-edit listener is copied into each panel present when it is set.
 */
#pragma once

#include "model/PanelOperations.h"
#include "model/ParameterDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

class UserEditSource;

class MainContentComponent;
class LeftComponent;
class BottomPanelComponent;
class RightComponent;
class CenterComponent;
class BottomSystemComponent;
class BottomSaveComponent;
class TopComponent;
class BottomMeasureComponent;

// Elements 1-42 of a parameter save, read from the panels; the curve points
// under the point list's lock.
ParameterDocument::PanelSettings collectPanelSettings (MainContentComponent& content);

// The panel operations of the window: what a parameter load sets and what the
// unit's reports update and read, through the panels' own getters and
// setters. A panel not given is left alone (its statics are still used).
class WindowPanels : public PanelOperations
{
public:
    // Takes every panel from content, the measure panel included.
    explicit WindowPanels (MainContentComponent& content);

    // Any pointer may be null. The measure panel is optional and defaults to none.
    WindowPanels (LeftComponent*, BottomPanelComponent*, RightComponent*, CenterComponent*,
                  BottomSystemComponent*, BottomSaveComponent*, TopComponent*,
                  BottomMeasureComponent* = nullptr) noexcept;

    void clearCurvePoints() override;
    void addCurvePoint (int x, int y) override;
    // which 1 moves P1, and any other value moves P2.
    void setEndPointLevel (int which, int y) override;
    void setCurrentPos (float) override;
    void setCurrentPosH (float) override;
    // colour is 'r', 'g' or 'b'; any other colour is ignored.
    void setCursor (char colour, int position) override;
    void applyPointRecord (std::int32_t n, float x, float y,
                           const std::vector<float>& X, const std::vector<float>& Y) override;

    void setMlValue (float) override;
    void setNlValue (float) override;
    void setM48v (bool) override;
    void setEnable48vState (bool) override;
    void setInputMeter (float) override;
    void setInputLevelLabel (const juce::String&) override;
    float getMlValue() const override;
    float getNlValue() const override;

    void setMuteStatus1 (bool) override;
    void setMuteStatus (bool) override;
    void setByPassStatus (bool) override;
    void setByPassStatus_1 (bool) override;
    void setMasterSliderValue (float) override;
    void setAnalogComboValue (int) override;
    void setMasterMeters (float left, float right, float leftPeak, float rightPeak) override;
    bool getMuteStatus() const override;
    float getMasterSliderValue() const override;
    int getAnalogComboValue() const override;

    void setComboCSValue (int) override;
    void setLabelSL (const juce::String&) override;
    void setComboSFValue (int) override;
    void setComboSubValue (int) override;
    void setComboFilterValue (int) override;
    void setVersion (const juce::String&) override;
    int getMyMode() const override;

    // band runs from 1 to 4 here.
    void setBandMute (int band, bool) override;
    void setFreq (int which, int) override;
    // band is 1, 3, 5 or 7 here, unlike setBandMute.
    void setBandLevel (int band, float) override;
    // Eight level values and eight peak values.
    void setBandMeters (const std::array<float, 8>& levels, const std::array<float, 8>& peaks) override;
    float getBandLevel (int band) const override;

    void setTextNote (const juce::String&) override;
    // which runs from 1 to 6. For 4 to 6 the value is cut to a whole number.
    void setLmtValue (int which, float) override;
    void setComboLmtValue (int) override;
    void setLmtBypass (bool) override;
    void showLmtBypass (bool) override;
    void setUnitName (const juce::String&) override;
    int getLmtNum() const override;
    bool getLmtBypass() const override;

    void setResponseNotPrepared() override;
    // Clears the drawable spectra, stamps the current selection and wakes the waiting FFT side.
    void wakeResponseView (int displayMode) override;
    void setDisplayMode (int) override;
    void setDisplayModeAll (int) override;
    void setDrawableSpectra (const std::vector<int>& numbers, std::uint64_t selectionStamp) override;
    void repaintResponseView() override;
    void repaintViews() override;

    // Replaces each present panel's listener with a copy of this one.
    void setUserEditListener (std::function<void (const UserEdit&)>) override;
    bool acceptsUserAction (const UserSetting&) const override;
    juce::var readUserSetting (const UserSetting&) const override;
    // Notes the setting in unitValues as the user's before the panel applies it, so any handler
    // the panel sets off already sees it as the user's.
    void applyAsUser (const UserSetting&, const juce::var&) override;
    void forgetUserEdits() override;

    // The control that shows a setting, if any.
    juce::Component* controlOf (const UserSetting&) const;

private:
    // The panel that owns a setting's control; none for a panel not given.
    UserEditSource* sourceOf (const UserSetting&) const;

    // Runs an operation on the panel that owns a setting. A missing panel yields a default-built
    // result.
    template <typename Operation>
    auto withPanelOf (const UserSetting&, Operation&&) const;

    // Each pointer may be null. A null pointer means that panel is left alone.
    LeftComponent* left = nullptr;
    BottomPanelComponent* bands = nullptr;
    RightComponent* right = nullptr;
    CenterComponent* center = nullptr;
    BottomSystemComponent* system = nullptr;
    BottomSaveComponent* compressor = nullptr;
    TopComponent* top = nullptr;
    BottomMeasureComponent* measure = nullptr;
};
