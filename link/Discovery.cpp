/*
 * Finds units by sending one request datagram from a socket bound exclusively to the local
 * discovery port, then reading fixed-size replies until a deadline. discoverUnits sends to the
 * limited broadcast address and to each interface's directed broadcast; askUnit sends to one host
 * and keeps only the replies answersFrom accepts. Both feed collectReplies, which fills a Found
 * through addReply, so each reply text appears once with the sender of its first arrival.
 * FindIpAddr runs the broadcast search, reports a failed outcome as an alert and hands on the
 * texts and senders.
 */
#include "link/Discovery.h"

#include "link/Command.h"
#include "link/DatagramRead.h"
#include "link/ExclusivePort.h"
#include "link/NetworkInterfaces.h"
#include "link/UserAlerts.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

std::optional<juce::String> Discovery::parseReply (const void* data, int size)
{
    if (data == nullptr || size != replySize)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    juce::String text;
    // Each byte becomes one character, and bytes above 127 take two bytes in UTF-8, so twice
    // replySize is room enough for any reply.
    text.preallocateBytes (replySize * 2);

    // Stops at the first zero byte; a reply without one gives all 16 bytes as text.
    for (int k = 0; k < replySize && bytes[k] != 0; ++k)
        text += (juce::juce_wchar) bytes[k];

    return text;
}

bool Discovery::addReply (juce::StringArray& found, const void* data, int size)
{
    const auto text = parseReply (data, size);
    // Duplicates are matched by text, so a unit whose reply arrives through both the limited and a
    // directed broadcast is counted once.
    if (! text || found.contains (*text))
        return false;

    found.add (*text);
    return true;
}

bool Discovery::Found::add (const void* data, int size, const juce::String& sender)
{
    // The sender is appended only with a new text, which keeps senders[k] the address of the first
    // reply carrying texts[k]; answersFrom relies on this pairing.
    if (! addReply (texts, data, size))
        return false;

    senders.add (sender);
    return true;
}

int Discovery::broadcastWrite (juce::DatagramSocket& socket, int port, const void* data, int size)
{
    const auto handle = socket.getRawSocketHandle();
    if (handle < 0)
        return -1;

    // The destination is built by hand and sent with sendto on the raw handle; port and address
    // are put into network byte order.
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((std::uint16_t) port);
    to.sin_addr.s_addr = htonl (INADDR_BROADCAST);

    const auto sent = ::sendto (handle, static_cast<const char*> (data), (size_t) size, 0,
                                reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    return sent < 0 ? -1 : (int) sent;
}

std::optional<juce::uint32> Discovery::directedBroadcast (juce::uint32 address, juce::uint32 netmask, juce::uint32 configured)
{
    // The C library gives the interface's own address where none is configured.
    if (configured != 0 && configured != address)
        return configured;

    if ((netmask | 1u) == 0xffffffffu)
        return std::nullopt;

    return (address & netmask) | ~netmask;
}

juce::StringArray Discovery::interfaceBroadcastAddresses()
{
    juce::StringArray addresses;

    // Two addresses on one subnet give the same broadcast address, which is kept once.
    for (const auto& a : NetworkInterfaces::broadcastCapable())
        if (const auto broadcast = directedBroadcast (a.address, a.netmask, a.broadcast))
            addresses.addIfNotAlreadyThere (NetworkInterfaces::toText (*broadcast));

    return addresses;
}

void Discovery::collectReplies (juce::DatagramSocket& socket, int polls, juce::uint32 deadlineMs, Found& found)
{
    char buffer[replySize];
    juce::String sender;
    int senderPort = 0;

    const auto readOne = [&]
    {
        // Only a datagram of exactly replySize bytes is kept; shorter ones, and longer ones cut to
        // 16 bytes, are read and thrown away.
        const auto n = DatagramRead::read (socket, buffer, replySize, sender, senderPort);
        if (n == replySize)
            found.add (buffer, n, sender);
        return n;
    };

    // The non-blocking reads come first and end whatever they found; the timed waits below then
    // use up what is left of the window.
    for (int k = 0; k < polls; ++k)
        readOne();

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadlineMs)
            return;

        // The wait is bounded by the time left, e.g. now 1000 and deadline 1500 wait at most 500
        // ms; a negative result means the socket failed or closed, and collection ends.
        const auto ready = socket.waitUntilReady (true, (int) (deadlineMs - now));
        if (ready < 0)
            return;

        // Drain what is waiting; a wakeup without a datagram reads nothing.
        while (ready > 0 && readOne() > 0)
        {
        }
    }
}

