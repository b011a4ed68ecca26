#include "app/MainComponent.h"

#include "app/Layout.h"

MainContentComponent::MainContentComponent()
{
    for (auto* panel : std::initializer_list<juce::Component*> { &top, &left, &right, &center, &bottomSystem,
                                                                 &bottomPanel, &bottomMeasure, &bottomSave })
        addAndMakeVisible (panel);

    setSize (1024, 720);

    receiver.setPanels (&panels);
    receiver.setOnBlockLost (BlockLossAlerts::makeHandler());
    receiver.onSpectrumArrived = [this] { bottomMeasure.checkPoints(); };

    // The response view hands each crossover marker's frequency to the output
    // bands panel's label, which stores it as its crossover frequency.
    center.getResponseView().onCrossoverFrequency = [this] (int marker, const juce::String& text)
    {
        bottomPanel.handOverCrossover (marker, text);
    };
}

MainContentComponent::~MainContentComponent() = default;

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MainContentComponent::resized()
{
    const auto l = computePanelLayout (getWidth(), getHeight());
    top.setBounds (l.top);
    left.setBounds (l.left);
    center.setBounds (l.center);
    right.setBounds (l.right);
    bottomMeasure.setBounds (l.bottomMeasure);
    bottomPanel.setBounds (l.bottomPanel);
    bottomSystem.setBounds (l.bottomSystem);
    bottomSave.setBounds (l.bottomSave);
}
