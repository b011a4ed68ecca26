/*
 * Binds a datagram socket to a port with address reuse turned off and, on Windows, with the port
 * claimed exclusively beforehand.
 */
#include "link/ExclusivePort.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#endif

bool ExclusivePort::bind (juce::DatagramSocket& socket, int port)
{
    if (! socket.setEnablePortReuse (false))
        return false;

   #if JUCE_WINDOWS
    const auto handle = socket.getRawSocketHandle();
    const BOOL on = TRUE;
    // Set before bindToPort, since the option applies to the bind that follows.
    if (handle < 0 || ::setsockopt ((SOCKET) handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                                    reinterpret_cast<const char*> (&on), sizeof (on)) != 0)
        return false;
   #endif

    return socket.bindToPort (port);
}