namespace
{
    std::unique_ptr<juce::DatagramSocket> openDiscoverySocket()
    {
        // The socket is created with broadcasting enabled, which both the limited and the directed
        // broadcasts need.
        auto socket = std::make_unique<juce::DatagramSocket> (true);

        // A port held by another program fails here, so discovery reports a bind error rather than
        // sharing the replies.
        if (! ExclusivePort::bind (*socket, Discovery::localPort))
            return nullptr;

        return socket;
    }
}

Discovery::Outcome Discovery::discoverUnits (Found& found, int polls, int minWindowMs)
{
    found = {};

    const auto socket = openDiscoverySocket();
    if (socket == nullptr)
        return Outcome::bindError;

    // The deadline is fixed before sending, so the window runs from the request; jmax keeps a
    // negative window at 0 instead of letting it wrap the unsigned addition.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, minWindowMs);

    // 255.255.255.255 leaves by the default route's interface alone; the
    // directed broadcasts reach the units on every other interface.
    bool sent = broadcastWrite (*socket, requestPort, request, requestSize) != -1;

    for (const auto& address : interfaceBroadcastAddresses())
        sent = socket->write (address, requestPort, request, requestSize) == requestSize || sent;

    if (! sent)
        return Outcome::writeError;

    collectReplies (*socket, polls, deadline, found);
    return Outcome::finished;
}

Discovery::Outcome Discovery::askUnit (const juce::String& host, Found& found, int minWindowMs)
{
    found = {};

    const auto socket = openDiscoverySocket();
    if (socket == nullptr)
        return Outcome::bindError;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, minWindowMs);

    if (socket->write (host, requestPort, request, requestSize) != requestSize)
        return Outcome::writeError;

    Found replies;
    // Collected unfiltered with the full poll count, then narrowed to those answersFrom accepts.
    collectReplies (*socket, pollCount, deadline, replies);
    found = answersFrom (host, replies);
    return Outcome::finished;
}

Discovery::Found Discovery::answersFrom (const juce::String& host, const Found& replies)
{
    // Any host may answer on the discovery port: only the one asked, or one
    // that gives the asked address as its own, answers for it.
    Found answers;
    for (int k = 0; k < replies.texts.size(); ++k)
    {
        if (replies.senders[k] != host && replies.texts[k] != host)
            continue;

        answers.texts.add (replies.texts[k]);
        answers.senders.add (replies.senders[k]);
    }
    return answers;
}

void Command::FindIpAddr()
{
    // The list is emptied before the search, which then runs on this thread until its window ends.
    setIpAddrList ({});

    Discovery::Found found;
    // The outcome travels as an int, the type showDiscoveryAlert takes.
    showDiscoveryAlert ((int) Discovery::discoverUnits (found));
    setIpAddrList (found.texts, found.senders);
}

void Command::showDiscoveryAlert (int outcome)
{
    switch ((Discovery::Outcome) outcome)
    {
        case Discovery::Outcome::bindError:  WarningAlerts::show ("bind error", "aa"); break;
        case Discovery::Outcome::writeError: WarningAlerts::show ("write error", "aa"); break;
        // A finished search shows nothing, even when no unit answered.
        case Discovery::Outcome::finished:   break;
    }
}
