/*
 * Applies each typed report from the unit on the message thread, through std::visit over one
 * operator() per report kind. Most handlers write to the panels and note in the shared unit-values
 * record that a control's value came from the unit. The settings request later reads that record
 * to decide which commands to send back. Block-ready reports first ask the data stream's ledger
 * whether a cache file arrived whole, and only then read it into the panels. The held levels
 * belong to the caller, the hold counters to the dispatcher, and a null panels pointer turns every
 * panel write into nothing.
 */
#include "link/ReportDispatcher.h"

#include "model/CacheFiles.h"
#include "link/Command.h"
#include "link/Globals.h"

#include <cmath>
#include <optional>

// The level report's arrays come sized by UnitReports and are handed to Reports::applyLevelReport,
// which is sized by its own constant; the two must agree or it would read or write past an array.
static_assert (UnitReports::levelsPerGroup == Reports::levelsPerGroup);

namespace
{
    // Truncation toward zero of a float argument that an int can hold; a
    // value that is not a number or out of range gives nothing.
    std::optional<int> truncated (float f) noexcept
    {
        // The negated test also turns NaN away, since every comparison with NaN is false. Both
        // bounds are powers of two that a float holds exactly and are themselves excluded: 1e10f
        // gives nothing, while -3.7f gives -3.
        if (! (f > -2147483648.0f && f < 2147483648.0f))
            return std::nullopt;
        // The cast truncates toward zero: 440.9f becomes 440.
        return (int) f;
    }

    // Only NaN is rejected here; infinities count as numbers.
    bool isNumber (float f) noexcept { return ! std::isnan (f); }

    // Marks the control, and its index, as known from this unit; the settings request handler asks
    // the same record through isKnown before sending a value back.
    void fromUnit (UserControl control, int index = 0) { unitValues.noteFromUnit ({ control, index }); }

    // The output bands panel's band (1..4) of a level report's band (1, 3, 5, 7).
    int bandOfLevelChannel (int channel) noexcept { return channel / 2 + 1; }
}

// held must point to at least 2 x levelsPerGroup floats that outlive the dispatcher; the panels
// start as null until setPanels is called.
ReportDispatcher::ReportDispatcher (DataStream& stream, Command& commands, float* held) noexcept
    : dataStream (stream), command (commands), heldLevels (held)
{
}

void ReportDispatcher::forgetLevels() noexcept
{
    // Both groups, 0..9 and 10..19, are set back to the silent level, and every hold counter is
    // reset to zero.
    for (std::size_t k = 0; k < 2 * (std::size_t) Reports::levelsPerGroup; ++k)
        heldLevels[k] = Reports::silentHeldLevel;
    for (auto& c : holdCounters)
        c = 0;
}

void ReportDispatcher::apply (const UnitReport& report)
{
    // std::visit takes the dispatcher by reference and calls the operator() overload that matches
    // the report's alternative.
    std::visit (*this, report);
}

void ReportDispatcher::streamPieceLost()
{
    dataStream.pieceLost();
}

void ReportDispatcher::reportLost()
{
    dataStream.reportLost();
}

void ReportDispatcher::operator() (const UnitReports::StreamPiece& piece)
{
    // The piece's bytes go over whole, in the order the pieces were applied.
    dataStream.handleBlob (piece.bytes.data(), piece.bytes.size());
}

void ReportDispatcher::operator() (const UnitReports::SampleClock& r)
{
    if (panels == nullptr)
        return;

    if (const auto label = Reports::sampleClockLabel (r.source, r.rate))
        panels->setLabelSL (*label);
}

