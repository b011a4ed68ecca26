#pragma once

#include "VirtualUnit.h"

#include <cstdint>
#include <string>
#include <vector>

// The virtual unit's UDP sockets: POSIX sockets on Linux and macOS, Winsock
// on Windows.
namespace unit::net
{

#if defined (_WIN32)
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif

inline constexpr Socket invalidSocket = (Socket) -1;

// Once, before any other call (Winsock's start on Windows).
bool start();

// A UDP socket bound to address:port that may broadcast; nothing, with the
// reason in `error`, if it cannot be had.
Socket openUdp (const std::string& address, int port, bool reuse, std::string& error);
void close (Socket);
void setReceiveBuffer (Socket, int bytes);

// IPv4 addresses in host byte order; 0 for text that is not one.
std::uint32_t addressOf (const std::string& text);
std::string addressText (std::uint32_t host);

// The index of the network interface that holds a local address, or 0.
unsigned interfaceHolding (std::uint32_t address);

// The local address a datagram to `to` leaves from.
std::string localAddressToward (Endpoint to);

struct Datagram
{
    long size = -1;
    Endpoint from;
    bool destinationKnown = false;   // whether the system says where it was sent to
    std::uint32_t destination = 0;   // the address it was sent to
    std::uint32_t local = 0;         // the local address it arrived at (for a broadcast, its interface's)
    unsigned interface = 0;

    // The unit's own address that it was sent to; 0 for a broadcast.
    std::uint32_t reachedAt() const noexcept { return destination != 0 && destination == local ? destination : 0; }
};

Datagram receive (Socket, std::vector<std::uint8_t>& buffer);

// Sends from the datagram's source address when it names one and the system
// lets a datagram choose it.
long send (Socket, const Outgoing&);

// Waits at most timeoutMs for a datagram on any of the sockets; readable[k]
// tells which have one. False when the wait was interrupted.
bool waitReadable (const Socket* sockets, bool* readable, int count, int timeoutMs);

} // namespace unit::net
