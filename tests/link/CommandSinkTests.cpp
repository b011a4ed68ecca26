/*
 * Checks Command's message sink against a UDP capture on the command port. For each of five sends,
 * one call goes to the socket to give a reference datagram, then the same call is repeated with a
 * sink set and compared byte for byte.
 */
#include <gtest/gtest.h>

#include "link/Command.h"
#include "support/UdpCapture.h"

#include <functional>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // A sink sees exactly the datagram the socket would have carried, and
    // while it is set nothing reaches the unit; clearing it sends again.
    TEST (CommandSink, TakesTheDatagramInsteadOfTheSocket)
    {
        UdpCapture unit (Command::commandPort);
        ASSERT_TRUE (unit.isOpen());

        const float points[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        const juce::MemoryBlock block ("\x11\x00\x00\x00", 4);
        const std::function<void (Command&)> sends[] = {
            [] (Command& c) { c.sendNetStatus(); },
            [] (Command& c) { c.sendLVCommand (3, -6.5f); },
            [] (Command& c) { c.sendUnitName ("Hall"); },
            [&] (Command& c) { c.sendDPCommand (3, 0.5f, 1.5f, 8, points, 8); },
            [&] (Command& c) { c.sendBlock (&block); },
        };

        Command channel;
        channel.setCurrentIpAddr ("127.0.0.1");

        for (const auto& send : sends)
        {
            send (channel);
            const auto sent = unit.receive();
            ASSERT_TRUE (sent.has_value());

            std::vector<Bytes> sunk;
            // The sink copies each message it gets, so the count also shows that a send reaches it
            // exactly once.
            channel.setMessageSink ([&sunk] (const std::uint8_t* data, std::size_t size) { sunk.emplace_back (data, data + size); });
            send (channel);
            channel.setMessageSink ({});

            ASSERT_EQ (sunk.size(), 1u);
            EXPECT_EQ (sunk.front(), *sent);
            // Draining for 50 ms shows that the send that went to the sink put nothing on the
            // socket.
            EXPECT_TRUE (unit.drain (50).empty());
        }

        channel.sendNetStatus();
        EXPECT_TRUE (unit.receive().has_value());
    }
}
