/*
 * Adapts the window's panel components to the PanelOperations calls made by parameter loads and
 * unit reports, and gathers the panels' values into a parameter save. Each setter forwards to its
 * panel only when that panel pointer is set, while getters backed by a panel class's statics
 * answer without it. Settings named by a UserSetting go through panelOf, which maps a control to
 * one of eight panels, and withPanelOf, which runs an operation on that panel or yields a default
 * result when it is absent. setUserEditListener gives one listener to every panel and wraps the
 * system panel's, so a configuration change reaches the response view before the listener.
 */
#include "app/WindowPanels.h"

#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "model/OutputConfiguration.h"
#include "styles/PanelStyle.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Reads every value through the panels' getters as they stand now. Several are static getters of
// the panel classes, so they give the class-wide value rather than one instance's. Each panel of
// content is used directly, so all of them must exist.
ParameterDocument::PanelSettings collectPanelSettings (MainContentComponent& content)
{
    ParameterDocument::PanelSettings s;

    auto& editor = content.getCenter().getCurveEditor();
    auto& view = content.getCenter().getResponseView();
    auto& left = content.getLeft();
    auto& right = content.getRight();
    auto& system = content.getBottomSystem();
    auto& measure = content.getBottomMeasure();
    auto& compressor = content.getBottomSave();

    // Each curve point is saved by its top-left corner, in the editor's order.
    for (const auto& corner : editor.getPointTopLefts())
        s.circles.push_back ({ corner.x, corner.y });
    s.p1x = editor.getP1().x;
    s.p1y = editor.getP1().y;
    s.p2x = editor.getP2().x;
    s.p2y = editor.getP2().y;
    s.currentPos = CurveComponent::getCurrentPos();
    s.currentPosH = CurveComponent::getCurrentPosH();

    s.ml = LeftComponent::getMlValue();
    s.nl = LeftComponent::getNlValue();
    s.m48v = LeftComponent::getM48v();
    s.en48v = left.getEnable48vState();

    s.mute = RightComponent::getMuteStatus();
    s.bypass = RightComponent::getByPassStatus();
    s.masterValue = right.getMasterSliderValue();
    s.anaAes = right.getAnalogComboValue();

    s.clockSource = system.getComboCSValue();
    s.sampleClock = system.getLabelSL();
    s.stereoFormat = system.getComboSFValue();
    s.with = system.getComboSubValue();
    s.amptitude = system.getComboFilterValue();

    s.red = view.getCurrentPosRed();
    s.green = view.getCurrentPosGreen();
    s.blue = view.getCurrentPosBlue();

    // Four band mutes and three crossover frequencies: one frequency between each pair of
    // neighbouring bands.
    s.bandMutes = { BottomPanelComponent::getM1Mute(), BottomPanelComponent::getM2Mute(),
                    BottomPanelComponent::getM3Mute(), BottomPanelComponent::getM4Mute() };
    s.freqs = { BottomPanelComponent::getFreq1(), BottomPanelComponent::getFreq2(), BottomPanelComponent::getFreq3() };
    // The band levels use the odd-numbered getters 1, 3, 5 and 7, the same numbering that
    // setBandLevel and getBandLevel take below.
    s.levels = { BottomPanelComponent::getSliderValueLevel1(), BottomPanelComponent::getSliderValueLevel3(),
                 BottomPanelComponent::getSliderValueLevel5(), BottomPanelComponent::getSliderValueLevel7() };

    s.maxNum = measure.getMaxNum();
    s.textNote = measure.getTextNote()->getText();

    // The order matches setLmtValue's indices 1 to 6: threshold, ratio, knee, attack, release,
    // make-up gain.
    s.lmt = { compressor.getLmtThresholdSliderValue(), compressor.getLmtRatioSliderValue(),
              compressor.getLmtKneeSliderValue(), compressor.getLmtAttackTimeSliderValue(),
              compressor.getLmtReleaseTimeSliderValue(), compressor.getLmtMakeUpGainSliderValue() };
    s.comid = compressor.getComboLmtValue();
    s.lmtbypass = compressor.getLmtBypass();
    return s;
}

//==============================================================================
WindowPanels::WindowPanels (MainContentComponent& c)
    : WindowPanels (&c.getLeft(), &c.getBottomPanel(), &c.getRight(), &c.getCenter(),
                    &c.getBottomSystem(), &c.getBottomSave(), &c.getTop(), &c.getBottomMeasure())
{
}

