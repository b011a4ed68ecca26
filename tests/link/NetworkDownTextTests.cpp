#include <gtest/gtest.h>

#include "link/NetworkDownText.h"

// The alert names the firewall only for the unit that found this computer
// (its discovery reply came) and was never heard since its selection.
TEST (NetworkDownText, NamesTheFirewallOnlyForADiscoveredUnitNeverHeardSinceItsSelection)
{
    const juce::String plain ("the network down");
    const juce::String withCause ("the network down\n\nThe unit answered the search but none of its reports has arrived: "
                                  "most likely a firewall on this computer drops them (UDP port 9002; see README, \"Firewall\").");
    struct Case
    {
        const char* name;
        bool discoveryReplyCame, anyPollAnswered;
        juce::String expected;
    };
    const Case cases[] = {
        { "found, never heard", true, false, withCause },
        { "found, heard before it fell silent", true, true, plain },
        { "typed, never heard", false, false, plain },
        { "typed, heard before", false, true, plain },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NetworkDownText::message (c.discoveryReplyCame, c.anyPollAnswered), c.expected) << c.name;
}
