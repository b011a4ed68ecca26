#pragma once

#include <juce_core/juce_core.h>

#include "link/OscWire.h"

#include <functional>
#include <map>
#include <mutex>

// The command channel to the selected unit. Every operation sends exactly one
// OSC message as one UDP datagram to the selected unit's command port; nothing
// is sent while no unit is selected, or a slot that shows no address. Sends from several threads are
// serialised by a lock held for the whole of each send.
class Command
{
public:
    static constexpr int commandPort = 9001;

    Command();
    ~Command();

    // Selects the unit at ip (commands to its port 9001). Its datagrams are
    // heard from ip and from wherever its discovery reply came from.
    void setCurrentIpAddr (juce::String ip);
    // A unit reached by a typed address, whose commands go to commandPort.
    void setCurrentUnit (juce::String ip, int commandPort);
    juce::String getCurrentIpAddr() const;
    int getCurrentCommandPort() const;

    // Where the selected unit's discovery reply came from (empty if none
    // came), and the address text of its reply to a request sent to it alone
    // when that differs from ip (empty otherwise).
    juce::String getCurrentReplySender() const;
    juce::String getCurrentReplyText() const;

    // The selected unit, read at once: its address, where its discovery
    // reply came from, the address text it gives itself, and the stamp of
    // this selection. Every selection, of another unit or of the same one
    // again, takes a new stamp; 0 means none has been made yet.
    struct SelectedUnit
    {
        juce::String address, replySender, replyText;
        std::uint64_t stamp = 0;

        // Nothing selected, or a slot that shows no address.
        bool isNone() const noexcept { return isNoAddress (address); }
    };

    // No unit's address: empty, or "0.0.0.0", which a slot without a unit
    // shows. Nothing is sent while such an address is selected.
    static bool isNoAddress (const juce::String& ip) noexcept { return ip.isEmpty() || ip == "0.0.0.0"; }

    SelectedUnit getSelectedUnit() const;

    int getIpAddrLen() const;
    juce::String getIpAddr (int index) const;   // 1-based
    juce::String getIpAddrSender (int index) const;   // 1-based; where that reply came from
    void FindIpAddr();
    void setIpAddrList (const juce::StringArray& addresses, const juce::StringArray& senders = {});

    // The reply of a unit asked at its address alone (host as typed).
    void setAskedUnitReply (const juce::String& host, const juce::String& replyText, const juce::String& sender);

    // The alert for a discovery that could not bind or send (a Discovery::Outcome).
    static void showDiscoveryAlert (int outcome);

    // A datagram from senderAddress, which is not heard, named the selected
    // unit. Kept once per selection, for the network status thread to explain
    // unanswered polls: takeForeignSender gives it once, then nothing.
    void noteForeignSender (const juce::String& senderAddress);
    bool hasForeignSender() const;
    juce::String takeForeignSender();

    void sendFOCommand (int configuration);
    void sendLVCommand (unsigned char band, float level);
    void sendPNCommand (unsigned char step);
    void sendAPCommand (int taps);
    void sendHICommand (unsigned char pair, unsigned char one, int frequency, int choice);
    void sendGACommand (float gain);
    void sendCMCommand (unsigned char mode);
    void sendMLCommand (float micGain);
    void sendNLCommand (float level);
    void sendOPCommand (unsigned char state);
    void sendCRCommand (unsigned char on);
    void sendMUCommand (unsigned char muted);
    void sendMTCommand (unsigned char channel, int state);
    void sendNetStatus();
    void sendSECommand (int source);
    void sendBlock (const juce::MemoryBlock* block);
    void sendSACommand();
    void sendClockSource (int source);
    void sendSampleClock (int clock);
    void sendSRCommand();
    void sendSLCommand();
    void sendCurrentPoint (int blue, int green, int red);
    void sendChannelMode (char mode);
    void sendUnitName (const juce::String& name);
    void sendMNCommand (int count);
    void sendLMCommand (int packedSetting);

    // The point-set commands: an int, two floats, an int, then the values
    // (8 for the measurement panel's short form, 128 for the curve messages).
    void sendDPCommand (int first, float second, float third, int fourth, const float* values, int numValues);
    void sendATCommand (int first, float second, float third, int fourth, const float* values, int numValues);

    // Where finished messages go instead of the socket (to measure or check
    // the encoding alone); an empty function restores the socket. Called with
    // the send lock held.
    using MessageSink = std::function<void (const std::uint8_t* data, std::size_t size)>;
    void setMessageSink (MessageSink sink);

private:
    struct Arg
    {
        enum class Type { Int, Float } type;
        std::int32_t i;
        float f;
    };

    static Arg i32 (std::int32_t v) noexcept { return { Arg::Type::Int, v, 0.0f }; }
    static Arg f32 (float v) noexcept { return { Arg::Type::Float, 0, v }; }

    void sendCoded (char c1, char c2, std::initializer_list<Arg> args);
    void sendPointSet (char c1, char c2, int first, float second, float third, int fourth, const float* values, int numValues);

    // Both called with the lock held.
    bool beginCoded (char c1, char c2);
    void transmit();

    void selectLocked (juce::String ip, int port);
    void takeReplyOfCurrentLocked();

    struct UnitReply
    {
        juce::String text, sender;
    };

    mutable std::mutex lock;
    juce::StringArray ipAddrList;
    juce::StringArray ipAddrSenders;
    std::map<juce::String, juce::String> discoveredSenders;   // reply text -> sender, of every discovery
    std::map<juce::String, UnitReply> askedUnits;              // typed host -> its reply
    juce::String currentIpAddr;
    int currentCommandPort = commandPort;
    juce::String currentReplySender, currentReplyText;
    std::uint64_t selectionStamp = 0;
    juce::String foreignSender;
    bool foreignSenderTold = false;
    juce::DatagramSocket sender;
    veld72::osc::MessageWriter writer;
    MessageSink messageSink;
};
