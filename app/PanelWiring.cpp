#include "app/PanelWiring.h"

#include "app/MainComponent.h"
#include "app/WindowPanels.h"
#include "views/CurveFile.h"
#include "views/HouseCurve.h"
#include "views/MeasurementExport.h"

void wirePanels (MainContentComponent& content)
{
    auto& top = content.getTop();
    auto& left = content.getLeft();
    auto& right = content.getRight();
    auto& bottomSystem = content.getBottomSystem();
    auto& bottomPanel = content.getBottomPanel();
    auto& bottomMeasure = content.getBottomMeasure();
    auto& responseView = content.getCenter().getResponseView();
    auto& curveEditor = content.getCenter().getCurveEditor();

    // The top bar's file menu and parameter files.
    top.onSaveCurveFile = [&curveEditor] { chooseAndSaveCurveFile (curveEditor); };
    top.onOpenCurveFile = [&curveEditor] { chooseAndLoadCurveFile (curveEditor); };
    top.onExportMeasurements = [&responseView] { MeasurementExport::chooseAndExport (responseView); };
    top.onLoadHouseCurve = [&curveEditor] { HouseCurve::chooseAndLoad (curveEditor); };
    top.panelSettings = [&content] { return collectPanelSettings (content); };
    top.spectrumCount = [&bottomMeasure] { return bottomMeasure.getMaxNum(); };
    top.makeLoadTarget = [&content]() -> std::unique_ptr<ParameterLoad::LoadTarget>
    {
        return std::make_unique<WindowPanels> (content);
    };
    responseView.crossoverSetup = []
    {
        return FrequencyResponseAndCrossoverComponent::CrossoverSetup { BottomSystemComponent::getMyMode(),
                                                                        BottomPanelComponent::getFreq1(),
                                                                        BottomPanelComponent::getFreq2(),
                                                                        BottomPanelComponent::getFreq3() };
    };
    top.onMeasurementsDiscarded = [&responseView] { responseView.discardMeasurements(); };

    // Measurement mode and the input check decide which panels take clicks.
    left.onMeasureModeChanged = [&bottomMeasure, &right, &top] (bool measureOn, bool checking)
    {
        const auto measurementOpen = measureOn && ! checking;
        bottomMeasure.setInterceptsMouseClicks (measurementOpen, measurementOpen);
        right.setInterceptsMouseClicks (! checking, ! checking);
        top.setInterceptsMouseClicks (! checking, ! checking);
    };

    right.phaseState = [&bottomSystem] { return bottomSystem.getPhaseState(); };

    // A new output configuration starts the measurement anew; the unit is
    // told to (PN 0) only when the user chose it: a configuration the unit
    // reported leaves the points it measured alone.
    bottomSystem.onOutputConfigurationChanged = [&bottomPanel, &responseView, &bottomMeasure] (const std::optional<OutputConfiguration>& configuration,
                                                                                                 bool byUnit)
    {
        if (configuration.has_value())
            bottomPanel.showOutputConfiguration (*configuration);

        responseView.repaint();
        if (byUnit)
            bottomMeasure.forgetMeasureStatus();
        else
            bottomMeasure.resetMeasureStatus();
    };

    bottomMeasure.onMeasurementsDiscarded = [&responseView] { responseView.discardMeasurements(); };
    bottomMeasure.windowToLock = [&content]() -> juce::Component* { return &content; };

    curveEditor.onProcessingRequested = [&bottomMeasure] { bottomMeasure.ProcessButtonClicked(); };

    responseView.currentStereoFormat = [&bottomSystem] { return bottomSystem.getComboSFValue(); };
    responseView.onWindowLockChanged = [&content] (bool locked) { content.setInterceptsMouseClicks (! locked, ! locked); };

    // The response view hands each crossover marker's frequency to the output
    // bands panel's label, which stores it as its crossover frequency.
    responseView.onCrossoverFrequency = [&bottomPanel] (int marker, const juce::String& text)
    {
        bottomPanel.handOverCrossover (marker, text);
    };
}