// Only stores the pointers. Any of them may be null, and each operation below checks the one it
// needs.
WindowPanels::WindowPanels (LeftComponent* l, BottomPanelComponent* bp, RightComponent* r, CenterComponent* c,
                            BottomSystemComponent* bs, BottomSaveComponent* sv, TopComponent* t,
                            BottomMeasureComponent* m) noexcept
    : left (l), bands (bp), right (r), center (c), system (bs), compressor (sv), top (t), measure (m)
{
}

void WindowPanels::clearCurvePoints()
{
    if (center != nullptr)
        center->getCurveEditor().removeAllPoints();
}

void WindowPanels::addCurvePoint (int x, int y)
{
    if (center != nullptr)
        center->getCurveEditor().addPoint ({ x, y });
}

// which == 1 sets P1 and any other value sets P2, so 0 or 3 also move P2.
void WindowPanels::setEndPointLevel (int which, int y)
{
    if (center == nullptr)
        return;

    auto& editor = center->getCurveEditor();
    if (which == 1)
        editor.setP1Level (y);
    else
        editor.setP2Level (y);
}

// These write CurveComponent's statics, so they work without a center panel.
void WindowPanels::setCurrentPos (float x)  { CurveComponent::setCurrentPos (x); }
void WindowPanels::setCurrentPosH (float x) { CurveComponent::setCurrentPosH (x); }

// Any colour other than 'r', 'g' or 'b' is ignored.
void WindowPanels::setCursor (char colour, int position)
{
    if (center == nullptr)
        return;

    auto& view = center->getResponseView();
    switch (colour)
    {
        case 'r': view.setCurrentPosRed (position); break;
        case 'g': view.setCurrentPosGreen (position); break;
        case 'b': view.setCurrentPosBlue (position); break;
        default: break;
    }
}

// Packs the loose arguments into the record type that the curve editor's applyPointRecord takes.
void WindowPanels::applyPointRecord (std::int32_t n, float x, float y, const std::vector<float>& X, const std::vector<float>& Y)
{
    if (center == nullptr)
        return;

    CacheFiles::DespointRecord record;
    record.n = n;
    record.x = x;
    record.y = y;
    record.X = X;
    record.Y = Y;
    center->getCurveEditor().applyPointRecord (record);
}

//==============================================================================
void WindowPanels::setMlValue (float v)         { if (left != nullptr) left->setMlValue (v); }
void WindowPanels::setNlValue (float v)         { if (left != nullptr) left->setNlValue (v); }
void WindowPanels::setM48v (bool on)            { if (left != nullptr) left->setM48v (on); }
void WindowPanels::setEnable48vState (bool on)  { if (left != nullptr) left->setEnable48vState (on); }

// With asynchronous notification, the slider's listeners run later on the message thread rather
// than inside this call.
void WindowPanels::setInputMeter (float v)
{
    if (left != nullptr)
        left->getinputLevelSlider()->setValue (v, juce::sendNotificationAsync);
}

// A reported level makes the label show as known again, undoing the dimming that
// UnitSelection::start applies on a new selection.
void WindowPanels::setInputLevelLabel (const juce::String& text)
{
    if (left != nullptr)
    {
        left->getTopLabel()->setText (text, juce::dontSendNotification);
        PanelStyle::showKnown (*left->getTopLabel(), true);
    }
}

// Both read LeftComponent's statics, so they answer even when no left panel was given.
float WindowPanels::getMlValue() const { return LeftComponent::getMlValue(); }
float WindowPanels::getNlValue() const { return LeftComponent::getNlValue(); }

//==============================================================================
void WindowPanels::setMuteStatus1 (bool on)        { if (right != nullptr) right->setMuteStatus1 (on); }
void WindowPanels::setMuteStatus (bool on)         { if (right != nullptr) right->setMuteStatus (on); }
void WindowPanels::setByPassStatus (bool on)       { if (right != nullptr) right->setByPassStatus (on); }
void WindowPanels::setByPassStatus_1 (bool on)     { if (right != nullptr) right->setByPassStatus_1 (on); }
void WindowPanels::setMasterSliderValue (float v)  { if (right != nullptr) right->setMasterSliderValue (v); }
void WindowPanels::setAnalogComboValue (int v)     { if (right != nullptr) right->setAnalogComboValue (v); }

void WindowPanels::setMasterMeters (float l, float r, float leftPeak, float rightPeak)
{
    if (right != nullptr)
        right->setLevelSliderValue (l, r, leftPeak, rightPeak);
}

