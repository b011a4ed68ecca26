#include <gtest/gtest.h>

#include "link/DatagramRead.h"

#include <string>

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
    ASSERT_EQ (socket.waitUntilReady (true, 2000), 1);

    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), 16);
    EXPECT_EQ (std::string (buffer, 16), text.substr (0, 16));
    EXPECT_EQ (sender, "127.0.0.1");
    EXPECT_EQ (senderPort, from.getBoundPort());

    EXPECT_EQ (DatagramRead::read (socket, buffer, 16, sender, senderPort), 0) << "the rest of the datagram is dropped";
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
