#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

// Whether each block of the data stream arrived whole: the one place the
// readers of the cache files ask before they read one. The data stream
// writes it as blocks end; the reports that read a block ("RK", "LK", "MN")
// and the measurement panel's arrival checks read it, all on the message
// thread. Nothing that arrived before a new selection is fresh after it.
class BlockLedger
{
public:
    // A kind of block: its start word, or spectrumKind (k) for spectrum k.
    using Kind = std::uint32_t;
    static constexpr Kind spectrumKind (int k) noexcept { return 0x10000u + (Kind) (k & 0xff); }
    static bool isSpectrumKind (Kind kind) noexcept { return (kind & 0xffff0000u) == 0x10000u; }

    void arrivedWhole (Kind, juce::Time when = juce::Time::getCurrentTime());
    void lost (Kind, juce::Time when = juce::Time::getCurrentTime());

    // A block was lost before its kind was known (its start went missing):
    // no block may be taken as arrived until one of its kind comes whole.
    void lostUnknown (juce::Time when = juce::Time::getCurrentTime());

    // Another unit was selected: no block is fresh any more (the times stay).
    void forget();

    // Whether a report that reads this kind finds no fresh block and the user
    // has not heard of a loss that covers it since the selection: the whole
    // block, start word included, vanished on the way.
    bool lossUntold (Kind) const;

    // Whether the last block of this kind ended whole and has not been
    // read since: its cache file holds what the unit sent just now. Taking
    // it marks it read.
    bool isFresh (Kind) const;
    bool takeFresh (Kind);

    // Whether a block of this kind arrived whole since the selection, and
    // none of its kind was lost since: its cache file holds what this unit
    // sent under this selection, read or not.
    bool arrivedWholeThisSelection (Kind) const;

    // For "MN": whether spectrum k is fresh and no spectrum was lost since
    // the spectra were last taken. Takes every spectrum either way, so a
    // later "MN" needs new ones.
    bool takeFreshSpectra (int k);

    // When a block of this kind last arrived whole, or was last lost (the
    // start of the epoch when never).
    juce::Time lastArrival (Kind) const;
    juce::Time lastLoss (Kind) const;

private:
    struct Record
    {
        bool fresh = false;
        bool lossTold = false;
        bool wholeThisSelection = false;
        juce::Time arrived, lostAt;
    };

    const Record* find (Kind) const;

    std::map<Kind, Record> records;
    bool spectrumLostSinceTaken = false;
    bool unknownLossTold = false;
};
