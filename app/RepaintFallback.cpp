/*
 * A timer running every tickMs makes sure the window's current peer sends its vertical blanks to
 * onVBlank. Once no blank has arrived for blankGapMs, every tick paints the pending areas of all
 * peers until blanks come again.
 */
#include "app/RepaintFallback.h"

RepaintFallback::RepaintFallback (juce::Component& w)
    : window (w), lastBlankMs (juce::Time::getMillisecondCounter())
{
    startTimer (tickMs);
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();

    if (auto* peer = window.getPeer(); peer != nullptr && peer->getUniqueID() == listenedPeerId)
        peer->removeVBlankListener (this);
}

void RepaintFallback::onVBlank()
{
    lastBlankMs = juce::Time::getMillisecondCounter();
}

juce::ComponentPeer* RepaintFallback::listenToCurrentPeer()
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return nullptr;

    // A window that changes its title bar gets a new peer; the old one is gone.
    if (peer->getUniqueID() != listenedPeerId)
    {
        peer->addVBlankListener (this);
        listenedPeerId = peer->getUniqueID();
        // Restarting the clock gives a new peer blankGapMs to deliver its first blank before the
        // fallback paints.
        lastBlankMs = juce::Time::getMillisecondCounter();
    }

    return peer;
}

void RepaintFallback::timerCallback()
{
    if (listenToCurrentPeer() == nullptr)
        return;

    // The subtraction is unsigned, so it stays correct when the millisecond counter wraps around.
    if (juce::Time::getMillisecondCounter() - lastBlankMs < blankGapMs)
        return;

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
