#include <gtest/gtest.h>

#include "link/DatagramRead.h"

#include <string>
#include <thread>

TEST (DatagramRead, GivesTheSenderAndTheFirstBytesOfALongerDatagram)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    juce::DatagramSocket from (false);
    ASSERT_TRUE (from.bindToPort (0, "127.0.0.1"));

    char buffer[16] {};
    juce::String sender;
    int senderPort = -1;
    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), 0) << "nothing is waiting";

    const std::string text = "192.0.2.22-and-a-longer-tail";
    ASSERT_EQ (from.write ("127.0.0.1", socket.getBoundPort(), text.data(), (int) text.size()), (int) text.size());
    // Waiting until the socket is readable makes sure the datagram has arrived before the read,
    // which otherwise returns 0 at once.
    ASSERT_EQ (socket.waitUntilReady (true, 2000), 1);

    // Only the 16 bytes the buffer holds are copied from the 28 sent, and the sender's address and
    // port are filled in.
    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), 16);
    EXPECT_EQ (std::string (buffer, 16), text.substr (0, 16));
    EXPECT_EQ (sender, "127.0.0.1");
    EXPECT_EQ (senderPort, from.getBoundPort());

    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), 0) << "the rest of the datagram is dropped";
}

TEST (DatagramRead, WakingTheReaderEndsItsWaitAndKeepsTheSocketOpen)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "the wake is promised where a shutdown ends a wait on a socket that is not connected (POSIX); "
                    "on Windows the reader sees its exit flag at the end of its wait";
   #endif
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));

    juce::WaitableEvent waiting, woken;
    std::thread reader ([&]
    {
        waiting.signal();
        socket.waitUntilReady (true, 60000);
        woken.signal();
    });

    // The signal only says the thread has started; the short sleep lets it reach its wait before
    // the wake is sent.
    waiting.wait (5000);
    juce::Thread::sleep (50);
    DatagramRead::wakeReader (socket);
    // 20 seconds is well under the reader's 60-second wait, so success means the wake ended the
    // wait.
    EXPECT_TRUE (woken.wait (20000)) << "the wait of a minute was not ended";
    reader.join();

    EXPECT_GE (socket.getRawSocketHandle(), 0) << "the socket is closed only after its reader has stopped";
}

TEST (DatagramRead, AClosedSocketIsAnError)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    socket.shutdown();

    char buffer[16];
    juce::String sender;
    int senderPort = 0;
    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), -1);
}

#if JUCE_LINUX
// A burst that overruns the receive buffer: what was queued reads as before,
// and the first datagram that arrives after the drops carries their count.
TEST (DatagramRead, DatagramsDroppedForAFullBufferAreCountedOnTheNextOneRead)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    // With a 4096-byte buffer, 200 datagrams of 1000 bytes (200,000 bytes) cannot all be queued.
    DatagramRead::prepareForBursts (socket, 4096);   // the system's least
    juce::DatagramSocket from (false);
    ASSERT_TRUE (from.bindToPort (0, "127.0.0.1"));

    const std::string piece (1000, 'p');
    constexpr int burst = 200;
    for (int i = 0; i < burst; ++i)
        from.write ("127.0.0.1", socket.getBoundPort(), piece.data(), (int) piece.size());

    char buffer[1024];
    juce::String sender;
    int senderPort = 0;
    std::uint32_t dropped = 0;
    int queued = 0;
    // Reads until nothing is left, counting the datagrams that were queued.
    while (DatagramRead::read (socket, buffer, sizeof (buffer), sender, senderPort, &dropped) > 0)
        ++queued;

    ASSERT_GT (queued, 0);
    ASSERT_LT (queued, burst) << "the buffer held the whole burst";
    EXPECT_EQ (dropped, 0u) << "what was queued arrived before any drop";

    from.write ("127.0.0.1", socket.getBoundPort(), "after", 5);
    ASSERT_EQ (socket.waitUntilReady (true, 2000), 1);
    EXPECT_EQ (DatagramRead::read (socket, buffer, sizeof (buffer), sender, senderPort, &dropped), 5);
    // Every datagram sent but not queued counts as dropped: with 4 queued, 196 are expected.
    EXPECT_EQ (dropped, (std::uint32_t) (burst - queued));
}
#endif