void ReportDispatcher::operator() (const UnitReports::OutputSettings& r)
{
    if (panels == nullptr)
        return;

    // which is advanced even when a frequency is skipped, so each value keeps its own crossover:
    // freq1 NaN and freq2 1200.5 give only setFreq (2, 1200).
    int which = 1;
    for (const auto freq : { r.freq1, r.freq2, r.freq3 })
    {
        if (const auto f = truncated (freq))
        {
            panels->setFreq (which, *f);
            fromUnit (UserControl::crossoverFrequency, which);
        }
        ++which;
    }

    // A NaN level leaves the panel's value as it was and the control unmarked.
    if (isNumber (r.nl))
    {
        panels->setNlValue (r.nl);
        fromUnit (UserControl::signalLevel);
    }

    if (const auto label = Reports::outputSampleRateLabel (r.rate))
        panels->setLabelSL (*label);

    if (const auto id = Reports::outputClockSourceId (r.source, r.rate))
    {
        panels->setComboCSValue (*id);
        fromUnit (UserControl::clockSource);
    }

    // The filter tap and the three cursors are set with no check on their values.
    panels->setComboFilterValue (r.filter);
    fromUnit (UserControl::filterTap);

    panels->setCursor ('r', r.red);
    panels->setCursor ('g', r.green);
    panels->setCursor ('b', r.blue);
    fromUnit (UserControl::crossoverMarkers);

    // The crossover labels follow the markers at the view's next paint.
    panels->repaintResponseView();
}

void ReportDispatcher::operator() (const UnitReports::SettingsBlockReady&)
{
    dataStream.blockReaderArrived ({ DataStream::regWord, DataStream::despointWord });

    // "RK" shows the settings and the point record the unit sent together:
    // both are read, or neither. A cache file whose block did not just arrive
    // whole holds an earlier block, perhaps another unit's, and half of the
    // pair beside it would show a state the unit never had. The user has been
    // told of a block that broke; one that vanished on the way, start word
    // too, is told now.
    auto& ledger = dataStream.getLedger();
    // Both are asked before either is tested, so short-circuiting cannot skip the second call.
    const auto settings = ledger.takeFresh (DataStream::regWord);
    const auto points = ledger.takeFresh (DataStream::despointWord);

    if (settings && points)
    {
        readSettingsSnapshot();
        readPointRecord();
        return;
    }

    // Each block that did not arrive fresh is reported on its own. If the settings are fresh but
    // the points are not, only the point block is reported, and the settings file is not read
    // either.
    if (! settings)
        dataStream.blockMissing (DataStream::regWord);
    if (! points)
        dataStream.blockMissing (DataStream::despointWord);
}

void ReportDispatcher::readSettingsSnapshot()
{
    if (panels == nullptr)
        return;

    // A cache file that cannot be read leaves the panels unchanged.
    const auto snapshot = CacheFiles::readSettingsSnapshot (CacheFiles::path (CacheFiles::reg));
    if (! snapshot)
        return;

    if (const auto gain = Reports::masterGainFromReg (snapshot->masterGain))
    {
        panels->setMasterSliderValue (*gain);
        fromUnit (UserControl::masterLevel);
    }

    if (const auto format = Reports::stereoFormatFromReg (snapshot->formatAndSub))
    {
        // Both are known before either box's handler sends the pair.
        fromUnit (UserControl::stereoFormat);
        fromUnit (UserControl::sub);
        panels->setComboSFValue (format->stereoFormat);
        panels->setComboSubValue (format->sub);
    }

    // The mic gain is applied with no range check.
    panels->setMlValue ((float) snapshot->micGain);
    fromUnit (UserControl::micGain);

    for (int band = 1; band <= 4; ++band)
    {
        // Bit band - 1 of the mask mutes that band: 0b0101 mutes bands 1 and 3 and unmutes 2 and
        // 4.
        panels->setBandMute (band, (snapshot->bandMutes & (1u << (band - 1))) != 0);
        fromUnit (UserControl::bandMute, band);
    }
}

void ReportDispatcher::readPointRecord()
{
    if (panels == nullptr)
        return;

    if (const auto record = CacheFiles::readDespoint (CacheFiles::path (CacheFiles::despoint)))
    {
        panels->applyPointRecord (record->n, record->x, record->y, record->X, record->Y);
        fromUnit (UserControl::curveShape);
    }
}

