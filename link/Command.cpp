/*
 * Holds the selected unit's address, port and reply details behind one mutex, and sends each
 * command as one message to veld72::osc::kAddress. beginCoded starts it with the two code
 * characters as int32s, the typed arguments follow, and transmit finishes it and gives it to the
 * message sink, or otherwise to the sender. The public methods take the lock, and the helpers
 * named Locked, like beginCoded and transmit, expect it held, since the writer and the selection
 * are shared. Selecting a unit also works out where its replies come from, using asked replies
 * first and then the discovery list.
 */
#include "link/Command.h"

Command::Command() = default;
Command::~Command() = default;

void Command::setCurrentIpAddr (juce::String ip)
{
    // The lock is taken here because selectLocked expects its caller to hold it.
    const std::lock_guard<std::mutex> guard (lock);
    selectLocked (std::move (ip), commandPort);
}

void Command::setCurrentUnit (juce::String ip, int port)
{
    const std::lock_guard<std::mutex> guard (lock);
    selectLocked (std::move (ip), port);
}

// Raising selectionStamp makes a SelectedUnit taken before this call differ from one taken after.
// Clearing the foreign sender lets a sender be noted and told again under the new selection.
void Command::selectLocked (juce::String ip, int port)
{
    currentIpAddr = std::move (ip);
    currentCommandPort = port;
    ++selectionStamp;
    foreignSender = {};
    foreignSenderTold = false;
    takeReplyOfCurrentLocked();
}

void Command::takeReplyOfCurrentLocked()
{
    // Cleared first, so a unit that was neither asked nor discovered has an empty reply sender and
    // text.
    currentReplySender = {};
    currentReplyText = {};

    if (const auto asked = askedUnits.find (currentIpAddr); asked != askedUnits.end())
    {
        currentReplySender = asked->second.sender;
        if (asked->second.text != currentIpAddr)
            currentReplyText = asked->second.text;
    }
    else if (const auto found = discoveredSenders.find (currentIpAddr); found != discoveredSenders.end())
    {
        currentReplySender = found->second;
    }
}

juce::String Command::getCurrentIpAddr() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return currentIpAddr;
}

int Command::getCurrentCommandPort() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return currentCommandPort;
}

juce::String Command::getCurrentReplySender() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return currentReplySender;
}

juce::String Command::getCurrentReplyText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return currentReplyText;
}

Command::SelectedUnit Command::getSelectedUnit() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // All four fields are read under one lock, so they always belong to the same selection.
    return { currentIpAddr, currentReplySender, currentReplyText, selectionStamp };
}

void Command::setAskedUnitReply (const juce::String& host, const juce::String& replyText, const juce::String& replySender)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A later reply from the same host replaces the earlier one.
    askedUnits[host] = { replyText, replySender };

    // The same selection, now knowing where the unit answers from.
    if (host == currentIpAddr)
        takeReplyOfCurrentLocked();
}

void Command::noteForeignSender (const juce::String& senderAddress)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Only the first foreign sender since the selection is kept. Later ones are dropped until
    // selectLocked clears it.
    if (foreignSender.isEmpty())
        foreignSender = senderAddress;
}

bool Command::hasForeignSender() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return foreignSender.isNotEmpty() && ! foreignSenderTold;
}

juce::String Command::takeForeignSender()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Each noted sender is returned once; later calls return an empty string until the next
    // selection, and hasForeignSender agrees with this.
    if (foreignSender.isEmpty() || foreignSenderTold)
        return {};

    foreignSenderTold = true;
    return foreignSender;
}

int Command::getIpAddrLen() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ipAddrList.size();
}

juce::String Command::getIpAddr (int index) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // The index is 1-based, running from 1 to getIpAddrLen(). An out-of-range juce::StringArray
    // index returns an empty string, which is also what a missing sender gives.
    return ipAddrList[index - 1];
}

juce::String Command::getIpAddrSender (int index) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ipAddrSenders[index - 1];
}

void Command::setIpAddrList (const juce::StringArray& addresses, const juce::StringArray& senders)
{
    const std::lock_guard<std::mutex> guard (lock);
    ipAddrList = addresses;
    ipAddrSenders = senders;
    // Rebuilt from scratch, pairing entries only up to the shorter array and skipping empty
    // senders. The current reply sender is not touched until the next selection or asked reply.
    discoveredSenders.clear();

    for (int k = 0; k < addresses.size() && k < senders.size(); ++k)
        if (senders[k].isNotEmpty())
            discoveredSenders[addresses[k]] = senders[k];
}

bool Command::beginCoded (char c1, char c2)
{
    // With no address, nothing is written and the command is dropped. The code characters are cast
    // to unsigned char, so a byte above 127 is sent as 128 to 255 and not as a negative number.
    if (isNoAddress (currentIpAddr))
        return false;

    writer.begin (veld72::osc::kAddress);
    writer.addInt32 ((unsigned char) c1);
    writer.addInt32 ((unsigned char) c2);
    return true;
}

void Command::setMessageSink (MessageSink sink)
{
    const std::lock_guard<std::mutex> guard (lock);
    messageSink = std::move (sink);
}