bool WindowPanels::getMuteStatus() const          { return RightComponent::getMuteStatus(); }
// Without a right panel these report 0.
float WindowPanels::getMasterSliderValue() const  { return right != nullptr ? right->getMasterSliderValue() : 0.0f; }
int WindowPanels::getAnalogComboValue() const     { return right != nullptr ? right->getAnalogComboValue() : 0; }

//==============================================================================
void WindowPanels::setComboCSValue (int v)              { if (system != nullptr) system->setComboCSValue (v); }
void WindowPanels::setLabelSL (const juce::String& s)   { if (system != nullptr) system->setLabelSL (s); }
void WindowPanels::setComboSFValue (int v)              { if (system != nullptr) system->setComboSFValue (v); }
void WindowPanels::setComboSubValue (int v)             { if (system != nullptr) system->setComboSubValue (v); }
void WindowPanels::setComboFilterValue (int v)          { if (system != nullptr) system->setComboFilterValue (v); }
void WindowPanels::setVersion (const juce::String& s)   { if (system != nullptr) system->setVersion (s); }
int WindowPanels::getMyMode() const                     { return BottomSystemComponent::getMyMode(); }

//==============================================================================
void WindowPanels::setBandMute (int band, bool muted)
{
    if (bands == nullptr)
        return;

    switch (band)
    {
        case 1: bands->setM1Mute (muted); break;
        case 2: bands->setM2Mute (muted); break;
        case 3: bands->setM3Mute (muted); break;
        case 4: bands->setM4Mute (muted); break;
        default: break;
    }
}

void WindowPanels::setFreq (int which, int v)
{
    if (bands == nullptr)
        return;

    switch (which)
    {
        case 1: bands->setFreq1 (v); break;
        case 2: bands->setFreq2 (v); break;
        case 3: bands->setFreq3 (v); break;
        default: break;
    }
}

// Bands are numbered 1, 3, 5 and 7 here. Band 2, for example, falls to default and changes
// nothing.
void WindowPanels::setBandLevel (int band, float v)
{
    if (bands == nullptr)
        return;

    switch (band)
    {
        case 1: bands->setSliderValueLevel1 (v); break;
        case 3: bands->setSliderValueLevel3 (v); break;
        case 5: bands->setSliderValueLevel5 (v); break;
        case 7: bands->setSliderValueLevel7 (v); break;
        default: break;
    }
}

