#pragma once

#include <juce_core/juce_core.h>

#include "model/CacheFiles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace XmlFiles { class Document; }

// The parameter file ("*.parameter"): XML in UTF-8 as the framework writes it
// (XmlFiles::documentFormat()), root element "allValue", every child one
// element with one or two attributes, in this order:
//
//   circle0, circle1, ...   x, y               a curve point's top-left corner, point-list order
//   p1, p2                  p1x, p1y / p2x, p2y the curve's end points (x is not read back)
//   currentPos, currentPosH same name          the curve's frequency range
//   micGain / signal        ml / nl            input gain and signal level (double)
//   m48v / en48v            m48vValue / enable48v   phantom power, its switch (0/1)
//   muteStatus / bypassStatus   mute / bypass  master mute and bypass (0/1)
//   masterValue, anaAes     same name          master level (double), input source
//   clockSource, sampleClock, stereoFormat, with, amptitude   same name   system settings (sampleClock text)
//   red, green, blue        same name          the response view's crossover markers
//   m1mute .. m4mute, freq1 .. freq3, level1, level3, level5, level7   same name   output bands (levels double)
//   maxNum                  maxNum             measured points, 0..maxPointCount
//   textNote                textNote           the measurement note (text)
//   lmt1 .. lmt6, comid, lmtbypass   same name the compressor (knobs double, bypass 0/1)
//
// followed by the unit's data blocks, one element per 32-bit word of a cache
// file, the word as a signed decimal integer (the tag is the group's name and
// the word's position, run together):
//
//   reg0..13 regValue, cross0..215 crossValue, amp0..8191 ampValue,
//   lmtt0..7 lmtPara, fft<n><k> fftValue (point n = 1..maxNum, every word of
//   its spectrum file), lrfft11<k> and lrfft12<k> fftValue, psdl<k>
//   psdlValue, psdr<k> psdrValue (every word of the power spectrum files).
//
// A load reads the children in document order; elements it does not know
// are ignored, missing attributes read as 0, false or empty text, and words
// for positions outside their table are not used.
namespace ParameterDocument
{
    //==========================================================================
    // Everything the panels contribute to a save, in element order.
    struct Corner
    {
        int x = 0, y = 0;
    };

    struct PanelSettings
    {
        std::vector<Corner> circles;             // top-left corners, point-list order
        int p1x = 0, p1y = 0, p2x = 0, p2y = 0;
        int currentPos = 0, currentPosH = 0;
        double ml = 0, nl = 0;
        bool m48v = false, en48v = false;
        bool mute = false, bypass = false;
        double masterValue = 0;
        int anaAes = 0;
        int clockSource = 0;
        juce::String sampleClock;
        int stereoFormat = 0, with = 0, amptitude = 0;
        int red = 0, green = 0, blue = 0;
        std::array<bool, 4> bandMutes {};
        std::array<int, 3> freqs {};
        std::array<double, 4> levels {};          // bands 1, 3, 5, 7
        int maxNum = 0;
        juce::String textNote;
        std::array<double, 6> lmt {};             // threshold, ratio, knee, attack, release, make-up gain
        int comid = 0;
        bool lmtbypass = false;
    };

    // The largest point count a document may give: point numbers of 10 and
    // more cannot be told apart in the spectrum tags.
    inline constexpr int maxPointCount = 9;

    // Builds the panels' elements, in order, ready to go at the end of the document.
    std::vector<std::unique_ptr<juce::XmlElement>> makePanelElements (const PanelSettings&);

    // Appends elements to the end of `root` in one linear pass (JUCE's
    // addChildElement walks the whole child list on every call).
    void appendChildren (juce::XmlElement& root, std::vector<std::unique_ptr<juce::XmlElement>> elements);

    //==========================================================================
    // Told the save task's steps as the device data is copied from the cache
    // files: 0, 0.1, 0.2, 0.3, 0.4, 0.5/0.6, 0.7, 0.8/0.9.
    using Progress = std::function<void (double)>;

    // Which device data groups a save copies, by the tag its words carry:
    // "reg", "cross", "amp", "lmtt", "fft1" .. "fft9", "lrfft11", "lrfft12",
    // "psdl", "psdr". Without one, every group whose cache file exists.
    using GroupFilter = std::function<bool (const juce::String& group)>;

