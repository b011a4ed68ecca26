/*
 * Reads and writes the small binary cache files in the user's music folder, all as little-endian
 * 32-bit words. A file that cannot be opened gives nullopt. Most readers are lenient with short
 * files, and missing words come back as zero. Whole-file writes go through replaceFile, which
 * writes a hidden file beside the target and replaces the target only after the whole content has
 * been written and closed. StreamFile does the same for data that arrives in pieces, keeping a
 * hidden ".part" file until close; patchBytes is the only writer that changes a file in place.
 */
#include "model/CacheFiles.h"
#include "model/PlatformFiles.h"

#include <algorithm>
#include <cstring>

#if ! defined (_WIN32)
 #include <fcntl.h>
 #include <sys/stat.h>
#endif

namespace CacheFiles
{

juce::File getCacheDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

bool ensureCacheDirectory()
{
    const auto dir = getCacheDirectory();
    // True when the directory already existed or has just been created.
    return dir.isDirectory() || dir.createDirectory().wasOk();
}

juce::String path (const char* name)
{
    // name is appended as it stands, so it must carry its own leading separator.
    return getCacheDirectory().getFullPathName() + name;
}

juce::String spectrumPath (int number)
{
    return getCacheDirectory().getFullPathName() + "//reveivefft" + juce::String (number) + ".bin";
}

FileHandle openFile (const juce::String& fullPath, const char* mode)
{
    return FileHandle (PlatformFiles::open (fullPath, mode));
}

std::uint32_t wordFromBytes (const std::uint8_t* b) noexcept
{
    // Little-endian: the bytes 01 02 03 04 give 0x04030201.
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}

void wordToBytes (std::uint32_t w, std::uint8_t* b) noexcept
{
    b[0] = (std::uint8_t) w;
    b[1] = (std::uint8_t) (w >> 8);
    b[2] = (std::uint8_t) (w >> 16);
    b[3] = (std::uint8_t) (w >> 24);
}

float wordAsFloat (std::uint32_t w) noexcept
{
    float f;
    std::memcpy (&f, &w, sizeof (f));
    return f;
}

std::uint32_t floatAsWord (float f) noexcept
{
    std::uint32_t w;
    std::memcpy (&w, &f, sizeof (w));
    return w;
}

namespace
{
    // Reads up to `count` words from an open file; missing words are 0.
    std::vector<std::uint32_t> readWordsFrom (std::FILE* f, std::size_t count)
    {
        // The buffer starts zeroed and everything past what fread got is zeroed again. For
        // example, a 6-byte file with count 2 gives its first word whole and a second word of 2
        // bytes followed by zeros.
        std::vector<std::uint8_t> bytes (count * 4, 0);
        const auto got = std::fread (bytes.data(), 1, bytes.size(), f);
        std::fill (bytes.begin() + (std::ptrdiff_t) got, bytes.end(), 0);

        std::vector<std::uint32_t> words (count);
        for (std::size_t k = 0; k < count; ++k)
            words[k] = wordFromBytes (bytes.data() + 4 * k);
        return words;
    }

    void appendWord (std::vector<std::uint8_t>& out, std::uint32_t w)
    {
        std::uint8_t b[4];
        wordToBytes (w, b);
        out.insert (out.end(), b, b + 4);
    }
}

std::optional<std::vector<std::uint32_t>> readWords (const juce::String& fullPath, int count)
{
    const auto f = openFile (fullPath, "rb");
    if (f == nullptr)
        return std::nullopt;

    // A negative count reads nothing and gives an empty vector.
    return readWordsFrom (f.get(), (std::size_t) juce::jmax (0, count));
}

std::optional<SettingsSnapshot> readSettingsSnapshot (const juce::String& fullPath)
{
    const auto words = readWords (fullPath, regWords);
    if (! words)
        return std::nullopt;

    const auto& w = *words;
    // Picks words 3, 9, 10 and 12; a short file gives zero for any it lacks.
    return SettingsSnapshot { w[3], (std::int32_t) w[9], (std::int32_t) w[10], w[12] };
}

std::optional<std::array<std::uint32_t, (std::size_t) lmtWords>> readLmtWords (const juce::String& fullPath)
{
    const auto words = readWords (fullPath, lmtWords);
    if (! words)
        return std::nullopt;

    std::array<std::uint32_t, (std::size_t) lmtWords> out {};
    std::copy (words->begin(), words->end(), out.begin());
    return out;
}

std::optional<std::vector<std::uint32_t>> readAllWords (const juce::String& fullPath)
{
    const auto f = openFile (fullPath, "rb");
    if (f == nullptr)
        return std::nullopt;

    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[8192];
    for (;;)
    {
        const auto got = std::fread (chunk, 1, sizeof (chunk), f.get());
        bytes.insert (bytes.end(), chunk, chunk + got);
        // A short read ends the loop, whether it came from end of file or an error.
        if (got < sizeof (chunk))
            break;
    }

    // Trailing bytes that do not fill a whole word are dropped.
    std::vector<std::uint32_t> words (bytes.size() / 4);
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = wordFromBytes (bytes.data() + 4 * k);
    return words;
}

namespace
{
    // A hidden file beside the target, for writing it whole before it replaces the target.
    juce::String hiddenPathBeside (const juce::String& fullPath, const char* suffix)
    {
        const juce::File target (fullPath);
        // For example, "a/b.bin" with suffix ".new" gives "a/.b.bin.new".
        return target.getParentDirectory().getFullPathName() + "/." + target.getFileName() + suffix;
    }
}

namespace
{
    // True when the file holds exactly these bytes.
    bool holdsExactly (const juce::String& fullPath, const void* data, std::size_t size)
    {
        const auto f = openFile (fullPath, "rb");
        if (f == nullptr)
            return false;

        const auto* const expected = static_cast<const std::uint8_t*> (data);
        std::uint8_t chunk[8192];
        std::size_t compared = 0;

        for (;;)
        {
            const auto got = std::fread (chunk, 1, sizeof (chunk), f.get());
            // The file equals the data only when it ended at exactly size bytes with no read
            // error.
            if (got == 0)
                return compared == size && std::ferror (f.get()) == 0;
            // The first test catches a file longer than the data; compared never exceeds size, so
            // the subtraction cannot wrap.
            if (got > size - compared || std::memcmp (chunk, expected + compared, got) != 0)
                return false;
            compared += got;
        }
    }

