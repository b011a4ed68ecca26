#pragma once

#include <juce_core/juce_core.h>

// The message of the "the network down" alert. A unit whose discovery reply
// came, so that it and this computer reach each other, but none of whose
// polls since its selection was answered, most likely has its reports
// dropped on their way in: they come unasked to port 9002, which a firewall
// blocks unless a rule lets them in (a reply to the discovery broadcast
// counts as an answer and passes). The message then says so.
namespace NetworkDownText
{
    juce::String message (bool discoveryReplyCame, bool anyPollAnsweredSinceSelection);
}