    // What the user knows a group as ("the unit's settings", "the
    // measurement of point 2").
    juce::String groupName (const juce::String& group);

    // The sentence a save ends with when it left groups out.
    juce::String leftOutMessage (const juce::StringArray& groups);

    // The document as the file holds it: the root and its children as the
    // framework's writer puts them, in the file's layout, followed by the
    // device data read from the cache files, one element per word. Written
    // as text as the files are read, so a full document (some 84,000
    // elements) never exists as elements.
    // Groups the filter refuses are not written; their tags go to leftOut,
    // in document order, when it is given.
    void writeDocument (juce::OutputStream& out, const juce::XmlElement& root, int spectrumCount,
                        const Progress& progress = {}, const GroupFilter& include = {},
                        juce::StringArray* leftOut = nullptr);

    // The second half of a save: writes the document (which holds the panel
    // elements) with the device data (writeDocument) to the target with
    // XmlFiles::writeBytesSafely, so that an existing file is replaced only
    // by a complete new one, and empties the document in every case, so that
    // the next save starts from nothing. The error message is the text for
    // the user's alert and names the file.
    juce::Result finishSave (juce::XmlElement& root, const juce::File& target,
                             int spectrumCount, const Progress& progress = {},
                             const GroupFilter& include = {}, juce::StringArray* leftOut = nullptr);

    // The user's alert texts: the titles, and a load's message naming the file.
    juce::String loadFailedTitle();
    juce::String saveFailedTitle();
    juce::String loadFailedMessage (const juce::File& file, const juce::String& reason);

    //==========================================================================
    // What a load takes from a document, before anything changes.

    // The unit's tables the device data upload sends.
    struct DeviceTables
    {
        std::vector<std::uint32_t> reg = std::vector<std::uint32_t> (CacheFiles::regWords),
                                   cross = std::vector<std::uint32_t> (CacheFiles::crossWords),
                                   amp = std::vector<std::uint32_t> (CacheFiles::amplitudeWords),
                                   lmt = std::vector<std::uint32_t> (CacheFiles::lmtWords),
                                   psdl = std::vector<std::uint32_t> (32772),
                                   psdr = std::vector<std::uint32_t> (32772);
    };

    // A panel or curve value, or the write of "//lmt", in document order.
    enum class Setting : std::uint8_t
    {
        curvePoint, endPointLevel, currentPos, currentPosH, cursor,
        micGain, signal, m48v, en48v, muteStatus, bypassStatus, masterValue, anaAes,
        clockSource, sampleClock, stereoFormat, with, amptitude,
        bandMute, freq, bandLevel, textNote, lmt, comid, lmtbypass,
        lmtFile
    };

    struct Step
    {
        Setting setting;
        int which = 0;       // the band, knob, end point (1, 2) or cursor ('r', 'g', 'b')
        double value = 0;    // the number or flag (0/1) read; for a curve point x; for a text
                             // or the write of "//lmt" its index in Content's texts or lmtFiles
        int y = 0;           // a curve point's y
    };

    struct SpectrumWord
    {
        std::uint32_t position, word;
    };

    struct Content
    {
        std::vector<Step> steps;
        std::vector<juce::String> texts;
        std::vector<std::array<std::uint32_t, CacheFiles::lmtWords>> lmtFiles;

        int maxNum = 0;            // the last valid "maxNum", 0 without one
        bool deviceData = false;   // a word of a table was given
        DeviceTables tables;

        // The words of the spectra of points 1..maxPointCount, 11 and 12, in
        // document order, each with its position in the spectrum table.
        std::array<std::vector<SpectrumWord>, 13> spectra;
    };

    // The spectrum table every spectrum upload is read from, in turn.
    inline constexpr std::size_t spectrumTableSize = 8192;

    // Reads a document's children, checking them as it walks
    // (XmlFiles::ChildWalk). Fails with the refusal when the document breaks
    // a rule or gives more than the panels take (FileLimits: curve points,
    // the note's and the sample clock's characters); `content` then holds
    // nothing to be used.
    juce::Result read (XmlFiles::Document& document, Content& content);
}
