/*
 * Resets the window for a newly selected unit and dims each listed control whose value is not
 * known for it. settingsShown builds its list of 31 settings once. start silences the meters and
 * readings, restores the unit's own settings and notes them in unitValues as the user's. It
 * restyles every listed control last, so each control's look reflects those notes.
 */
#include "app/UnitSelection.h"

#include "app/MainComponent.h"
#include "app/WindowPanels.h"
#include "link/Globals.h"
#include "styles/PanelStyle.h"

namespace UnitSelection
{
    const std::vector<UserSetting>& settingsShown()
    {
        // Built once by the lambda on the first call. C++ runs this initialisation once even if
        // first calls race, and the returned reference stays valid afterwards.
        static const std::vector<UserSetting> settings = []
        {
            std::vector<UserSetting> s {
                { UserControl::micGain }, { UserControl::signalLevel }, { UserControl::measureMode },
                { UserControl::phantomPower }, { UserControl::inputSource }, { UserControl::masterLevel },
                { UserControl::bypass }, { UserControl::mute }, { UserControl::clockSource },
                { UserControl::stereoFormat }, { UserControl::sub }, { UserControl::filterTap },
                { UserControl::compressorOnOff }, { UserControl::crossoverSlope }
            };
            for (int band = 1; band <= 4; ++band)
            {
                s.push_back ({ UserControl::bandLevel, band });
                s.push_back ({ UserControl::bandMute, band });
            }
            for (int crossover = 1; crossover <= 3; ++crossover)
                s.push_back ({ UserControl::crossoverFrequency, crossover });
            // Compressor parameters count from 0, while bands and crossovers count from 1.
            for (int parameter = 0; parameter < 6; ++parameter)
                s.push_back ({ UserControl::compressorParameter, parameter });
            return s;
        }();
        return settings;
    }

    void showOrigin (const WindowPanels& panels, const UserSetting& setting)
    {
        if (auto* control = panels.controlOf (setting))
            PanelStyle::showKnown (*control, unitValues.isKnown (setting));
    }

    void start (MainContentComponent& content, WindowPanels& panels)
    {
        // The new unit's meters start from silence, not from the held
        // peaks of the last one.
        content.getReceiver().forgetLevels();
        // std::array leaves its floats uninitialised, so fill sets all eight before the array
        // serves as both the levels and the peaks.
        std::array<float, 8> quiet;
        quiet.fill (-0.5f);
        panels.setBandMeters (quiet, quiet);
        panels.setMasterMeters (-0.5f, -0.5f, -0.5f, -0.5f);
        panels.setInputMeter (0.0f);
        PanelStyle::showKnown (*content.getLeft().getTopLabel(), false);
        content.getBottomSystem().showReadingsUnknown();

        // What VELD72 keeps for this unit, which it never reports.
        const auto own = selectedUnitOwnSettings();
        content.getLeft().showOwnSettings (own);
        content.getCenter().getResponseView().showOwnSlope (own.slope);
        // inputChannel is noted too, but it is not in settingsShown, so the loop below leaves its
        // look alone.
        for (const auto control : { UserControl::phantomPower, UserControl::inputChannel, UserControl::crossoverSlope })
            unitValues.noteFromUser ({ control });

        content.getBottomMeasure().forgetMeasureStatus();

        for (const auto& setting : settingsShown())
            showOrigin (panels, setting);
    }
}