// Passes all eight levels, then all eight peaks, in one call, index 0 first in each group.
void WindowPanels::setBandMeters (const std::array<float, 8>& l, const std::array<float, 8>& p)
{
    if (bands != nullptr)
        bands->setLeftVerticalSlierValue (l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7],
                                          p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// Reads statics, so no panel is needed. A band outside 1, 3, 5 and 7 reads as 0.
float WindowPanels::getBandLevel (int band) const
{
    switch (band)
    {
        case 1: return BottomPanelComponent::getSliderValueLevel1();
        case 3: return BottomPanelComponent::getSliderValueLevel3();
        case 5: return BottomPanelComponent::getSliderValueLevel5();
        case 7: return BottomPanelComponent::getSliderValueLevel7();
        default: return 0.0f;
    }
}

//==============================================================================
void WindowPanels::setTextNote (const juce::String& text)
{
    if (measure != nullptr)
        measure->getTextNote()->setText (text, false);
}

// Indices 1 to 3 take the float as it is. Indices 4 to 6 are cut toward zero by the int cast, so
// 12.9 becomes 12. Any other index is ignored.
void WindowPanels::setLmtValue (int which, float v)
{
    if (compressor == nullptr)
        return;

    switch (which)
    {
        case 1: compressor->setLmtThresholdSliderValue (v); break;
        case 2: compressor->setLmtRatioSliderValue (v); break;
        case 3: compressor->setLmtKneeSliderValue (v); break;
        case 4: compressor->setLmtAttackTimeSliderValue ((int) v); break;
        case 5: compressor->setLmtReleaseTimeSliderValue ((int) v); break;
        case 6: compressor->setLmtMakeUpGainSliderValue ((int) v); break;
        default: break;
    }
}

void WindowPanels::setComboLmtValue (int v)  { if (compressor != nullptr) compressor->setComboLmtValue (v); }
void WindowPanels::setLmtBypass (bool off)   { if (compressor != nullptr) compressor->setLmtBypass (off); }
void WindowPanels::showLmtBypass (bool off)  { if (compressor != nullptr) compressor->showLmtBypass (off); }
// Both read BottomSaveComponent's statics, so they answer without a compressor panel.
int WindowPanels::getLmtNum() const          { return BottomSaveComponent::lmtNum; }
bool WindowPanels::getLmtBypass() const      { return BottomSaveComponent::lmtBypass; }

void WindowPanels::setUnitName (const juce::String& name)
{
    if (top != nullptr)
        top->setUnitName (name);
}

//==============================================================================
void WindowPanels::setResponseNotPrepared()
{
    if (center != nullptr)
        center->getResponseView().setIsPrepared (false);
}

void WindowPanels::wakeResponseView (int displayMode)
{
    // The spectra a parameter load wrote are the user's, for this selection.
    FrequencyResponseAndCrossoverComponent::drawableSpectra.reset();
    // Ties the drawing to the stamp of the unit selected now, the same kind of stamp
    // setDrawableSpectra takes from its caller.
    FrequencyResponseAndCrossoverComponent::drawingStamp = sendCommand.getSelectedUnit().stamp;
    FrequencyResponseAndCrossoverComponent::mydisplayMode = displayMode;
    // Signalled only after the three statics are written, so whatever waits on this event sees the
    // new mode and stamp when it wakes.
    waitFftEvent.signal();
}

// Replaces the list of spectrum numbers and the stamp together, so the two always describe the
// same selection.
void WindowPanels::setDrawableSpectra (const std::vector<int>& numbers, std::uint64_t selectionStamp)
{
    FrequencyResponseAndCrossoverComponent::drawableSpectra = numbers;
    FrequencyResponseAndCrossoverComponent::drawingStamp = selectionStamp;
}

void WindowPanels::setDisplayMode (int mode)     { FrequencyResponseAndCrossoverComponent::mydisplayMode = mode; }
void WindowPanels::setDisplayModeAll (int mode)  { FrequencyResponseAndCrossoverComponent::mydisplayModeAll = mode; }

void WindowPanels::repaintResponseView()
{
    if (center != nullptr)
        center->getResponseView().repaint();
}

void WindowPanels::repaintViews()
{
    if (center == nullptr)
        return;

    center->getCurveEditor().repaint();
    center->getResponseView().repaint();
}

//==============================================================================
namespace
{
    enum class Panel { input, master, system, bands, compressor, response, curve, top };

    // Every enumerator returns inside the switch. The final return covers only a value outside
    // them, which goes to the top panel.
    Panel panelOf (UserControl control)
    {
        switch (control)
        {
            case UserControl::micGain:
            case UserControl::signalLevel:
            case UserControl::measureMode:
            case UserControl::phantomPower:
            case UserControl::inputChannel:        return Panel::input;
            case UserControl::inputSource:
            case UserControl::masterLevel:
            case UserControl::bypass:
            case UserControl::mute:                return Panel::master;
            case UserControl::clockSource:
            case UserControl::stereoFormat:
            case UserControl::sub:
            case UserControl::filterTap:           return Panel::system;
            case UserControl::bandLevel:
            case UserControl::bandMute:
            case UserControl::crossoverFrequency:  return Panel::bands;
            case UserControl::compressorParameter:
            case UserControl::compressorOnOff:
            case UserControl::compressorBand:      return Panel::compressor;
            case UserControl::crossoverMarkers:
            case UserControl::crossoverSlope:
            case UserControl::crossoverApply:      return Panel::response;
            case UserControl::curveShape:
            case UserControl::curveReset:
            case UserControl::curveApply:          return Panel::curve;
            case UserControl::unitName:            return Panel::top;
        }
        return Panel::top;
    }

    // The stereo format and sub ids of an output configuration number.
    std::optional<std::pair<int, int>> outputBoxesOf (int mode)
    {
        // Searches stereo format and sub ids 1 to 3 each, in order, and returns the first pair
        // whose configuration has this mode. If only (2, 1) has mode m, the result is {2, 1}. A
        // mode that no pair has gives nullopt.
        for (int stereoFormat = 1; stereoFormat <= 3; ++stereoFormat)
            for (int sub = 1; sub <= 3; ++sub)
                if (const auto c = findOutputConfiguration (stereoFormat, sub); c.has_value() && c->mode == mode)
                    return std::pair { stereoFormat, sub };
        return std::nullopt;
    }
}

// Result is what the operation returns for a LeftComponent, so each panel type must give that same
// type. A missing panel yields a value-initialised Result: false, nullptr or an empty var. When
// the operation returns void, nothing is returned.
template <typename Operation>
auto WindowPanels::withPanelOf (const UserSetting& setting, Operation&& op) const
{
    using Result = std::invoke_result_t<Operation, LeftComponent&>;
    const auto call = [&op] (auto* panel) -> Result
    {
        if (panel == nullptr)
            return Result();
        return op (*panel);
    };

    switch (panelOf (setting.control))
    {
        case Panel::input:      return call (left);
        case Panel::master:     return call (right);
        case Panel::system:     return call (system);
        case Panel::bands:      return call (bands);
        case Panel::compressor: return call (compressor);
        // Response and curve settings belong to views inside the center panel, so without a center
        // panel they count as having no panel.
        case Panel::response:   return call (center != nullptr ? &center->getResponseView() : nullptr);
        case Panel::curve:      return call (center != nullptr ? &center->getCurveEditor() : nullptr);
        case Panel::top:        return call (top);
    }
    // Reached only for a Panel value outside its enumerators.
    return Result();
}

void WindowPanels::setUserEditListener (std::function<void (const UserEdit&)> listener)
{
    // Each panel class converts to UserEditSource here. The center panel itself is not a source,
    // only its two views are.
    std::vector<UserEditSource*> sources { left, right, system, bands, compressor, top };
    if (center != nullptr)
    {
        sources.push_back (&center->getResponseView());
        sources.push_back (&center->getCurveEditor());
    }

    for (auto* source : sources)
        if (source != nullptr)
            source->onUserEdit = listener;

    // A configuration chosen by the user is part of the crossover the next
    // "Apply CrossOver" replaces.
    if (listener && system != nullptr && center != nullptr)
    {
        system->onUserEdit = [this, listener] (const UserEdit& edit)
        {
            const auto control = edit.setting.control;
            if (control == UserControl::stereoFormat || control == UserControl::sub)
            {
                // edit.before holds the previous id of the edited box, and the other box is read
                // as it is now, so the pair names the configuration before the edit. For example,
                // if sub changes from 2 to 3 while the stereo format is 1, the lookup uses (1, 2).
                const auto stereoFormat = control == UserControl::stereoFormat ? (int) edit.before : system->getComboSFValue();
                const auto sub = control == UserControl::sub ? (int) edit.before : system->getComboSubValue();
                if (const auto before = findOutputConfiguration (stereoFormat, sub))
                    center->getResponseView().userChangesConfiguration (before->mode);
            }

            // Runs after the response view has been told, so the view's state is updated before
            // the edit is passed on.
            listener (edit);
        };
    }
}

// "Apply CrossOver" also needs the output configuration's boxes.
bool WindowPanels::acceptsUserAction (const UserSetting& setting) const
{
    const auto accepts = withPanelOf (setting, [&setting] (auto& panel) { return panel.acceptsUserAction (setting); });

    // A crossover apply also sets both output boxes, so those must take clicks as well. Without a
    // system panel, only the response view decides.
    if (setting.control == UserControl::crossoverApply && system != nullptr)
        return accepts && system->acceptsUserAction ({ UserControl::stereoFormat })
                       && system->acceptsUserAction ({ UserControl::sub });
    return accepts;
}

juce::var WindowPanels::readUserSetting (const UserSetting& setting) const
{
    return withPanelOf (setting, [&setting] (auto& panel) { return panel.readUserSetting (setting); });
}

void WindowPanels::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    // Element 4 of a crossover apply's value is taken as a configuration mode. The matching boxes
    // are set first, so the apply runs with that configuration. A value with fewer than five
    // elements, or a mode no pair has, leaves the boxes as they are.
    if (setting.control == UserControl::crossoverApply && system != nullptr && value.isArray() && value.size() >= 5)
    {
        if (const auto boxes = outputBoxesOf ((int) value[4]))
        {
            system->applyAsUser ({ UserControl::stereoFormat }, boxes->first);
            system->applyAsUser ({ UserControl::sub }, boxes->second);
        }
    }

    // The user's, before any handler it sets off sends it.
    unitValues.noteFromUser (setting);
    withPanelOf (setting, [&setting, &value] (auto& panel) { panel.applyAsUser (setting, value); });
}

// Returns null when the owning panel was not given.
juce::Component* WindowPanels::controlOf (const UserSetting& setting) const
{
    return withPanelOf (setting, [&setting] (auto& panel) { return panel.controlOf (setting); });
}

// Only the center's two views are cleared here. The other panels are not touched.
void WindowPanels::forgetUserEdits()
{
    if (center != nullptr)
    {
        center->getResponseView().forgetUserEdits();
        center->getCurveEditor().forgetUserEdits();
    }
}
