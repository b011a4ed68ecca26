/*
 * Keeps the virtual unit's settings and data blocks in step with the commands and uploads it
 * receives. apply checks a coded command against its argument form and stores the arguments under
 * the key from keyFor. updateBlocks then mirrors them into the settings snapshot, the compressor
 * bytes, the curve-point record, the amplitude data or the crossover data. The store comes first
 * because the crossover refresh reads the stored "FO" and "CP" back. applyBlock runs a small state
 * machine over upload pieces: spectra and the calibration file are kept at once, while other
 * blocks wait until commitUploads, which rebuilds the settings from the snapshot when the snapshot
 * was among them.
 */
#include "UnitState.h"

#include "Blocks.h"
#include "Crossover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace unit
{

namespace
{
    // Words of the settings snapshot "//reg".
    enum RegWord : std::size_t
    {
        // regWords is not a word but the count of them, and it sizes the constructor's start
        // table.
        regVersion = 0, regClockSource = 1, regSampleClock = 2, regMasterGain = 3, regInputSource = 4,
        regProcess = 5, regMasterMute = 6, regFilterTaps = 7, regPhantom = 8, regConfiguration = 9,
        regMicGain = 10, regSignalLevel = 11, regBandMutes = 12, regMeasureMode = 13, regWords = 14
    };

    // Argument types after the code letters of every command the unit knows.
    struct Form { const char* code; const char* types; };
    // argumentTypes and fits both search this table in order, and apply ignores any code that is
    // missing from it. The types are only a prefix: fits accepts more arguments than listed, which
    // is how the point sets carry their 8 or 128 values after "iffi".
    constexpr Form forms[] = {
        { "FO", "i" }, { "LV", "if" }, { "PN", "i" }, { "AP", "i" }, { "HI", "iiii" }, { "GA", "f" },
        { "CM", "i" }, { "ML", "f" }, { "NL", "f" }, { "OP", "i" }, { "CR", "i" }, { "MU", "i" },
        { "MT", "ii" }, { "NS", "" }, { "SE", "i" }, { "SA", "" }, { "CS", "i" }, { "SC", "i" },
        { "SR", "" }, { "SL", "" }, { "CP", "iii" }, { "MD", "i" }, { "UN", "s" }, { "MN", "i" },
        { "LM", "i" }, { "DP", "iffi" }, { "AT", "iffi" },
    };

    // The point-set commands: count, two floats, flag, then 8 or 128 values
    // of which the first 2 x count are the curve's x and y values.
    bool isPointSet (const std::vector<osc::Arg>& args)
    {
        // fits has already made sure the four "iffi" arguments are present, so this subtraction
        // cannot wrap. For example, count 4 with 8 values passes (2 × 4 ≤ 8), count 5 with 8
        // values fails, and 128 values allow up to 64 points.
        const auto values = args.size() - 4;
        if (values != 8 && values != 128)
            return false;

        for (std::size_t k = 4; k < args.size(); ++k)
            if (args[k].type != 'f')
                return false;

        const auto count = args[0].i;
        return count >= 0 && count <= 64 && (std::size_t) (2 * count) <= values;
    }

    bool isFinite (const std::vector<osc::Arg>& args)
    {
        // Only float arguments are tested; ints and strings always pass.
        return std::all_of (args.begin(), args.end(), [] (const osc::Arg& a) { return a.type != 'f' || std::isfinite (a.f); });
    }

    // Zero gives minus infinity and a negative value gives NaN, which is why settingsFromSnapshot
    // tests the result with isfinite.
    float decibels (float linear) { return 20.0f * std::log10 (linear); }

    // The clamp keeps the cast inside the int32 range (about ±2.1e9), and fits has already turned
    // away non-finite ML and NL values. The cast truncates toward zero, so -20.7 becomes -20.
    std::int32_t truncated (float f) { return (std::int32_t) std::clamp (f, -1.0e9f, 1.0e9f); }
}

UnitState::UnitState (std::string unitName) : name (std::move (unitName))
{
    std::vector<std::uint8_t> reg;
    // The order follows RegWord. The signal level word holds -20 as its two's-complement pattern.
    // Word 9 is 48 + configuration 0, the same form updateBlocks writes for "FO".
    const std::uint32_t start[regWords] = { 1, 1, 1, 0, 0, 1, 0, 4096, 0, 48, 190, (std::uint32_t) -20, 0, 0 };
    for (std::size_t i = 0; i < regWords; ++i)
        blocks::setWord (reg, i, start[i]);
    // The master gain word holds a linear float, here unity, and it replaces the integer written
    // into it above.
    blocks::setFloatWord (reg, regMasterGain, 1.0f);
    blocks[blocks::reg] = reg;

    // Each band: threshold -20 dB, ratio 4, knee 0.5, attack 220 ms,
    // release 200 ms, no make-up gain, compressor off.
    std::vector<std::uint8_t> lmt (32, 0);
    for (std::size_t band = 0; band < 4; ++band)
    {
        // Bytes 0..15 hold parameters 0..3 of each band, four bytes per band, and bytes 16..31
        // hold the band's remaining parameters. This is the layout updateBlocks writes for "LM".
        const std::uint8_t first[] = { 134, 6, 50, 30 }, second[] = { 40, 0, 1, 1 };
        std::memcpy (lmt.data() + 4 * band, first, 4);
        std::memcpy (lmt.data() + 16 + 4 * band, second, 4);
    }
    blocks[blocks::lmt] = lmt;

    // The curve editor's start state: two points on the flat line.
    std::vector<std::uint8_t> despoint;
    // The record has the same layout as the one updateBlocks builds for "DP": a count word, two
    // floats, then 2 × count values, here count 4 with eight values.
    blocks::appendWord (despoint, 4);
    for (float v : { 13.0f, 688.0f, 1.0f, 300.0f, 500.0f, 24000.0f, 112.0f, 112.0f, 112.0f, 112.0f })
        blocks::appendFloat (despoint, v);
    blocks[blocks::despoint] = despoint;

    // The default target has no points, so the amplitude data is that of a flat target. With no
    // measured points, the power spectra are those of a typical room.
    blocks[blocks::amplitude] = blocks::fromFloats (synth::amplitudeData (target));
    blocks[blocks::psdL] = blocks::fromFloats (synth::powerSpectrum (0, {}));
    blocks[blocks::psdR] = blocks::fromFloats (synth::powerSpectrum (1, {}));
    // This runs last. It reads the settings, which are still empty, so it falls back to the start
    // marker positions and configuration 0.
    refreshCrossoverData();
}

std::string UnitState::keyFor (const std::string& code, const std::vector<osc::Arg>& args)
{
    // Only these codes are split by their first argument. So "MT" 3 1 is kept under "MT/3" and
    // does not overwrite "MT/5", while every other code keeps just its last command.
    const bool indexed = code == "LV" || code == "MT" || code == "HI";

    if (indexed && ! args.empty() && args[0].type == 'i')
        return code + "/" + std::to_string (args[0].i);

    return code;
}

const char* UnitState::argumentTypes (const std::string& code)
{
    for (const auto& form : forms)
        if (code == form.code)
            return form.types;
    return nullptr;
}

std::vector<std::pair<std::string, std::vector<osc::Arg>>> UnitState::heldSettings() const
{
    using osc::Arg;
    const auto& reg = blocks.at (blocks::reg);
    // The words are read as signed, so the signal level's stored -20 comes back as -20. The "GA"
    // start value of 0 matches the unity gain word, since 20 log10 1 = 0.
    const auto w = [&reg] (std::size_t i) { return (std::int32_t) blocks::word (reg, i); };

    // The start values: those of the settings snapshot and of the reports
    // the unit sends before it is told otherwise.
    std::map<std::string, std::vector<Arg>> held {
        { "CS", { Arg::int32 (w (regClockSource)) } },
        { "SC", { Arg::int32 (w (regSampleClock)) } },
        { "GA", { Arg::float32 (0.0f) } },
        { "SE", { Arg::int32 (w (regInputSource)) } },
        { "OP", { Arg::int32 (w (regProcess)) } },
        { "MU", { Arg::int32 (w (regMasterMute)) } },
        { "AP", { Arg::int32 (w (regFilterTaps)) } },
        { "FO", { Arg::int32 (0) } },
        { "ML", { Arg::float32 ((float) w (regMicGain)) } },
        { "NL", { Arg::float32 (-20.0f) } },
        { "CR", { Arg::int32 (w (regMeasureMode)) } },
        { "MT/5", { Arg::int32 (5), Arg::int32 (w (regPhantom)) } },
        { "CP", { Arg::int32 (crossover::startPositions[0]), Arg::int32 (crossover::startPositions[1]),
                  Arg::int32 (crossover::startPositions[2]) } },
    };

    // Each of channels 1..4 takes one bit of the band-mute word. With mutes 0b0101, MT/1 and MT/3
    // report 1, and MT/2 and MT/4 report 0.
    for (std::int32_t channel = 1; channel <= 4; ++channel)
        held["MT/" + std::to_string (channel)] = { Arg::int32 (channel), Arg::int32 ((w (regBandMutes) >> (channel - 1)) & 1) };
    for (std::int32_t band : { 1, 3, 5, 7 })
        held["LV/" + std::to_string (band)] = { Arg::int32 (band), Arg::float32 (0.0f) };

    // Stored commands override the start values. std::map keeps the keys sorted, and the result is
    // returned in that order.
    for (const auto& [key, args] : settings)
        held[key] = args;

    return { held.begin(), held.end() };
}

bool UnitState::fits (const std::string& code, const std::vector<osc::Arg>& args)
{
    for (const auto& form : forms)
    {
        if (code != form.code)
            continue;

        // Fewer arguments than the form names are refused; more are allowed.
        const auto n = std::strlen (form.types);
        if (args.size() < n)
            return false;

        for (std::size_t k = 0; k < n; ++k)
            if (args[k].type != form.types[k])
                return false;

        // The point sets are checked only by isPointSet, so non-finite curve values get through
        // here. updateBlocks filters them for "AT".
        if (code == "DP" || code == "AT")
            return isPointSet (args);

        if (code == "LM")
        {
            // The int packs the band in bits 16 and up (0..3), the parameter in bits 8..15 (0..6)
            // and the position in the low byte. For example, 0x00020305 is band 2, parameter 3,
            // position 5.
            const auto v = args[0].i;
            return v >= 0 && (v >> 16) <= 3 && ((v >> 8) & 0xff) <= 6;
        }

        return isFinite (args);
    }

    return false;
}

std::string UnitState::apply (const osc::Message& command)
{
    const auto code = command.code();
    if (code.empty())
        return {};

    // The first two arguments are the code letters. Everything that is checked and stored is what
    // follows them, so index 0 is the first real argument.
    std::vector<osc::Arg> args (command.args.begin() + 2, command.args.end());
    if (! fits (code, args))
        return {};

    auto key = keyFor (code, args);

    if (code == "UN")
        name = args[0].s;

    // Stored first: the blocks derived from it ("FO", "CP") read it back.
    const auto& stored = settings[key] = std::move (args);
    // stored refers into the map, whose elements never move, so it stays valid while updateBlocks
    // reads it and refreshes the crossover data from the stored value.
    updateBlocks (code, stored);
    return key;
}

void UnitState::updateBlocks (const std::string& code, const std::vector<osc::Arg>& args)
{
    auto& reg = blocks[blocks::reg];
    const auto setReg = [&reg] (std::size_t w, std::int32_t v) { blocks::setWord (reg, w, (std::uint32_t) v); };

    // Codes without a branch here are only kept in the settings. GA arrives in dB and is stored
    // linear: -6 dB gives 10^-0.3 ≈ 0.501. FO keeps only its low four bits in word 9, so FO 5 and
    // FO 21 both write 53.
    if (code == "CS")      setReg (regClockSource, args[0].i);
    else if (code == "SC") setReg (regSampleClock, args[0].i);
    else if (code == "GA") blocks::setFloatWord (reg, regMasterGain, std::pow (10.0f, args[0].f / 20.0f));
    else if (code == "SE") setReg (regInputSource, args[0].i);
    else if (code == "OP") setReg (regProcess, args[0].i);
    else if (code == "MU") setReg (regMasterMute, args[0].i);
    else if (code == "AP") setReg (regFilterTaps, args[0].i);
    else if (code == "FO") { setReg (regConfiguration, 48 + (args[0].i & 15)); refreshCrossoverData(); }
    else if (code == "ML") setReg (regMicGain, truncated (args[0].f));
    else if (code == "NL") setReg (regSignalLevel, truncated (args[0].f));
    else if (code == "CR") setReg (regMeasureMode, args[0].i);
    else if (code == "CP") refreshCrossoverData();
    else if (code == "MT")
    {
        // Channel 5 sets the phantom word. Channels 1..4 each own bit channel - 1 of the mute
        // word: MT 3 1 sets bit 2 (value 4) and MT 3 0 clears it. Any other channel is only
        // stored.
        const auto channel = args[0].i;
        if (channel == 5)
            setReg (regPhantom, args[1].i);
        else if (channel >= 1 && channel <= 4)
        {
            auto mutes = blocks::word (reg, regBandMutes);
            const auto bit = 1u << (channel - 1);
            mutes = args[1].i != 0 ? (mutes | bit) : (mutes & ~bit);
            blocks::setWord (reg, regBandMutes, mutes);
        }
    }
    else if (code == "LM")
    {
        auto& lmt = blocks[blocks::lmt];
        // An upload can have replaced this block with one of any length. Growing it to 32 bytes
        // keeps the highest index written, 16 + 4 × 3 + 3 = 31, in range.
        lmt.resize (std::max<std::size_t> (lmt.size(), 32), 0);
        const auto band = (std::size_t) (args[0].i >> 16);
        const auto parameter = (std::size_t) ((args[0].i >> 8) & 0xff);
        const auto position = (std::uint8_t) (args[0].i & 0xff);

        // Parameters 0..3 go into the band's first-half group. Parameters 4 and 5 go into bytes 0
        // and 1 of its second-half group, and parameter 6 sets bytes 2 and 3 together. For
        // example, band 2, parameter 5 writes byte 16 + 8 + 1 = 25.
        if (parameter < 4)
            lmt[4 * band + parameter] = position;
        else if (parameter < 6)
            lmt[16 + 4 * band + parameter - 4] = position;
        else
            lmt[16 + 4 * band + 2] = lmt[16 + 4 * band + 3] = position;
    }
    else if (code == "DP")
    {
        // isPointSet made sure that at least 2 × n values follow the four leading arguments, so
        // every index read below exists. The flag argument is not recorded.
        const auto n = (std::size_t) args[0].i;
        std::vector<std::uint8_t> record;
        blocks::appendWord (record, (std::uint32_t) n);
        blocks::appendFloat (record, args[1].f);
        blocks::appendFloat (record, args[2].f);
        for (std::size_t k = 0; k < 2 * n; ++k)
            blocks::appendFloat (record, args[4 + k].f);
        blocks[blocks::despoint] = record;
    }
    else if (code == "AT")
    {
        // The x values start at index 4 and the gains at 4 + n.
        const auto n = (std::size_t) args[0].i;
        synth::TargetCurve t;
        t.fromHz = args[1].f;
        t.toHz = args[2].f;

        std::vector<std::pair<float, float>> points;
        // A pair is dropped when either of its values is not finite, because fits does not check
        // the point-set floats.
        for (std::size_t k = 0; k < n; ++k)
            if (std::isfinite (args[4 + k].f) && std::isfinite (args[4 + n + k].f))
                points.emplace_back (args[4 + k].f, args[4 + n + k].f);
        // The sort is stable, so points with equal x keep their order, and gainAt relies on
        // ascending hz. With n = 0 the curve stays empty, which means a flat target.
        std::stable_sort (points.begin(), points.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        for (auto& p : points)
        {
            t.hz.push_back (p.first);
            t.db.push_back (p.second);
        }

        target = t;
        blocks[blocks::amplitude] = blocks::fromFloats (synth::amplitudeData (target));
    }
}

void UnitState::refreshCrossoverData()
{
    // The corners are the frequencies shown for the current markers, and they are paired with the
    // configuration code from "FO".
    const auto hz = crossoverFrequencies();
    const float corners[3] = { (float) hz[0], (float) hz[1], (float) hz[2] };
    blocks[blocks::cross] = blocks::fromFloats (synth::crossoverData (corners, outputConfigurationCode()));
}

std::array<int, 3> UnitState::markerPositions() const
{
    std::array<int, 3> positions {};
    for (std::size_t k = 0; k < positions.size(); ++k)
        positions[k] = intSetting ("CP", k, crossover::startPositions[k]);
    return positions;
}

std::array<int, 3> UnitState::crossoverFrequencies() const
{
    std::array<int, 3> hz {};
    const auto positions = markerPositions();
    for (std::size_t k = 0; k < hz.size(); ++k)
        hz[k] = crossover::shownFrequency (positions[k]);
    return hz;
}

int UnitState::outputConfigurationCode() const
{
    // This is the stored value as sent, not the four-bit value written into the snapshot's
    // configuration word.
    return intSetting ("FO", 0, 0);
}

void UnitState::settingsFromSnapshot()
{
    const auto& reg = blocks[blocks::reg];
    const auto w = [&reg] (std::size_t i) { return (std::int32_t) blocks::word (reg, i); };
    using osc::Arg;

    // These calls replace any earlier command under these keys. Keys the snapshot does not carry,
    // such as LV, CP and LM, keep their last command.
    set ("CS", { Arg::int32 (w (regClockSource)) });
    set ("SC", { Arg::int32 (w (regSampleClock)) });
    set ("SE", { Arg::int32 (w (regInputSource)) });
    set ("OP", { Arg::int32 (w (regProcess)) });
    set ("MU", { Arg::int32 (w (regMasterMute)) });
    set ("AP", { Arg::int32 (w (regFilterTaps)) });
    set ("CR", { Arg::int32 (w (regMeasureMode)) });
    set ("MT/5", { Arg::int32 (5), Arg::int32 (w (regPhantom)) });
    set ("ML", { Arg::float32 ((float) w (regMicGain)) });
    set ("NL", { Arg::float32 ((float) w (regSignalLevel)) });

    // The gain word is linear, so 0.5 gives about -6.02 dB. A zero word gives minus infinity and a
    // negative one NaN; in both cases the previous "GA" is kept.
    const auto gain = decibels (blocks::floatWord (reg, regMasterGain));
    if (std::isfinite (gain))
        set ("GA", { Arg::float32 (gain) });

    const auto configuration = w (regConfiguration);
    // Only the range that updateBlocks writes, 48 + 0..15, is turned back into an "FO" value.
    if (configuration >= 48 && configuration <= 63)
        set ("FO", { Arg::int32 (configuration - 48) });

    for (std::int32_t channel = 1; channel <= 4; ++channel)
        set ("MT/" + std::to_string (channel),
             { Arg::int32 (channel), Arg::int32 ((w (regBandMutes) >> (channel - 1)) & 1) });
}

std::string UnitState::applyBlock (const std::vector<std::uint8_t>& blob)
{
    std::string note;

    // A four-byte blob is always taken as a control word and is never appended to the upload.
    if (blob.size() == 4)
    {
        const auto word = blocks::wordAt (blob.data());

        if (blocks::isClosingWord (word))
        {
            // The bytes are read four at a time as floats, and any leftover bytes are ignored.
            // Spectra and the calibration file take effect at once, while other blocks wait in
            // staged.
            if (uploading == Upload::spectrum)
            {
                std::vector<float> values (upload.size() / 4);
                for (std::size_t i = 0; i < values.size(); ++i)
                    values[i] = blocks::floatWord (upload, i);
                note = "spectrum " + std::to_string (uploadSpectrum) + " of " + std::to_string (values.size()) + " values kept";
                spectra[uploadSpectrum] = std::move (values);
            }
            else if (uploading == Upload::block && uploadWord == blocks::calibration)
            {
                note = "calibration file of " + std::to_string (upload.size()) + " bytes kept";
                calibration = std::move (upload);
            }
            else if (uploading == Upload::block)
            {
                note = "block " + std::to_string (uploadWord) + " of " + std::to_string (upload.size()) + " bytes waits for SA";
                // A second upload of the same block before "SA" replaces the first.
                staged[uploadWord] = std::move (upload);
            }

            // A closing word ends the upload whatever its kind, including when no upload was under
            // way.
            uploading = Upload::none;
            upload.clear();
            return note;
        }

        // A start word discards any upload already in progress.
        if (blocks::isStartWord (word))
        {
            uploading = Upload::block;
            uploadWord = word;
            upload.clear();
        }

        return note;
    }

    // The spectrum number sits in the header's second word. A number outside 1..12 leaves no
    // upload running, so the pieces that follow are dropped.
    if (blob.size() == 12 && blocks::wordAt (blob.data()) == blocks::spectrumHeader)
    {
        const auto number = (std::int32_t) blocks::wordAt (blob.data() + 4);
        uploading = number >= 1 && number <= 12 ? Upload::spectrum : Upload::none;
        uploadSpectrum = number;
        upload.clear();
        return note;
    }

    if (uploading == Upload::none)
        return note;

    // The whole upload is dropped, not just the piece that crosses the limit. Later pieces are
    // ignored until a new start arrives.
    if (upload.size() + blob.size() > blocks::maxBlockBytes)
    {
        uploading = Upload::none;
        upload.clear();
        return "upload past " + std::to_string (blocks::maxBlockBytes) + " bytes dropped";
    }

    upload.insert (upload.end(), blob.begin(), blob.end());
    return note;
}

bool UnitState::commitUploads()
{
    if (staged.empty())
        return false;

    // This is checked before staged is cleared.
    const bool snapshot = staged.count (blocks::reg) != 0;

    for (auto& [word, data] : staged)
        blocks[word] = std::move (data);
    staged.clear();

    // This must come after the blocks are moved in, because settingsFromSnapshot reads the new
    // snapshot from blocks.
    if (snapshot)
        settingsFromSnapshot();

    return true;
}

const std::vector<osc::Arg>* UnitState::find (const std::string& key) const
{
    const auto it = settings.find (key);
    return it == settings.end() ? nullptr : &it->second;
}

std::int32_t UnitState::intSetting (const std::string& key, std::size_t index, std::int32_t fallback) const
{
    const auto* args = find (key);
    // A type mismatch also falls back: intSetting on a float argument, such as the level in
    // "LV/3", returns fallback.
    if (args == nullptr || index >= args->size() || (*args)[index].type != 'i')
        return fallback;

    return (*args)[index].i;
}

float UnitState::floatSetting (const std::string& key, std::size_t index, float fallback) const
{
    const auto* args = find (key);
    if (args == nullptr || index >= args->size() || (*args)[index].type != 'f')
        return fallback;

    return (*args)[index].f;
}

std::vector<std::vector<float>> UnitState::measuredPointsDb() const
{
    std::vector<std::vector<float>> out;
    // Spectra are visited in ascending number order, and the results 11 and 12 are skipped. An
    // unmeasured point is simply absent, so an index in out is not the point number.
    for (const auto& [number, values] : spectra)
    {
        if (number < 1 || number > 5)
            continue;

        std::vector<float> db;
        for (std::size_t i = 0; i < values.size() / 2 && i < (std::size_t) synth::spectrumPoints; ++i)
        {
            // Point spectra sit around -90 dB linear, so adding 90 centres them near 0: a value of
            // 10^-4.5 (about 3.16e-5) gives 0 dB. A zero value gives minus infinity, which is
            // taken as -60.
            const auto level = 20.0f * std::log10 (std::abs (values[i])) + 90.0f;
            db.push_back (std::isfinite (level) ? std::clamp (level, -60.0f, 40.0f) : -60.0f);
        }
        // A short spectrum is padded to 700 values with its last level, or with 0 dB when it had
        // none.
        db.resize ((std::size_t) synth::spectrumPoints, db.empty() ? 0.0f : db.back());
        out.push_back (std::move (db));
    }
    return out;
}

} // namespace unit
