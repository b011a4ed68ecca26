#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/Globals.h"
#include "panels/BottomPanelComponent.h"
#include "panels/BottomSaveComponent.h"
#include "panels/BottomSystemComponent.h"
#include "panels/LeftComponent.h"
#include "panels/RightComponent.h"
#include "support/PanelTestSupport.h"

#include <functional>
#include <memory>

using namespace PanelTest;

// A value a report, a parameter load or an undo puts on a control is sent by
// the control's handler once the message loop runs. Should another unit be
// selected first, that value belongs to the unit selected before and must not
// reach the new one.
namespace
{
    using Strings = std::vector<std::string>;

    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::Component>()> make;
        // Rounds 0, 1 and 2 set three different values.
        std::function<void (juce::Component&, int round)> set;
    };

    template <typename Panel>
    std::unique_ptr<juce::Component> make() { return std::make_unique<Panel>(); }

    template <typename Panel>
    Panel& as (juce::Component& c) { return dynamic_cast<Panel&> (c); }

    const Case cases[] = {
        { "master level from a report", make<RightComponent>,
          [] (juce::Component& c, int r) { as<RightComponent> (c).setMasterSliderValue (-10.0f - (float) r); } },
        { "master level by an undo", make<RightComponent>,
          [] (juce::Component& c, int r) { as<RightComponent> (c).applyAsUser ({ UserControl::masterLevel }, -20 - r); } },
        { "input source", make<RightComponent>,
          [] (juce::Component& c, int r) { as<RightComponent> (c).setAnalogComboValue ((r + 1) % 2); } },
        { "mic gain", make<LeftComponent>,
          [] (juce::Component& c, int r) { as<LeftComponent> (c).setMlValue (100.0f + (float) r); } },
        { "signal level by an undo", make<LeftComponent>,
          [] (juce::Component& c, int r) { as<LeftComponent> (c).applyAsUser ({ UserControl::signalLevel }, -30 - r); } },
        { "band level", make<BottomPanelComponent>,
          [] (juce::Component& c, int r) { as<BottomPanelComponent> (c).setSliderValueLevel5 (-4.0f - (float) r); } },
        { "clock source", make<BottomSystemComponent>,
          [] (juce::Component& c, int r) { as<BottomSystemComponent> (c).setComboCSValue (2 + r); } },
        { "stereo format", make<BottomSystemComponent>,
          [] (juce::Component& c, int r) { as<BottomSystemComponent> (c).setComboSFValue (r % 2 == 0 ? 2 : 1); } },
        { "filter taps", make<BottomSystemComponent>,
          [] (juce::Component& c, int r) { as<BottomSystemComponent> (c).setComboFilterValue (1 + r); } },
        { "compressor position", make<BottomSaveComponent>,
          [] (juce::Component& c, int r) { as<BottomSaveComponent> (c).setLmtKneeSliderValue (40.0f + (float) r); } },
    };
}

TEST (EarlierSelection, AValueSetForOneSelectionIsNotSentAfterTheNext)
{
    useAppTypeface();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackUnit unit;
        const auto panel = c.make();
        pump();
        unit.commands();

        c.set (*panel, 0);
        pump();
        EXPECT_FALSE (unit.commands().empty()) << "the selection stayed: the value is sent";

        c.set (*panel, 1);
        // Another selection (of the same address again, where the capture
        // hears it) before the loop runs.
        sendCommand.setCurrentIpAddr ("127.0.0.1");
        pump();
        EXPECT_EQ (unit.commands(), Strings {});

        // What the new selection's values set is sent as before, once what
        // the panel sends with them is known for it.
        knowEveryValue();
        c.set (*panel, 2);
        pump();
        EXPECT_FALSE (unit.commands().empty());
    }
}
