#pragma once

#include <juce_core/juce_core.h>

// The application's own UDP ports (reports, discovery replies) bound so that
// no other program can bind them while the application holds them, and a
// port another program holds is a failed bind rather than a shared one.
namespace ExclusivePort
{
    // Binds the socket to the port on every address. The framework's
    // sockets ask for address reuse, which lets a bind "succeed" on a port
    // another program holds; that is turned off, and on Windows, where a
    // later program asking for reuse could otherwise bind the port too and
    // take its datagrams, the port is claimed exclusively
    // (SO_EXCLUSIVEADDRUSE). False when the port cannot be had.
    bool bind (juce::DatagramSocket& socket, int port);
}
