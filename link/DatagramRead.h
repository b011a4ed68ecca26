#pragma once

#include <juce_core/juce_core.h>

// Reading one datagram together with its sender's address. The framework's
// DatagramSocket::read formats the sender with inet_ntoa, whose buffer some C
// libraries share between threads; the report port and discovery are read
// on different threads, so the address is formatted into a buffer of our own.
namespace DatagramRead
{
    // Reads the next waiting datagram without blocking: at most maxBytes of
    // it, the rest of a longer one dropped. Returns the number of bytes read
    // (0 when none is waiting), or -1 when the socket is closed or fails.
    int read (juce::DatagramSocket& socket, void* buffer, int maxBytes, juce::String& senderAddress, int& senderPort);
}