void Command::transmit()
{
    std::size_t size = 0;
    // The sink, when set, replaces the network send entirely. It is read under the caller's lock,
    // the same lock setMessageSink takes.
    const auto* data = writer.finish (size);

    if (messageSink)
        messageSink (data, size);
    else
        sender.write (currentIpAddr, currentCommandPort, data, (int) size);
}

void Command::sendCoded (char c1, char c2, std::initializer_list<Arg> args)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! beginCoded (c1, c2))
        return;

    for (const auto& a : args)
    {
        // Each argument is written by its tag: Int as int32, any other as float32.
        if (a.type == Arg::Type::Int)
            writer.addInt32 (a.i);
        else
            writer.addFloat32 (a.f);
    }

    transmit();
}

void Command::sendPointSet (char c1, char c2, int first, float second, float third, int fourth,
                            const float* values, int numValues)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! beginCoded (c1, c2))
        return;

    // Layout: the two codes, an int, two floats, an int, then numValues floats, so numValues 4
    // gives 10 arguments. values must hold at least numValues entries.
    writer.addInt32 (first);
    writer.addFloat32 (second);
    writer.addFloat32 (third);
    writer.addInt32 (fourth);

    for (int i = 0; i < numValues; ++i)
        writer.addFloat32 (values[i]);

    transmit();
}

// Each command below is a sendCoded call with its two code characters; unsigned char arguments go
// through i32.
void Command::sendFOCommand (int configuration)       { sendCoded ('F', 'O', { i32 (configuration) }); }
void Command::sendLVCommand (unsigned char band, float level) { sendCoded ('L', 'V', { i32 (band), f32 (level) }); }
void Command::sendPNCommand (unsigned char step)      { sendCoded ('P', 'N', { i32 (step) }); }
void Command::sendAPCommand (int taps)                { sendCoded ('A', 'P', { i32 (taps) }); }

void Command::sendHICommand (unsigned char pair, unsigned char one, int frequency, int choice)
{
    sendCoded ('H', 'I', { i32 (pair), i32 (one), i32 (frequency), i32 (choice) });
}

void Command::sendGACommand (float gain)              { sendCoded ('G', 'A', { f32 (gain) }); }
void Command::sendCMCommand (unsigned char mode)      { sendCoded ('C', 'M', { i32 (mode) }); }
void Command::sendMLCommand (float micGain)           { sendCoded ('M', 'L', { f32 (micGain) }); }
void Command::sendNLCommand (float level)             { sendCoded ('N', 'L', { f32 (level) }); }
void Command::sendOPCommand (unsigned char state)     { sendCoded ('O', 'P', { i32 (state) }); }
void Command::sendCRCommand (unsigned char on)        { sendCoded ('C', 'R', { i32 (on) }); }
void Command::sendMUCommand (unsigned char muted)     { sendCoded ('M', 'U', { i32 (muted) }); }
void Command::sendMTCommand (unsigned char channel, int state) { sendCoded ('M', 'T', { i32 (channel), i32 (state) }); }
// These commands carry only their two code characters.
void Command::sendNetStatus()                         { sendCoded ('N', 'S', {}); }
void Command::sendSECommand (int source)              { sendCoded ('S', 'E', { i32 (source) }); }
void Command::sendSACommand()                         { sendCoded ('S', 'A', {}); }
void Command::sendClockSource (int source)            { sendCoded ('C', 'S', { i32 (source) }); }
void Command::sendSampleClock (int clock)             { sendCoded ('S', 'C', { i32 (clock) }); }
void Command::sendSRCommand()                         { sendCoded ('S', 'R', {}); }
void Command::sendSLCommand()                         { sendCoded ('S', 'L', {}); }

void Command::sendCurrentPoint (int blue, int green, int red)
{
    sendCoded ('C', 'P', { i32 (blue), i32 (green), i32 (red) });
}

void Command::sendChannelMode (char mode)             { sendCoded ('M', 'D', { i32 (mode) }); }
void Command::sendMNCommand (int count)               { sendCoded ('M', 'N', { i32 (count) }); }
void Command::sendLMCommand (int packedSetting)       { sendCoded ('L', 'M', { i32 (packedSetting) }); }

void Command::sendUnitName (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! beginCoded ('U', 'N'))
        return;

    // strlen counts UTF-8 bytes and not characters: a name "é" is sent as 2 bytes.
    const auto utf8 = name.toRawUTF8();
    writer.addString (utf8, std::strlen (utf8));
    transmit();
}

void Command::sendBlock (const juce::MemoryBlock* block)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A block carries no code characters, only the blob at the same address. A null block sends
    // nothing.
    if (isNoAddress (currentIpAddr) || block == nullptr)
        return;

    writer.begin (veld72::osc::kAddress);
    writer.addBlob (block->getData(), block->getSize());
    transmit();
}

void Command::sendDPCommand (int first, float second, float third, int fourth, const float* values, int numValues)
{
    // DP and AT differ only in their code characters.
    sendPointSet ('D', 'P', first, second, third, fourth, values, numValues);
}

void Command::sendATCommand (int first, float second, float third, int fourth, const float* values, int numValues)
{
    sendPointSet ('A', 'T', first, second, third, fourth, values, numValues);
}
