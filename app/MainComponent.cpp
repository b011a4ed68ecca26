/*
 * Builds the window's content. It wires the panels, adds them and sets the fixed size. It then
 * connects the report receiver, the block ledger, the undo wiring and the display of each unit
 * setting's origin through the callbacks the panels expose. The destructor clears those callbacks
 * before the members are destroyed. resized places each panel in the rectangles that
 * computePanelLayout returns.
 */
#include "app/MainComponent.h"

#include "app/Layout.h"
#include "app/PanelWiring.h"
#include "app/UnitSelection.h"
#include "link/Globals.h"

#include <optional>

namespace
{
    // The block of the data stream that fills a device data group's cache file.
    std::optional<BlockLedger::Kind> blockKindOfGroup (const juce::String& group)
    {
        if (group == "reg")   return DataStream::regWord;
        if (group == "cross") return DataStream::crossWord;
        if (group == "amp")   return DataStream::amplitudeWord;
        if (group == "lmtt")  return DataStream::lmtWord;
        if (group == "psdl")  return DataStream::psdLWord;
        if (group == "psdr")  return DataStream::psdRWord;
        // The spectrum index follows the prefix, so "lrfft3" and "fft3" both give spectrumKind(3).
        // A tail that is not a number reads as 0 through getIntValue.
        if (group.startsWith ("lrfft"))
            return BlockLedger::spectrumKind (group.substring (5).getIntValue());
        if (group.startsWith ("fft"))
            return BlockLedger::spectrumKind (group.substring (3).getIntValue());
        // Any other group has no block, so groupArrivedWhole answers false for it.
        return std::nullopt;
    }
}

MainContentComponent::MainContentComponent()
{
    // Wired before the panels join the window: the input panel tells the
    // others its measurement mode as it joins.
    wirePanels (*this);

    for (auto* panel : std::initializer_list<juce::Component*> { &top, &left, &right, &center, &bottomSystem,
                                                                 &bottomPanel, &bottomMeasure, &bottomSave })
        addAndMakeVisible (panel);

    // The component starts with no size, so this call triggers resized and gives every panel its
    // bounds.
    setSize (1024, 720);

    receiver.setPanels (&panels);
    receiver.setOnBlockLost (BlockLossAlerts::makeHandler());
    receiver.onSpectrumArrived = [this] { bottomMeasure.checkPoints(); };
    bottomMeasure.setBlockLedger (&receiver.getBlockLedger());
    top.groupArrivedWhole = [this] (const juce::String& group)
    {
        // True only when the group maps to a block kind and the ledger saw a block of that kind
        // arrive whole during the current selection.
        const auto kind = blockKindOfGroup (group);
        return kind.has_value() && receiver.getBlockLedger().arrivedWholeThisSelection (*kind);
    };

    undoWiring = std::make_unique<UndoWiring> (*this);

    // Where each value on screen came from shows on its control.
    unitValues.onChange = [this] (const UserSetting& setting) { UnitSelection::showOrigin (panels, setting); };
    top.onNewSelection = [this]
    {
        // The report buffer is emptied before UnitSelection starts, so the new selection begins
        // with an empty buffer.
        receiver.emptyReportBuffer();
        UnitSelection::start (*this, panels);
    };
    // Shows the origin of each displayed setting once at start, before any change has fired
    // onChange.
    for (const auto& setting : UnitSelection::settingsShown())
        UnitSelection::showOrigin (panels, setting);
}

MainContentComponent::~MainContentComponent()
{
    // The receiver outlives the panels it serves: it lets go of them first.
    unitValues.onChange = nullptr;
    top.onNewSelection = nullptr;
    receiver.setPanels (nullptr);
    receiver.onSpectrumArrived = nullptr;
    top.groupArrivedWhole = nullptr;
    bottomMeasure.setBlockLedger (nullptr);
}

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
