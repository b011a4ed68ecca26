/*
 * Builds the network-down alert text, adding the firewall hint only when a discovery reply came
 * and no poll has been answered since the selection.
 */
#include "link/NetworkDownText.h"

juce::String NetworkDownText::message (bool discoveryReplyCame, bool anyPollAnsweredSinceSelection)
{
    const juce::String text ("the network down");

    if (! discoveryReplyCame || anyPollAnsweredSinceSelection)
        return text;

    return text + "\n\nThe unit answered the search but none of its reports has arrived: "
                  "most likely a firewall on this computer drops them (UDP port 9002; see README, \"Firewall\").";
}
