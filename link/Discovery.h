#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Finding units: a 9-byte request broadcast to the discovery port, then the
// 16-byte replies, each holding the answering unit's address as
// zero-terminated text, collected for a fixed number of reads and at least
// half a second.
namespace Discovery
{
    constexpr int requestPort = 12811;
    constexpr int localPort = 9001;
    constexpr int replySize = 16;
    constexpr int pollCount = 60000;
    constexpr const char* request = "GetIPAddr";
    constexpr int requestSize = 9;

    // Units on Wi-Fi, behind a switch that is still learning, or simply busy
    // answer tens to hundreds of milliseconds late; replies are collected
    // until this long after the request even when the polls are over sooner.
    constexpr int windowMs = 500;

    // The text of a reply: its bytes up to the first zero byte, or all 16 if
    // there is none, one character per byte (so two texts are equal exactly
    // when their bytes are). Nothing for a datagram of any other size.
    std::optional<juce::String> parseReply (const void* data, int size);

    // Appends the reply's text to `found` unless it is already there.
    // Returns true if it was appended.
    bool addReply (juce::StringArray& found, const void* data, int size);

    // The units that answered, one entry per reply text in order of first
    // arrival, each with the address that first reply came from.
    struct Found
    {
        juce::StringArray texts;
        juce::StringArray senders;

        bool add (const void* data, int size, const juce::String& sender);
    };

    // Sends size bytes in one datagram through the socket to 255.255.255.255
    // at port. Returns the number of bytes sent, or -1 if the socket is not
    // open or the send fails.
    int broadcastWrite (juce::DatagramSocket& socket, int port, const void* data, int size);

    // The directed broadcast address of every IPv4 interface that is up and
    // can broadcast, each once, in the system's order.
    juce::StringArray interfaceBroadcastAddresses();

    // The directed broadcast address of an interface's IPv4 address (all in
    // host byte order): the one configured, or where none is (an address
    // added without one reads as 0.0.0.0 or as the address itself) the last
    // address of the subnet. Nothing for a /31 or /32 without one configured.
    std::optional<juce::uint32> directedBroadcast (juce::uint32 address, juce::uint32 netmask, juce::uint32 configured);

    // Reads the bound socket `polls` times without blocking, at most 16 bytes
    // (one datagram) each time, and adds every reply to `found`; then goes on
    // waiting (in the kernel) and reading until `deadlineMs` of the
    // millisecond counter has passed.
    void collectReplies (juce::DatagramSocket& socket, int polls, juce::uint32 deadlineMs, Found& found);

    enum class Outcome { finished, bindError, writeError };

    // The whole exchange on a socket of its own bound to local port 9001:
    // the request goes to 255.255.255.255 and to the broadcast address of
    // every interface; it is a write error only when none of them could be
    // sent.
    Outcome discoverUnits (Found& found, int polls = pollCount, int minWindowMs = windowMs);

    // The same request sent to one address only (a unit that broadcasts do
    // not reach), with the same window. Only the replies answersFrom keeps
    // are found.
    Outcome askUnit (const juce::String& host, Found& found, int minWindowMs = windowMs);

    // The replies that answer for host: those sent from it, and those whose
    // text names it.
    Found answersFrom (const juce::String& host, const Found& replies);
}
