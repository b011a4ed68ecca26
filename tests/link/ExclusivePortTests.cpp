#include <gtest/gtest.h>

#include "link/Discovery.h"
#include "link/ExclusivePort.h"
#include "link/Receiver.h"
#include "support/UdpCapture.h"

#include <cstdlib>

namespace
{
    // Binds the application's fixed ports; only where this process has a
    // network namespace of its own are they free.
    bool inPrivateNetwork()
    {
        return std::getenv ("VELD72_IN_NETNS") != nullptr;
    }
}

// While the application holds its report port (the Receiver) and its
// discovery port, a program started later cannot bind them, not even by
// asking to share them: the unit's reports and replies reach the
// application alone. Once the application lets go, the ports are free.
TEST (AppPorts, AProgramStartedLaterCannotShareThemWhileTheAppHoldsThem)
{
    if (! inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own";

    const int ports[] = { Receiver::reportPort, Discovery::localPort };
    const char* addresses[] = { "0.0.0.0", "127.0.0.1" };

    {
        Receiver receiver;
        juce::DatagramSocket discovery (true);
        ASSERT_TRUE (ExclusivePort::bind (discovery, Discovery::localPort));

        for (const auto port : ports)
            for (const auto* address : addresses)
                EXPECT_FALSE (canBindSharing (port, address)) << "port " << port << " on " << address;
    }

    for (const auto port : ports)
        EXPECT_TRUE (canBindSharing (port, "0.0.0.0")) << "port " << port << " once the app let go";
}
