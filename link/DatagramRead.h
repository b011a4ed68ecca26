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
    //
    // Where the system counts the datagrams it dropped for this socket
    // because its receive buffer was full (see prepareForBursts), the count
    // when this datagram arrived is put into droppedSoFar; elsewhere it is
    // left as it is.
    int read (juce::DatagramSocket& socket, void* buffer, int maxBytes, juce::String& senderAddress, int& senderPort,
              std::uint32_t* droppedSoFar = nullptr);

    // Asks for a receive buffer of this many bytes, which the system may cap,
    // so that a burst of datagrams outlasts a reading thread kept waiting by
    // a busy machine; and, where the system can (Linux), for the count of
    // datagrams dropped all the same.
    void prepareForBursts (juce::DatagramSocket& socket, int receiveBufferBytes);

    // Ends another thread's wait on this socket without closing it. The
    // socket is closed only once that thread has stopped: a descriptor closed
    // under a read could be reused by the next socket or file opened.
    void wakeReader (juce::DatagramSocket& socket);
}