    // Sets the file's modification time to now, as a rewrite would.
    void touch (const juce::String& fullPath)
    {
       #if defined (_WIN32)
        juce::File (fullPath).setLastModificationTime (juce::Time::getCurrentTime());
       #else
        // Null times set both the access and modification times to now.
        utimensat (AT_FDCWD, fullPath.toRawUTF8(), nullptr, 0);
       #endif
    }
}

WriteResult replaceFile (const juce::String& fullPath, const void* data, std::size_t size)
{
    const auto replacement = hiddenPathBeside (fullPath, ".new");

    // The hidden file is created before the comparison, so notCreated is returned when it cannot
    // be made, even if the content already matches.
    auto f = openFile (replacement, "wb");
    if (f == nullptr)
        return WriteResult::notCreated;

    // A file that already holds these bytes is kept: replacing it would
    // change nothing but cost a rename, which on some file systems also
    // starts writing the new file to disk at once.
    if (holdsExactly (fullPath, data, size))
    {
        f.reset();
        PlatformFiles::remove (replacement);
        touch (fullPath);
        return WriteResult::replaced;
    }

    // fwrite is skipped for size 0, so empty content still gives an empty file.
    const bool allWritten = size == 0 || std::fwrite (data, 1, size, f.get()) == size;
    // fclose is checked as well, because buffered data may only fail to write when the file is
    // closed.
    const bool closed = std::fclose (f.release()) == 0;

    if (allWritten && closed && PlatformFiles::replace (replacement, fullPath))
        return WriteResult::replaced;

    // On any failure the hidden file is removed.
    PlatformFiles::remove (replacement);
    return WriteResult::incomplete;
}

bool writeBytes (const juce::String& fullPath, const void* data, std::size_t size)
{
    return replaceFile (fullPath, data, size) == WriteResult::replaced;
}

bool writeWords (const juce::String& fullPath, const std::uint32_t* words, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve (count * 4);
    for (std::size_t k = 0; k < count; ++k)
        appendWord (bytes, words[k]);
    return writeBytes (fullPath, bytes.data(), bytes.size());
}

int lmtOffset (int band, LmtField field) noexcept
{
    const auto f = (int) field;
    // Fields 0 to 3 take four per band from offset 0, and later fields four per band from offset
    // 16. Band 2, field 1 gives 9; band 1, field 5 gives 21.
    return f < 4 ? 4 * band + f : 16 + 4 * band + (f - 4);
}

std::optional<LmtBytes> readLmtBytes (const juce::String& fullPath)
{
    const auto f = openFile (fullPath, "rb");
    if (f == nullptr)
        return std::nullopt;

    LmtBytes bytes {};
    // The read count is not checked, so a short file leaves the remaining bytes zero.
    std::fread (bytes.data(), 1, bytes.size(), f.get());
    return bytes;
}

bool patchBytes (const juce::String& fullPath, long offset, const std::uint8_t* bytes, std::size_t count)
{
    auto f = openFile (fullPath, "rb+");
    if (f == nullptr)
        return false;

    // Mode "rb+" requires the file to exist already; it is neither created nor truncated.
    const bool ok = std::fseek (f.get(), offset, SEEK_SET) == 0
                     && std::fwrite (bytes, 1, count, f.get()) == count;
    // The file is closed even when the seek or write failed, and success needs both.
    return std::fclose (f.release()) == 0 && ok;
}

std::vector<std::uint8_t> encodeDespoint (const DespointRecord& r)
{
    std::vector<std::uint8_t> out;
    // A negative n writes no points but is still stored as it is. An X or Y shorter than n is
    // padded with 0.
    const auto n = (std::size_t) juce::jmax (0, r.n);
    out.reserve (12 + 8 * n);
    appendWord (out, (std::uint32_t) r.n);
    appendWord (out, floatAsWord (r.x));
    appendWord (out, floatAsWord (r.y));
    for (std::size_t i = 0; i < n; ++i)
        appendWord (out, floatAsWord (i < r.X.size() ? r.X[i] : 0.0f));
    for (std::size_t i = 0; i < n; ++i)
        appendWord (out, floatAsWord (i < r.Y.size() ? r.Y[i] : 0.0f));
    return out;
}

std::optional<DespointRecord> readDespoint (const juce::String& fullPath)
{
    const auto f = openFile (fullPath, "rb");
    if (f == nullptr)
        return std::nullopt;

    const auto head = readWordsFrom (f.get(), 3);
    DespointRecord r;
    r.n = (std::int32_t) head[0];
    // n is checked against 0 to maxDespoints before it sizes any read, and missing values read as
    // 0.
    if (r.n < 0 || r.n > maxDespoints)
        return std::nullopt;

    r.x = wordAsFloat (head[1]);
    r.y = wordAsFloat (head[2]);

    // The file holds all X values first, then all Y values.
    const auto values = readWordsFrom (f.get(), 2 * (std::size_t) r.n);
    for (std::size_t i = 0; i < (std::size_t) r.n; ++i)
    {
        r.X.push_back (wordAsFloat (values[i]));
        r.Y.push_back (wordAsFloat (values[(std::size_t) r.n + i]));
    }
    return r;
}

std::vector<std::uint8_t> encodeSpectrum (const Spectrum& s)
{
    std::vector<std::uint8_t> out;
    out.reserve (8 + 4 * s.values.size());
    appendWord (out, (std::uint32_t) s.k);
    appendWord (out, (std::uint32_t) s.n);
    for (auto v : s.values)
        appendWord (out, floatAsWord (v));
    return out;
}

bool writeSpectrum (const juce::String& fullPath, const Spectrum& s)
{
    const auto bytes = encodeSpectrum (s);
    return writeBytes (fullPath, bytes.data(), bytes.size());
}

std::optional<Spectrum> readSpectrum (const juce::String& fullPath, int numValues)
{
    const auto f = openFile (fullPath, "rb");
    if (f == nullptr || numValues < 0)
        return std::nullopt;

    // Unlike the word readers, this one gives nullopt when the file is shorter than the 8-byte
    // header plus numValues floats.
    std::vector<std::uint8_t> bytes (8 + 4 * (std::size_t) numValues);
    if (std::fread (bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return std::nullopt;

    Spectrum s;
    s.k = (std::int32_t) wordFromBytes (bytes.data());
    s.n = (std::int32_t) wordFromBytes (bytes.data() + 4);
    s.values.resize ((std::size_t) numValues);
    for (std::size_t i = 0; i < s.values.size(); ++i)
        s.values[i] = wordAsFloat (wordFromBytes (bytes.data() + 8 + 4 * i));
    return s;
}

StreamFile::~StreamFile()
{
    discard();
}

juce::String StreamFile::partPathFor (const juce::String& fullPath)
{
    return hiddenPathBeside (fullPath, ".part");
}

bool StreamFile::open (const juce::String& fullPath)
{
    // Opening again drops any unfinished part file first.
    discard();
    target = fullPath;
    part = partPathFor (fullPath);
    file = openFile (part, "wb");
    written = 0;
    failed = false;
    return file != nullptr;
}

bool StreamFile::append (const void* data, std::size_t size)
{
    if (file == nullptr)
        return false;

    // Going over maxStreamFileBytes discards the whole part file. Later appends then return false
    // because no file is open.
    if (written + (std::int64_t) size > maxStreamFileBytes)
    {
        discard();
        return false;
    }

    // A failed write stays recorded, and close then refuses to replace the target.
    written += (std::int64_t) size;
    if (std::fwrite (data, 1, size, file.get()) != size)
        failed = true;
    return ! failed;
}

bool StreamFile::close()
{
    // Closing with nothing open succeeds, including after discard.
    if (file == nullptr)
        return true;

    const bool closed = std::fclose (file.release()) == 0;
    // The target is replaced only when the close, every write and the replace all succeed;
    // otherwise the part file is removed.
    const bool ok = closed && ! failed && PlatformFiles::replace (part, target);
    if (! ok)
        PlatformFiles::remove (part);

    written = 0;
    failed = false;
    return ok;
}

void StreamFile::discard()
{
    if (file == nullptr)
        return;

    // The handle is closed without any check, since the discarded content is not kept.
    file.reset();
    PlatformFiles::remove (part);
    written = 0;
    failed = false;
}

}