void ReportDispatcher::operator() (const UnitReports::LimiterBlockReady&)
{
    dataStream.blockReaderArrived ({ DataStream::lmtWord });

    // The freshness check comes before the panels check, so a missing limiter block is reported
    // even without panels.
    if (! dataStream.getLedger().takeFresh (DataStream::lmtWord))
    {
        dataStream.blockMissing (DataStream::lmtWord);
        return;
    }

    if (panels == nullptr)
        return;

    const auto words = CacheFiles::readLmtWords (CacheFiles::path (CacheFiles::lmt));
    if (! words)
        return;

    // The panel's selected band picks the words: band 2 reads word 2 for parameters 1 to 4 and
    // word 6 for parameters 5 and 6 and the bypass. A band outside 0..3 is ignored.
    const int band = panels->getLmtNum();
    if (band < 0 || band > 3)
        return;

    const auto& shown = (*words)[(size_t) band];
    const auto first = Reports::splitLmtWord (shown);
    panels->setLmtValue (1, (float) first.b0);
    panels->setLmtValue (2, (float) first.b1);
    panels->setLmtValue (3, (float) first.b2);
    panels->setLmtValue (4, (float) first.b3);

    const auto second = Reports::splitLmtWord ((*words)[(size_t) band + 4]);
    panels->setLmtValue (5, (float) second.b0);
    panels->setLmtValue (6, (float) second.b1);

    // The bypass is shown only when it differs from what the panel already shows.
    if (panels->getLmtBypass() != second.hiNonZero)
        panels->showLmtBypass (second.hiNonZero);

    for (int parameter = 0; parameter < 6; ++parameter)
        fromUnit (UserControl::compressorParameter, parameter);
    fromUnit (UserControl::compressorOnOff);
}

void ReportDispatcher::operator() (const UnitReports::SettingsRequest&)
{
    if (panels == nullptr)
        return;

    // Only what this unit reported or the user set under this selection: a
    // value still unknown (another unit's, or a default) is left out, and
    // the unit keeps its own.
    const auto known = [] (UserControl control, int index = 0) { return unitValues.isKnown ({ control, index }); };

    // The output configuration code carries both the stereo format and the sub, so it goes out
    // only when both are known.
    if (known (UserControl::stereoFormat) && known (UserControl::sub))
        command.sendFOCommand (Reports::outputConfigurationCode (panels->getMyMode()));
    if (known (UserControl::mute))
        command.sendMUCommand (panels->getMuteStatus() ? 1 : 0);
    if (known (UserControl::masterLevel))
        command.sendGACommand (panels->getMasterSliderValue());

    // Level channels 1, 3, 5 and 7 are checked as bands 1 to 4 (channel / 2 + 1).
    for (unsigned char channel : { 1, 3, 5, 7 })
        if (known (UserControl::bandLevel, bandOfLevelChannel (channel)))
            command.sendLVCommand (channel, panels->getBandLevel (channel));

    if (known (UserControl::micGain))
        command.sendMLCommand (panels->getMlValue());
    if (known (UserControl::signalLevel))
        command.sendNLCommand (panels->getNlValue());
    if (known (UserControl::inputSource))
        command.sendSECommand (panels->getAnalogComboValue());

    // The MT command goes out with 0 for channels 1 to 4 every time, whatever the record holds.
    for (unsigned char channel = 1; channel <= 4; ++channel)
        command.sendMTCommand (channel, 0);
}

void ReportDispatcher::operator() (const UnitReports::StatusAnswer&)
{
    // Wakes whatever waits on this event for the unit's status answer.
    waitAbleEvent.signal();
}

void ReportDispatcher::operator() (const UnitReports::InputLevel& r)
{
    if (panels == nullptr)
        return;

    if (const auto meter = Reports::inputMeterValue (r.level))
        panels->setInputMeter (*meter);

    // The label needs a finite level, so NaN and infinities leave it as it was; the meter is set
    // only when inputMeterValue gives a value.
    if (std::isfinite (r.level))
        panels->setInputLevelLabel (Reports::inputLevelLabel (r.level, panels->getMlValue()));
}

void ReportDispatcher::operator() (const UnitReports::InputLevelCleared&)
{
    if (panels != nullptr)
        panels->setInputMeter (0.0f);
}

void ReportDispatcher::operator() (const UnitReports::Levels& r)
{
    constexpr auto n = (std::size_t) Reports::levelsPerGroup;
    float displayFirst[n], displaySecond[n];

    // Runs before the panels check, so held levels and hold counters keep advancing even while no
    // panels are set.
    Reports::applyLevelReport (heldLevels, holdCounters, r.first.data(), r.second.data(), displayFirst, displaySecond);

    if (panels == nullptr)
        return;

    std::array<float, 8> levels, peaks;
    // In each group, entries 0..7 feed the band meters and entries 8 and 9 the master meters.
    for (std::size_t k = 0; k < 8; ++k)
    {
        levels[k] = displayFirst[k];
        peaks[k] = displaySecond[k];
    }

    panels->setBandMeters (levels, peaks);
    panels->setMasterMeters (displayFirst[8], displayFirst[9], displaySecond[8], displaySecond[9]);
}

void ReportDispatcher::operator() (const UnitReports::MasterGain& r)
{
    if (panels != nullptr && isNumber (r.gain))
    {
        panels->setMasterSliderValue (r.gain);
        fromUnit (UserControl::masterLevel);
    }
}

void ReportDispatcher::operator() (const UnitReports::InputSource& r)
{
    if (panels != nullptr)
    {
        panels->setAnalogComboValue (r.source);
        fromUnit (UserControl::inputSource);
    }
}

void ReportDispatcher::operator() (const UnitReports::Bypass& r)
{
    if (panels != nullptr)
    {
        panels->setByPassStatus_1 (r.processing);
        fromUnit (UserControl::bypass);
    }
}

void ReportDispatcher::operator() (const UnitReports::Mute& r)
{
    if (panels != nullptr)
    {
        fromUnit (UserControl::mute);
        panels->setMuteStatus (r.on);
    }
}

void ReportDispatcher::operator() (const UnitReports::ClockSource& r)
{
    if (panels != nullptr)
    {
        panels->setComboCSValue (r.id);
        fromUnit (UserControl::clockSource);
    }
}

void ReportDispatcher::operator() (const UnitReports::PhantomPower& r)
{
    if (panels != nullptr)
    {
        fromUnit (UserControl::measureMode);
        panels->setM48v (r.on);
    }
}

void ReportDispatcher::operator() (const UnitReports::Version& r)
{
    if (panels != nullptr)
        panels->setVersion (r.text);
}

void ReportDispatcher::operator() (const UnitReports::UnitName& r)
{
    if (panels != nullptr)
    {
        panels->setUnitName (r.name);
        fromUnit (UserControl::unitName);
    }
}

void ReportDispatcher::operator() (const UnitReports::BandLevel& r)
{
    if (panels == nullptr || ! isNumber (r.level))
        return;

    // Bands 1, 3 and 7 are kept, and every other value goes to channel 5: band 4 becomes channel
    // 5, which is panel band 3.
    const int channel = (r.band == 1 || r.band == 3 || r.band == 7) ? r.band : 5;
    panels->setBandLevel (channel, r.level);
    fromUnit (UserControl::bandLevel, bandOfLevelChannel (channel));
}

void ReportDispatcher::operator() (const UnitReports::SpectrumReady& r)
{
    dataStream.blockReaderArrived ({ DataStream::spectrumHeaderWord });

    // Nothing is drawn or checked unless the spectra arrived whole: the
    // files of lost ones hold earlier measurements.
    if (! dataStream.getLedger().takeFreshSpectra (dataStream.getDisplayMode()))
        return;

    if (panels != nullptr)
    {
        // The view draws every spectrum up to this one (and both results on
        // a full reload): only those that arrived whole under this
        // selection; the files of the others hold earlier measurements,
        // perhaps another unit's.
        std::vector<int> whole;
        // Only spectrum kinds 1 to 5, 11 and 12 are offered to the view, each one only if it
        // arrived whole under this selection.
        for (int k : { 1, 2, 3, 4, 5, 11, 12 })
            if (dataStream.getLedger().arrivedWholeThisSelection (BlockLedger::spectrumKind (k)))
                whole.push_back (k);

        panels->setDrawableSpectra (whole, command.getSelectedUnit().stamp);

        // A count above 12 also switches the view to show all of the spectra.
        if (r.count > 12)
            panels->setDisplayModeAll (r.count);

        panels->setDisplayMode (dataStream.getDisplayMode());
    }

    // The FFT waiter is woken even without panels, but only after the spectra arrived whole.
    waitFftEvent.signal();

    if (onSpectrumArrived)
        onSpectrumArrived();
}
