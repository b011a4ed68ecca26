/*
 * Runs the veld72-unit program as a child process and drives it over loopback UDP the way the
 * application does. The tests check its discovery replies, its OSC reports to port 9002, the data
 * blocks it streams, its log and its fault-injection options. UnitProcess spawns and reaps the
 * program and reads its combined stdout and stderr log. Requester and Peer are raw sockets for
 * discovery and for checking sender addresses. The VirtualUnit fixture pairs a Command sender with
 * a UdpCapture on the report port. readStream folds the received datagrams into blocks and
 * reports, so most tests compare short lists of texts, and each test starts a unit of its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/Command.h"
#include "support/OscDecode.h"
#include "support/UdpCapture.h"

#include "OscCodec.h"   // the virtual unit's own

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;

namespace
{
    // The veld72-unit program, started with options and stopped by SIGTERM.
    class UnitProcess
    {
    public:
        explicit UnitProcess (std::vector<std::string> options)
        {
            // mkstemp replaces the XXXXXX in place, so logTemplate then holds the name of the file
            // it created.
            char logTemplate[] = "/tmp/veld72-unit-log-XXXXXX";
            const int logFd = mkstemp (logTemplate);
            logPath = logTemplate;

            // Level reports only where a test asks for them: they never stop.
            std::vector<std::string> argv { VELD72_BINARY_DIR "/tools/unit/veld72-unit", "--verbose" };
            // The search finds a --level-rate the test supplied and keeps it; only when there is
            // none is 0 appended.
            if (std::find (options.begin(), options.end(), "--level-rate") == options.end())
                options.insert (options.end(), { "--level-rate", "0" });
            argv.insert (argv.end(), options.begin(), options.end());
            // posix_spawn takes a null-terminated array of char*. These pointers point into argv's
            // strings, so argv must stay alive until the spawn has happened.
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back (a.data());
            args.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // stdout and stderr both go to the one log file, so log() sees every line the program
            // writes, in the order it was written.
            posix_spawn_file_actions_adddup2 (&actions, logFd, 1);
            posix_spawn_file_actions_adddup2 (&actions, logFd, 2);
            // If the spawn fails, pid stays -1. running() then reports false, which skips the wait
            // loop below and the kill in the destructor.
            if (posix_spawn (&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);
            // The child has its own copies of the descriptor, so closing ours leaves the log file
            // open for it.
            close (logFd);

            // Checks every 10 ms for at most 200 rounds, which is 2 s, and stops early when
            // "ready" appears or the program exits. A program that exits at once, as it does on
            // bad options, is reaped here and its status kept for exitCode().
            for (int i = 0; i < 200 && pid > 0 && log().find ("ready") == std::string::npos && running(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        ~UnitProcess()
        {
            // pid stays positive only until the child is reaped, so a unit that has already exited
            // is not killed again. waitpid reaps the killed child so that no zombie remains.
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            ::unlink (logPath.c_str());
        }

        // Only reads the log, so it stays true even after the program has gone on to exit.
        bool isReady() const { return log().find ("ready") != std::string::npos; }

        bool running()
        {
            if (pid <= 0)
                return false;
            int status = 0;
            // With WNOHANG the call returns at once. A result equal to pid means the child has
            // ended and is now reaped: its status is stored, pid is cleared, and later calls
            // return false without asking the system again.
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exitStatus = status;
                pid = -1;
                return false;
            }
            return true;
        }

        // Sends the signal and waits up to five seconds (under ThreadSanitizer
        // on a loaded machine it once took over two); returns the exit code,
        // or -1 if it did not exit by itself.
        int stop (int signal)
        {
            ::kill (pid, signal);
            // 500 rounds of 10 ms make the five seconds. WIFEXITED is false for a child ended by a
            // signal, and that case yields -1.
            for (int i = 0; i < 500; ++i)
            {
                if (! running())
                    return WIFEXITED (exitStatus) ? WEXITSTATUS (exitStatus) : -1;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return -1;
        }

        // Waits up to two seconds for it to exit by itself.
        int exitCode()
        {
            // At most 200 rounds of 10 ms. The second running() call below catches an exit that
            // happened during the last sleep.
            for (int i = 0; i < 200 && running(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            return running() ? -1 : (WIFEXITED (exitStatus) ? WEXITSTATUS (exitStatus) : -1);
        }

        std::string log() const
        {
            // Reads the whole file again on every call, so it returns everything written so far.
            std::ifstream in (logPath);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }

    private:
        // -1 once the child has been reaped or when spawning failed.
        pid_t pid = -1;
        // Raw waitpid status; it means something only after running() has seen the child exit.
        int exitStatus = 0;
        std::string logPath;
    };

    // A UDP socket on 127.0.0.1 that sends from its own port and receives the answer.
    class Requester
    {
    public:
        Requester()
        {
            // Bound to loopback with port 0, so the system picks a free port that stays fixed and
            // replies sent to it come back here.
            fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
        }
        ~Requester() { ::close (fd); }

        void send (int port, const std::string& bytes)
        {
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons ((std::uint16_t) port);
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::sendto (fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to));
        }

        std::optional<std::string> receive (int timeoutMs)
        {
            // A timeout or a poll error gives no value, so a unit that stays silent shows up as
            // std::nullopt.
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, timeoutMs) <= 0)
                return std::nullopt;
            // recv cuts a datagram longer than 2048 bytes down to the buffer's size.
            char buffer[2048];
            const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
            return n < 0 ? std::nullopt : std::optional<std::string> (std::string (buffer, (size_t) n));
        }

    private:
        int fd = -1;
    };

    // The unit's default discovery port; tests that move it pass --discovery-port.
    constexpr int discoveryPort = 12811;

    // Packs each word least-significant byte first; for example, 85 becomes the bytes 85, 0, 0, 0.
    std::vector<std::uint8_t> words (std::initializer_list<std::uint32_t> ws)
    {
        std::vector<std::uint8_t> out;
        for (auto w : ws)
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back ((std::uint8_t) (w >> shift));
        return out;
    }

    std::uint32_t wordAt (const std::vector<std::uint8_t>& b, std::size_t i)
    {
        // Reading past the end returns 0 instead of failing, so a short blob reads as the word 0.
        if (4 * i + 4 > b.size())
            return 0;
        return std::uint32_t (b[4 * i]) | (std::uint32_t (b[4 * i + 1]) << 8) | (std::uint32_t (b[4 * i + 2]) << 16)
             | (std::uint32_t (b[4 * i + 3]) << 24);
    }

    float floatAt (const std::vector<std::uint8_t>& b, std::size_t i)
    {
        // Reinterprets the word's bits as a float with memcpy, the reverse of floats().
        const auto w = wordAt (b, i);
        float f;
        std::memcpy (&f, &w, 4);
        return f;
    }

    // Packs each float's bits least-significant byte first, four bytes per value; for example,
    // 1400 floats make 5600 bytes.
    std::vector<std::uint8_t> floats (const std::vector<float>& values)
    {
        std::vector<std::uint8_t> out;
        for (auto v : values)
        {
            std::uint32_t w;
            std::memcpy (&w, &v, 4);
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back ((std::uint8_t) (w >> shift));
        }
        return out;
    }

    // What the application's data stream makes of the unit's messages: a
    // block ("block 17", "spectrum 3 1400") with its bytes once its closing
    // word arrives, a coded report by its description, and anything the
    // stream would drop or misread as "stray ...".
    struct StreamItem
    {
        // The block's label, a report's description, or a "stray ..." or "unclosed ..." note.
        std::string text;
        // The blob bytes gathered between a block's start word and its closing word.
        std::vector<std::uint8_t> data;
        // Size of the largest blob that made up the block, used to check how the unit splits its
        // data into pieces.
        std::size_t largestPiece = 0;
    };

    std::vector<StreamItem> readStream (const std::vector<std::vector<std::uint8_t>>& datagrams)
    {
        // A four-byte blob whose word is in this list opens a plain block labelled with that word.
        static const std::uint32_t startWords[] = { 17, 34, 51, 102, 119, 136, 153 };

        std::vector<StreamItem> items;
        // The block being filled. At most one is open at a time, and a new start word replaces it,
        // dropping whatever it held.
        std::optional<StreamItem> open;

        for (const auto& d : datagrams)
        {
            const auto m = decodeWithLiblo (d);
            // Bytes that liblo cannot decode become a stray entry instead of ending the read.
            if (! m)
            {
                items.push_back ({ "stray undecodable", {} });
                continue;
            }

            // Any message that is not a single blob is a report and is recorded by its
            // description.
            if (m->types != "b")
            {
                items.push_back ({ m->describe(), {} });
                continue;
            }

            const auto& blob = m->args[0].blob;
            if (blob.size() == 4)
            {
                const auto w = wordAt (blob, 0);
                // A four-byte blob is a control word. A start word opens a block. A closing word,
                // 85 or 187, emits the open block with its data. Any other word, or a closing word
                // with no block open, becomes a "stray word" entry.
                if (std::find (std::begin (startWords), std::end (startWords), w) != std::end (startWords))
                    open = StreamItem { "block " + std::to_string (w), {} };
                else if ((w == 85 || w == 187) && open)
                {
                    items.push_back (*open);
                    open.reset();
                }
                else
                    items.push_back ({ "stray word " + std::to_string (w), {} });
            }
            else if (blob.size() == 12 && wordAt (blob, 0) == 170)
            {
                // A 12-byte blob that begins with 170 opens a spectrum labelled by its next two
                // words; for example, the words 170, 3, 1400 give "spectrum 3 1400".
                open = StreamItem { "spectrum " + std::to_string (wordAt (blob, 1)) + " " + std::to_string (wordAt (blob, 2)), {} };
            }
            else if (open)
            {
                // Any other blob is data for the open block. For example, blobs of 1024, 1024 and
                // 452 bytes between a start word and a closing word make one item of 2500 bytes
                // with largestPiece 1024.
                open->data.insert (open->data.end(), blob.begin(), blob.end());
                open->largestPiece = std::max (open->largestPiece, blob.size());
            }
            else
                items.push_back ({ "stray blob " + std::to_string (blob.size()), {} });
        }

        // A block that never got its closing word is listed without its data.
        if (open)
            items.push_back ({ "unclosed " + open->text, {} });
        return items;
    }

    std::vector<std::string> texts (const std::vector<StreamItem>& items)
    {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back (i.data.empty() ? i.text : i.text + " (" + std::to_string (i.data.size()) + " bytes)");
        return out;
    }

    // Matches the label exactly, without the byte count. The returned pointer is valid only while
    // items lives.
    const StreamItem* findItem (const std::vector<StreamItem>& items, const std::string& text)
    {
        for (const auto& i : items)
            if (i.text == text)
                return &i;
        return nullptr;
    }

    class VirtualUnit : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capture must own the report port, or every answer would be missed.
            ASSERT_TRUE (app.isOpen()) << "port 9002 is taken";
            // Every Command the fixture sends goes to the unit on loopback.
            command.setCurrentIpAddr ("127.0.0.1");
        }

        // "SR" then "SL", and the reports the unit sends back (data blocks
        // left out).
        std::vector<std::string> select()
        {
            std::vector<std::string> reports;
            // Leaves out items that carry data and any label starting with "block", keeping the
            // reports in the order they arrived.
            for (const auto& item : selectItems())
                if (item.data.empty() && item.text.rfind ("block", 0) != 0)
                    reports.push_back (item.text);
            return reports;
        }

        std::vector<StreamItem> selectItems()
        {
            // Throws away what drain(30) returns, so earlier traffic does not enter the
            // selection's stream.
            app.drain (30);
            command.sendSRCommand();
            command.sendSLCommand();
            return readStream (until ("LK"));
        }

        // What the unit sends up to the report that ends it ("LK" ends a
        // selection, "MN" a point), however long a loaded machine takes to
        // deliver it (at most ten seconds), and whatever follows at once.
        std::vector<std::vector<std::uint8_t>> until (const std::string& lastCode)
        {
            std::vector<std::vector<std::uint8_t>> received;
            // Each receive waits only for the time left before the deadline, so the whole call
            // ends within ten seconds even if traffic keeps arriving.
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            for (auto now = juce::Time::getMillisecondCounter(); now < deadline; now = juce::Time::getMillisecondCounter())
            {
                auto d = app.receive ((int) (deadline - now));
                if (! d)
                    break;
                received.push_back (std::move (*d));
                const auto m = decodeWithLiblo (received.back());
                // Stops at the first message with the given code; datagrams that cannot be decoded
                // do not end the wait.
                if (m && m->code() == lastCode)
                    break;
            }
            // A 30 ms drain picks up messages the unit sends right after the ending report.
            for (auto& d : app.drain (30))
                received.push_back (std::move (d));
            return received;
        }

        void sendBlob (const std::vector<std::uint8_t>& bytes)
        {
            // Copies the bytes into a MemoryBlock, the form Command::sendBlock takes.
            const juce::MemoryBlock block (bytes.data(), bytes.size());
            command.sendBlock (&block);
        }

        // Sends the start word, then the data in blobs of 1024 bytes, then the closing word. For
        // 2500 bytes that is five datagrams: the word, 1024, 1024, 452, and the word. Passing
        // another closing word lets a test leave the block open.
        void upload (std::uint32_t startWord, const std::vector<std::uint8_t>& data, std::uint32_t closing = 85)
        {
            sendBlob (words ({ startWord }));
            for (std::size_t at = 0; at < data.size(); at += 1024)
                sendBlob ({ data.begin() + (long) at, data.begin() + (long) std::min (at + 1024, data.size()) });
            sendBlob (words ({ closing }));
        }

        // Opened when the fixture is built; SetUp checks isOpen() before any test body runs.
        UdpCapture app { 9002 };   // the app's report port
        Command command;
    };

    std::string zeroPadded (const std::string& text)
    {
        std::string s (text);
        s.resize (16, '\0');
        return s;
    }
}

TEST_F (VirtualUnit, AnswersDiscoveryWithItsAddress)
{
    struct Case { std::vector<std::string> options; std::string reply; };
    // The third address has 24 characters. The expected reply keeps only its first 15 and adds one
    // NUL to fill the 16 bytes.
    const Case cases[] = {
        { {}, zeroPadded ("127.0.0.1") },
        { { "--address", "192.0.2.20" }, zeroPadded ("192.0.2.20") },
        { { "--address", "192.168.100.200-too-long" }, zeroPadded ("192.168.100.200") },
    };

    for (const auto& c : cases)
    {
        // Each case starts a new unit, because the address is fixed by the command-line options.
        UnitProcess unit (c.options);
        ASSERT_TRUE (unit.isReady()) << unit.log();

        Requester requester;
        requester.send (discoveryPort, "GetIPAddr");
        EXPECT_EQ (requester.receive (1000), c.reply);

        // Near misses: a shortened request, a lengthened one, a lower-case one and an empty
        // datagram. None of them may be answered within 200 ms.
        for (const auto* other : { "GetIPAdd", "GetIPAddrX", "getipaddr", "" })
            requester.send (discoveryPort, other);
        EXPECT_EQ (requester.receive (200), std::nullopt) << "only the exact request is answered";
    }
}

TEST_F (VirtualUnit, AnswersEveryPollWithOkToTheReportPort)
{
    UnitProcess unit ({});
    ASSERT_TRUE (unit.isReady()) << unit.log();

    // Three polls in a row, each answered by exactly one datagram that decodes to "OK".
    for (int i = 0; i < 3; ++i)
    {
        command.sendNetStatus();
        const auto answer = app.receive (1000);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (describeAll ({ *answer }), std::vector<std::string> { "OK" });
    }
}

TEST_F (VirtualUnit, SilentUnitIgnoresPollsButAnswersEverythingElse)
{
    UnitProcess unit ({ "--silent", "--name", "Quiet" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    command.sendNetStatus();
    // With --silent the poll gets no answer within 300 ms, yet the selection, the --name option
    // and discovery still work.
    EXPECT_EQ (app.receive (300), std::nullopt);

    EXPECT_THAT (select(), Contains ("UN 'Quiet'"));

    Requester requester;
    requester.send (discoveryPort, "GetIPAddr");
    EXPECT_TRUE (requester.receive (1000).has_value());
}

TEST_F (VirtualUnit, SelectionSendsItsStateAsReports)
{
    UnitProcess unit ({ "--name", "Hall" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    // ElementsAreArray checks the whole stream in order, so the reports, the block labels and the
    // block sizes must all match.
    const std::vector<std::string> expected {
        "UN 'Hall'", "VR '2406100'", "SC 1 1", "OT 21 850 6380 -20 1 1 5 34 400 600",
        "GN 0 '127.0.0.1'", "AA 0 '127.0.0.1'", "BP 1 '127.0.0.1'", "MT 0 '127.0.0.1'", "CS 1 '127.0.0.1'",
        "48 0", "LV 1 0", "LV 3 0", "LV 5 0", "LV 7 0",
        // The settings snapshot and the target-curve points, then the report
        // that reads both; the other blocks; the compressor settings and the
        // report that reads them. No spectrum yet.
        "block 17 (56 bytes)", "block 102 (44 bytes)", "RK",
        "block 34 (864 bytes)", "block 51 (32768 bytes)", "block 119 (131084 bytes)", "block 136 (131084 bytes)",
        "block 153 (32 bytes)", "LK",
    };
    const auto items = selectItems();
    EXPECT_THAT (texts (items), ElementsAreArray (expected));
    // No blob in any block may exceed 1036 bytes.
    for (const auto& i : items)
        EXPECT_LE (i.largestPiece, 1036u) << i.text;

    // "SL" alone is not a selection.
    command.sendSLCommand();
    // Nothing at all may arrive within 150 ms after an SL sent without SR.
    EXPECT_TRUE (app.drain (150).empty());
}

TEST_F (VirtualUnit, ReportsCarryTheSettingsItWasSent)
{
    struct Case
    {
        const char* name;
        std::function<void (Command&)> send;
        std::vector<std::string> reports;   // each must be among the reports after selection
    };

    // Measurement mode needs both MT 5 1 and CR 1 before "48 1" appears; MT 5 1 alone leaves "48
    // 0". Band levels that were not set stay 0, and values print without trailing zeros, so 2.0
    // reads "2". In the clock cases the SC, CS and OT reports change together.
    const Case cases[] = {
        { "master gain", [] (Command& c) { c.sendGACommand (-6.5f); }, { "GN -6.5 '127.0.0.1'" } },
        { "master mute", [] (Command& c) { c.sendMUCommand (1); }, { "MT 1 '127.0.0.1'" } },
        { "input source", [] (Command& c) { c.sendSECommand (1); }, { "AA 1 '127.0.0.1'" } },
        { "bypass", [] (Command& c) { c.sendOPCommand (0); }, { "BP 0 '127.0.0.1'" } },
        { "measurement mode", [] (Command& c) { c.sendMTCommand (5, 1); c.sendCRCommand (1); }, { "48 1" } },
        { "phantom power alone", [] (Command& c) { c.sendMTCommand (5, 1); }, { "48 0" } },
        { "band level", [] (Command& c) { c.sendLVCommand (3, -6.5f); c.sendLVCommand (7, 2.0f); },
          { "LV 1 0", "LV 3 -6.5", "LV 5 0", "LV 7 2" } },
        { "master clock 44.1k", [] (Command& c) { c.sendClockSource (1); c.sendSampleClock (4); },
          { "SC 1 4", "CS 4 '127.0.0.1'", "OT 21 850 6380 -20 1 4 5 34 400 600" } },
        { "AES clock", [] (Command& c) { c.sendClockSource (2); }, { "SC 2 2", "CS 5 '127.0.0.1'" } },
        { "word clock", [] (Command& c) { c.sendClockSource (3); }, { "SC 3 1", "CS 6 '127.0.0.1'" } },
        // The crossover frequencies are those of the markers, whatever "HI" asked.
        { "signal level, taps, markers",
          [] (Command& c) { c.sendNLCommand (-30.0f); c.sendAPCommand (1024); c.sendCurrentPoint (100, 300, 500);
                            c.sendHICommand (3, 1, 1200, 7); },
          { "OT 41 310 2320 -30 1 1 3 100 300 500" } },
        { "name", [] (Command& c) { juce::String n ("Stage"); c.sendUnitName (n); }, { "UN 'Stage'" } },
    };

    // Each case gets a fresh unit named "Hall", so settings from one case never show up in the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitProcess unit ({ "--name", "Hall" });
        ASSERT_TRUE (unit.isReady()) << unit.log();

        c.send (command);
        const auto reports = select();
        for (const auto& r : c.reports)
            EXPECT_THAT (reports, Contains (r));
    }
}

TEST_F (VirtualUnit, RenamingIsAnsweredWithTheNewName)
{
    UnitProcess unit ({});
    ASSERT_TRUE (unit.isReady()) << unit.log();

    juce::String name ("Balcony");
    command.sendUnitName (name);
    // Only the UN report may arrive up to and including the rename's answer.
    EXPECT_EQ (describeAll (until ("UN")), std::vector<std::string> { "UN 'Balcony'" });
}

TEST_F (VirtualUnit, MalformedDatagramsAreIgnored)
{
    UnitProcess unit ({});
    ASSERT_TRUE (unit.isReady()) << unit.log();

    using namespace std::string_literals;
    // The s suffix makes std::string literals that keep their embedded NULs, so each entry is the
    // exact datagram sent.
    const std::string junk[] = {
        ""s, "x"s, "/juce"s, "/juce/rotaryknob"s, "#bundle\0"s,
        "/juce/rotaryknob\0\0\0\0,ii\0\0\0\0N"s,                              // arguments cut short
        "/juce/rotaryknob\0\0\0\0,b\0\0\x7f\xff\xff\xff"s,                    // blob longer than the datagram
        "/juce/rotaryknob\0\0\0\0,s\0\0abcd"s,                                // unterminated string
        "/juce/rotaryknob\0\0\0\0,q\0\0\0\0\0\0"s,                            // unknown type
        "/other\0\0,ii\0\0\0\0N\0\0\0S"s,                                     // another address
        std::string (70000 / 7, '\xff'),
    };

    Requester requester;
    for (const auto& j : junk)
    {
        // Every piece of junk goes to both the command port and the discovery port.
        requester.send (Command::commandPort, j);
        requester.send (discoveryPort, j);
    }

    // Afterwards a poll must still be answered and the process must still be alive, so no junk
    // crashed or stalled the unit.
    command.sendNetStatus();
    EXPECT_TRUE (app.receive (1000).has_value()) << unit.log();
    EXPECT_TRUE (unit.running());
}

TEST_F (VirtualUnit, LogsWhatItReceivesAndSends)
{
    UnitProcess unit ({ "--name", "Hall" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    command.sendLVCommand (3, -6.5f);
    command.sendNetStatus();
    // Waiting for the poll's answer gives the unit time to write both lines before the log is
    // read.
    app.drain (150);

    const auto log = unit.log();
    // The sender's port is left out because it belongs to the Command socket and is not fixed.
    EXPECT_NE (log.find ("recv LV 3 -6.5 from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE (log.find ("send OK to 127.0.0.1:9002"), std::string::npos) << log;
}

TEST_F (VirtualUnit, TimeScaleShortensItsDelays)
{
    UnitProcess unit ({ "--discovery-delay", "60000", "--time-scale", "1000" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    Requester requester;
    requester.send (discoveryPort, "GetIPAddr");
    EXPECT_EQ (requester.receive (2000), zeroPadded ("127.0.0.1")) << "a minute of unit time is 60 ms";
}

TEST_F (VirtualUnit, StopsCleanlyOnSigtermAndSigint)
{
    for (int signal : { SIGTERM, SIGINT })
    {
        UnitProcess unit ({});
        ASSERT_TRUE (unit.isReady()) << unit.log();
        // stop() returns 0 only if the program exits by itself with status 0 within five seconds.
        EXPECT_EQ (unit.stop (signal), 0);
        EXPECT_NE (unit.log().find ("stopped"), std::string::npos);
    }
}

TEST_F (VirtualUnit, TakenCommandPortIsReported)
{
    // Holding the command port on every address makes the unit's own bind fail.
    UdpCapture holder (Command::commandPort, "0.0.0.0");
    ASSERT_TRUE (holder.isOpen());

    UnitProcess unit ({});
    // The unit exits with status 1 without ever becoming ready.
    EXPECT_EQ (unit.exitCode(), 1);
    EXPECT_NE (unit.log().find ("cannot bind UDP port 9001"), std::string::npos) << unit.log();
}

//==============================================================================
namespace
{
    // Everything that arrives within ms, however busy the line.
    std::vector<std::vector<std::uint8_t>> collect (UdpCapture& capture, int ms)
    {
        // Keeps listening for the whole window, whatever gaps occur, so the count reflects how
        // often the unit sends over that time.
        std::vector<std::vector<std::uint8_t>> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
        {
            // The time left, but at least 1 ms, so receive is never asked to wait for zero or a
            // negative span.
            const auto left = (int) std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
            if (auto d = capture.receive (std::max (1, left)))
                out.push_back (std::move (*d));
        }
        return out;
    }

    std::vector<DecodedMessage> decodedWithCode (const std::vector<std::vector<std::uint8_t>>& datagrams, const std::string& code)
    {
        std::vector<DecodedMessage> out;
        for (const auto& d : datagrams)
            if (auto m = decodeWithLiblo (d); m && m->code() == code)
                out.push_back (*m);
        return out;
    }

    // The short form of the point sets that "Compute" sends.
    void sendComputePointSets (Command& c)
    {
        // Count 4 with eight values: the four x positions come first and the four y values follow
        // them.
        const float dp[] = { 1.0f, 300.0f, 500.0f, 24000.0f, 112.0f, 112.0f, 112.0f, 112.0f };
        const float at[] = { 1.0f, 300.0f, 500.0f, 24000.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        c.sendDPCommand (4, 20.0f, 688.0f, 0, dp, 8);
        c.sendATCommand (4, 20.0f, 24000.0f, 0, at, 8);
    }
}

TEST_F (VirtualUnit, SnapshotAndCompressorBlocksFollowTheCommands)
{
    UnitProcess unit ({});
    ASSERT_TRUE (unit.isReady()) << unit.log();

    command.sendGACommand (-6.0f);
    command.sendFOCommand (13);
    command.sendMLCommand (120.0f);
    command.sendMTCommand (2, 1);
    command.sendMTCommand (4, 1);
    command.sendMTCommand (4, 0);
    // LM packs band, parameter and value as band × 65536 + parameter × 256 + value. For example, 1
    // × 65536 + 0 × 256 + 100 = 65636 sets parameter 0 of the second band to 100.
    command.sendLMCommand (1 * 65536 + 0 * 256 + 100);   // band 2 threshold
    command.sendLMCommand (2 * 65536 + 5 * 256 + 12);    // band 3 make-up gain
    command.sendLMCommand (3 * 65536 + 6 * 256 + 0);     // band 4 on
    command.sendLMCommand (4 * 65536 + 0 * 256 + 100);   // no band 5: ignored

    const auto items = selectItems();
    const auto* reg = findItem (items, "block 17");
    const auto* lmt = findItem (items, "block 153");
    ASSERT_TRUE (reg != nullptr && lmt != nullptr);

    // 10^(-6/20) ≈ 0.501187, so word 3 of the snapshot holds the -6 dB gain as a linear factor.
    EXPECT_NEAR (floatAt (reg->data, 3), 0.501187f, 1e-5f) << "master gain, linear";
    EXPECT_EQ (wordAt (reg->data, 9), 48u + 13u) << "configuration";
    EXPECT_EQ (wordAt (reg->data, 10), 120u) << "mic gain";
    // Muting band 2 sets bit 1. Band 4's mute was set and then cleared, so its bit stays 0.
    EXPECT_EQ (wordAt (reg->data, 12), 0b0010u) << "band mutes";

    // As these indices use it, parameter 0 of band b is byte 4b, and parameters 5 and 6 are bytes
    // 16 + 4b + 1 and 16 + 4b + 2. For example, band 3's make-up gain is byte 16 + 8 + 1 = 25.
    ASSERT_EQ (lmt->data.size(), 32u);
    EXPECT_EQ (lmt->data[4 * 1], 100);
    EXPECT_EQ (lmt->data[16 + 4 * 2 + 1], 12);
    EXPECT_EQ (lmt->data[16 + 4 * 3 + 2], 0);
    EXPECT_EQ (lmt->data[16 + 4 * 3 + 3], 0);
    EXPECT_EQ (lmt->data[16 + 4 * 0 + 2], 1) << "the other bands keep their compressor off";
}

TEST_F (VirtualUnit, LevelReportsWhileSelected)
{
    UnitProcess unit ({ "--level-rate", "50" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    // Even with --level-rate 50, the unit sends nothing before SR and SL.
    EXPECT_TRUE (collect (app, 200).empty()) << "nothing before a selection";

    command.sendSRCommand();
    command.sendSLCommand();
    const auto reports = decodedWithCode (collect (app, 1000), "VA");
    // At 50 reports a second, a one-second window gives about 50 reports; the range 35 to 60
    // allows for start-up and timing slack.
    EXPECT_GE (reports.size(), 35u);
    EXPECT_LE (reports.size(), 60u);

    bool moved = false;
    for (const auto& r : reports)
    {
        // Two ints, twenty floats and the address string. args 2 to 11 are levels, args 12 to 21
        // their peaks, and output k sits at args[1 + k]. All values lie between 0 and 2^24 =
        // 16777216.
        ASSERT_EQ (r.types, "iiffffffffffffffffffffs");
        EXPECT_EQ (r.args[22].s, "127.0.0.1");
        for (int k = 0; k < 20; ++k)
        {
            const float a = r.args[(size_t) (2 + k)].f;
            EXPECT_GE (a, 0.0f);
            EXPECT_LE (a, 16777216.0f);
        }
        for (int k = 0; k < 10; ++k)
            EXPECT_GE (r.args[(size_t) (12 + k)].f, r.args[(size_t) (2 + k)].f) << "a peak is never below its level";

        // Full band without sub: only band 2 (outputs 3-4) and the master sound.
        for (int output : { 1, 2, 5, 6, 7, 8 })
            EXPECT_EQ (r.args[(size_t) (1 + output)].f, 0.0f) << output;
        // Positions 3, 4, 9 and 10 must carry level while the other outputs stay at 0.
        for (int channel : { 3, 4, 9, 10 })
            EXPECT_GT (r.args[(size_t) (1 + channel)].f, 0.0f) << channel;

        // Set as soon as any report's level at args[4] differs from the first report's.
        moved = moved || r.args[4].f != reports.front().args[4].f;
    }
    EXPECT_TRUE (moved) << "the levels move";
    EXPECT_TRUE (decodedWithCode (collect (app, 100), "IL").empty()) << "no input level outside measurement mode";

    // Band 2 muted, then measurement mode: input levels too.
    command.sendMTCommand (2, 1);
    command.sendCRCommand (1);
    const auto later = collect (app, 300);
    const auto levels = decodedWithCode (later, "VA");
    ASSERT_FALSE (levels.empty());
    EXPECT_EQ (levels.back().args[4].f, 0.0f);
    EXPECT_EQ (levels.back().args[5].f, 0.0f);
    const auto inputs = decodedWithCode (later, "IL");
    // At least five IL reports within 300 ms, each of type "iif" with a level in dB between -70
    // and 0.
    ASSERT_GE (inputs.size(), 5u);
    for (const auto& il : inputs)
    {
        EXPECT_EQ (il.types, "iif");
        EXPECT_GT (il.args[2].f, -70.0f);
        EXPECT_LT (il.args[2].f, 0.0f);
    }

    // Master mute silences everything; leaving measurement mode clears the input meter.
    command.sendMUCommand (1);
    command.sendCRCommand (0);
    const auto muted = collect (app, 200);
    // After master mute, the last VA report within 200 ms has all twenty values at 0, and exactly
    // one CL arrives after CR 0.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ (decodedWithCode (muted, "VA").back().args[(size_t) (2 + k)].f, 0.0f);
    EXPECT_EQ (decodedWithCode (muted, "CL").size(), 1u);
}

TEST_F (VirtualUnit, MeasuringAPointSendsItsSpectrumThenMN)
{
    UnitProcess unit ({ "--time-scale", "100" });   // 10 s a point: 100 ms
    ASSERT_TRUE (unit.isReady()) << unit.log();

    std::vector<std::vector<std::uint8_t>> spectra;
    for (int point : { 1, 2 })
    {
        SCOPED_TRACE (point);
        command.sendPNCommand ((unsigned char) point);
        // The scaled measurement takes 100 ms, so nothing may arrive within the first 20 ms.
        EXPECT_TRUE (app.drain (20).empty()) << "not at once";

        const auto items = readStream (until ("MN"));
        // One spectrum of 1400 floats, which is 5600 bytes, followed by the point's MN report and
        // nothing else.
        ASSERT_EQ (texts (items), (std::vector<std::string> { "spectrum " + std::to_string (point) + " 1400 (5600 bytes)",
                                                               "MN " + std::to_string (point) }));
        const auto& data = items[0].data;

        // 700 levels about -90 dB, then their frequencies from 20 Hz to 20 kHz, rising.
        for (std::size_t i = 0; i < 700; ++i)
        {
            // Converts each level to dB as 20 × log10; the bounds -140 and -60 bracket the
            // expected -90 dB.
            const auto db = 20.0f * std::log10 (floatAt (data, i));
            EXPECT_GT (db, -140.0f) << i;
            EXPECT_LT (db, -60.0f) << i;
        }
        EXPECT_NEAR (floatAt (data, 700), 20.0f, 0.01f);
        EXPECT_NEAR (floatAt (data, 1399), 20000.0f, 1.0f);
        for (std::size_t i = 701; i < 1400; ++i)
            ASSERT_GT (floatAt (data, i), floatAt (data, i - 1));

        // The woofer rolls off below 45 Hz: 20 Hz lies far under 1 kHz.
        const auto at = [&] (float hz) { std::size_t i = 700; while (i < 1399 && floatAt (data, i) < hz) ++i; return 20.0f * std::log10 (floatAt (data, i - 700)); };
        // at() walks the frequency half from index 700 to the first frequency at or above hz,
        // stopping at 1399, and returns the level at the same position in the first half.
        EXPECT_LT (at (20.0f), at (1000.0f) - 15.0f);

        spectra.push_back (data);
    }
    // Two points measured one after the other must give different spectra.
    EXPECT_NE (spectra[0], spectra[1]) << "every point has a response of its own";

    // The next selection sends them back; a parameter load announcing one
    // point leaves only that one.
    EXPECT_THAT (texts (selectItems()), ::testing::IsSupersetOf ({ "spectrum 1 1400 (5600 bytes)", "spectrum 2 1400 (5600 bytes)", "MN 2" }));
    // After MN 1, the next selection keeps spectrum 1 and drops spectrum 2.
    command.sendMNCommand (1);
    const auto afterLoad = texts (selectItems());
    EXPECT_THAT (afterLoad, Contains ("spectrum 1 1400 (5600 bytes)"));
    EXPECT_THAT (afterLoad, Not (Contains ("spectrum 2 1400 (5600 bytes)")));

    // "PN" 0 stops a measurement under way and forgets the points.
    command.sendPNCommand (3);
    // PN 0 right after PN 3 cancels the pending measurement: no spectrum or MN arrives within 200
    // ms, and the next selection carries no spectrum at all.
    command.sendPNCommand (0);
    EXPECT_TRUE (app.drain (200).empty());
    for (const auto& t : texts (selectItems()))
        EXPECT_EQ (t.rfind ("spectrum", 0), std::string::npos) << t;
}

TEST_F (VirtualUnit, ProcessingAfterThePointSets)
{
    // 58 s of processing in 580 ms; no poll answered in the first 120 ms.
    UnitProcess unit ({ "--time-scale", "100" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    command.sendPNCommand (1);
    // Lets point 1's spectrum and MN, which take 100 ms scaled, arrive and be thrown away before
    // the point sets are sent.
    app.drain (200);

    // The long form of the curve editor: count 5 (three points), markers 40 and 650.
    std::vector<float> values (128, 0.0f);
    // xs fill values 0 to 4 and ys fill values 5 to 9; the rest of the 128 stay 0.
    const float xs[] = { 1, 150, 300, 450, 24000 }, ys[] = { 100, 80, 120, 140, 96 };
    std::copy (std::begin (xs), std::end (xs), values.begin());
    std::copy (std::begin (ys), std::end (ys), values.begin() + 5);
    command.sendDPCommand (5, 40.0f, 650.0f, 1, values.data(), 128);
    std::vector<float> target (128, 0.0f);
    const float hz[] = { 1, 100, 1000, 8000, 24000 }, gains[] = { 0, 3, -2, -6, 0 };
    std::copy (std::begin (hz), std::end (hz), target.begin());
    std::copy (std::begin (gains), std::end (gains), target.begin() + 5);
    command.sendATCommand (5, 25.0f, 20000.0f, 1, target.data(), 128);

    // A poll sent while the unit is processing.
    command.sendNetStatus();
    EXPECT_TRUE (app.drain (50).empty()) << "busy processing";

    // The exact list below also proves the poll was dropped rather than answered late, since no
    // "OK" item appears among the datagrams.
    const auto items = readStream (app.drain (1000));
    // 52 bytes is 13 words: the count, the two markers, five xs and five ys.
    ASSERT_EQ (texts (items), (std::vector<std::string> {
        "spectrum 11 1400 (5600 bytes)", "spectrum 12 1400 (5600 bytes)", "MN 13",
        "block 17 (56 bytes)", "block 102 (52 bytes)", "RK" }));

    // The results are drawn with -55 - value as the height: inside the view.
    for (const auto& result : { items[0].data, items[1].data })
        for (std::size_t i = 0; i < 700; ++i)
        {
            // Each result value v must satisfy 0 < -55 - v < 295, which means -350 < v < -55.
            EXPECT_GT (-55.0f - floatAt (result, i), 0.0f);
            EXPECT_LT (-55.0f - floatAt (result, i), 295.0f);
        }
    EXPECT_NE (items[0].data, items[1].data);

    // The point record: the DP values.
    const auto& record = items[4].data;
    EXPECT_EQ (wordAt (record, 0), 5u);
    EXPECT_EQ (floatAt (record, 1), 40.0f);
    EXPECT_EQ (floatAt (record, 2), 650.0f);
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (floatAt (record, 3 + i), xs[i]);
        EXPECT_EQ (floatAt (record, 8 + i), ys[i]);
    }

    command.sendNetStatus();
    // Once processing has ended, a poll is answered by exactly one OK.
    EXPECT_EQ (describeAll (app.drain (100)), std::vector<std::string> { "OK" }) << "answers again";

    // The next selection brings the point, both results and the curve back.
    const auto selection = texts (selectItems());
    // The measured point 1 and the results 11 and 12 all come back in the selection.
    for (const auto* expected : { "spectrum 1 1400 (5600 bytes)", "spectrum 11 1400 (5600 bytes)",
                                  "spectrum 12 1400 (5600 bytes)", "MN 13", "block 102 (52 bytes)" })
        EXPECT_THAT (selection, Contains (expected));
}

TEST_F (VirtualUnit, ComputeShortFormStartsProcessingToo)
{
    UnitProcess unit ({ "--time-scale", "100" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    sendComputePointSets (command);
    const auto items = readStream (app.drain (1000));
    // Six items, as in the long form; PrintToString shows them if the count is wrong.
    ASSERT_EQ (texts (items).size(), 6u) << ::testing::PrintToString (texts (items));
    EXPECT_EQ (texts (items)[2], "MN 12") << "no point goes with the results";
    EXPECT_THAT (texts (selectItems()), Contains ("MN 12")) << "the same count after a selection";
    // 44 bytes is 11 words: the count, the two markers, four xs and four ys. Words 1 and 2 hold
    // the markers 20 and 688 sent by sendComputePointSets.
    EXPECT_EQ (texts (items)[4], "block 102 (44 bytes)");
    EXPECT_EQ (floatAt (items[4].data, 1), 20.0f);
    EXPECT_EQ (floatAt (items[4].data, 2), 688.0f);
}

TEST_F (VirtualUnit, UploadedBlocksReplaceItsOwnAfterSA)
{
    UnitProcess unit ({});
    ASSERT_TRUE (unit.isReady()) << unit.log();

    // Fourteen words make 56 bytes, the size of the unit's own block 17. Word 3 is then
    // overwritten with the bits of the float gain 0.25.
    std::vector<std::uint32_t> regWords { 7, 1, 2, 0, 1, 0, 1, 1024, 1, 63, 150, 0, 0b0101, 1 };
    float gain = 0.25f;
    std::memcpy (&regWords[3], &gain, 4);
    std::vector<std::uint8_t> reg;
    for (auto w : regWords) { auto b = words ({ w }); reg.insert (reg.end(), b.begin(), b.end()); }

    std::vector<std::uint8_t> lmt (32);
    for (std::size_t i = 0; i < lmt.size(); ++i) lmt[i] = (std::uint8_t) (60 + i);

    std::vector<std::uint8_t> cross (864);
    for (std::size_t i = 0; i < cross.size(); ++i) cross[i] = (std::uint8_t) (i * 3);

    std::vector<float> spectrum (1400);
    for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = (float) i;

    // All three parameter blocks are uploaded now, but the unit does not apply them until SA.
    upload (17, reg);
    upload (34, cross);
    upload (153, lmt);

    // A spectrum is kept at its closing word, the parameter blocks only with "SA".
    sendBlob (words ({ 170, 3, 1400 }));
    // 1400 floats go in blobs of 256 floats (1024 bytes): five full ones and a last one of 120.
    for (std::size_t at = 0; at < 1400; at += 256)
        sendBlob (floats ({ spectrum.begin() + (long) at, spectrum.begin() + (long) std::min<std::size_t> (at + 256, 1400) }));
    sendBlob (words ({ 187 }));

    auto items = selectItems();
    // Before SA, the snapshot in the selection is still the unit's own.
    EXPECT_NE (findItem (items, "block 17")->data, reg) << "not before SA";
    ASSERT_NE (findItem (items, "spectrum 3 1400"), nullptr);
    // The spectrum's bytes come back exactly as uploaded.
    EXPECT_EQ (findItem (items, "spectrum 3 1400")->data, floats (spectrum));

    command.sendSACommand();
    items = selectItems();
    EXPECT_EQ (findItem (items, "block 17")->data, reg);
    EXPECT_EQ (findItem (items, "block 34")->data, cross);
    EXPECT_EQ (findItem (items, "block 153")->data, lmt);

    // Its reports follow the uploaded snapshot.
    const auto reports = texts (items);
    // 20 × log10(0.25) ≈ -12.0412 dB, which is the uploaded gain word as the GN report shows it.
    for (const auto* expected : { "GN -12.0412 '127.0.0.1'", "MT 1 '127.0.0.1'", "48 1", "SC 1 2", "BP 0 '127.0.0.1'",
                                  "AA 1 '127.0.0.1'" })
        EXPECT_THAT (reports, Contains (expected));

    // A calibration file is kept as it came.
    std::vector<std::uint8_t> calibration (2500, 'c');
    // The 2500 bytes go up as 1024, 1024 and 452; the log line is the only sign that the block was
    // kept.
    upload (204, calibration);
    // The poll and the drain give the unit time to write its log line before the log is read.
    command.sendNetStatus();
    app.drain (100);
    EXPECT_NE (unit.log().find ("calibration file of 2500 bytes kept"), std::string::npos) << unit.log();
}

TEST_F (VirtualUnit, MalformedCommandsAndBlocksChangeNothing)
{
    UnitProcess unit ({ "--time-scale", "100" });
    ASSERT_TRUE (unit.isReady()) << unit.log();
    // The baseline selection; nothing below may change it, in either texts or bytes.
    const auto before = selectItems();

    std::vector<float> values (128, 1.0f);
    command.sendDPCommand (65, 1.0f, 2.0f, 1, values.data(), 128);    // more points than values
    command.sendDPCommand (-1, 1.0f, 2.0f, 1, values.data(), 128);
    command.sendDPCommand (4, 1.0f, 2.0f, 1, values.data(), 9);        // neither form
    command.sendATCommand (5, 1.0f, 2.0f, 1, values.data(), 8);        // 2 x 5 values do not fit in 8
    command.sendLMCommand (-5);
    command.sendLMCommand (7 * 256 + 1);                              // no parameter 7
    command.sendGACommand (std::numeric_limits<float>::quiet_NaN());
    command.sendPNCommand (9);
    command.sendSACommand();                                          // nothing uploaded

    sendBlob (words ({ 85 }));                                        // closing with nothing open
    sendBlob (words ({ 42 }));                                        // not a start word
    sendBlob ({ 1, 2, 3 });                                           // data with nothing open
    sendBlob (words ({ 170, 99, 1400 }));                             // no spectrum 99
    sendBlob (std::vector<std::uint8_t> (1024, 7));
    sendBlob (words ({ 187 }));
    // 1100 × 1024 = 1126400 bytes in 1100 blobs, then closed. The unit drops the block, so the SA
    // after it has nothing to apply.
    upload (17, std::vector<std::uint8_t> (1100 * 1024, 9));          // past any layout: dropped
    command.sendSACommand();
    // 42 is not a closing word, so the block stays open and the SA after it has nothing to apply.
    upload (153, std::vector<std::uint8_t> (32, 1), 42);              // never closed
    command.sendSACommand();

    // An accepted DP, AT or PN would start processing or a measurement and send something within
    // 300 ms.
    EXPECT_TRUE (app.drain (300).empty()) << "no processing, no measurement";

    const auto after = selectItems();
    // ASSERT stops the test if the lengths differ, so the index loop below only runs over lists of
    // equal length.
    ASSERT_EQ (texts (after), texts (before));
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i].data, before[i].data) << after[i].text;
    // The process survived all of it.
    EXPECT_TRUE (unit.running());
}

//==============================================================================
namespace
{
    using Clock = std::chrono::steady_clock;

    struct Received
    {
        std::vector<std::uint8_t> bytes;
        // The sender's address as dotted text, produced by inet_ntop.
        std::string fromAddress;
        int fromPort = 0;
    };

    // A UDP socket at an address and port of its own (0: any free port) that
    // sees who sent what it receives.
    class Peer
    {
    public:
        // Port 0 lets the system pick a free port. The address must be one the host owns, or the
        // bind fails.
        explicit Peer (const char* address, int port = 0)
        {
            fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons ((std::uint16_t) port);
            ::inet_pton (AF_INET, address, &a.sin_addr);
            // If the bind fails, the socket is closed and fd is set to -1, which isOpen() then
            // reports.
            if (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0)
            {
                ::close (fd);
                fd = -1;
            }
        }

        ~Peer() { if (fd >= 0) ::close (fd); }

        bool isOpen() const { return fd >= 0; }

        void send (const char* address, int port, const std::vector<std::uint8_t>& bytes) const
        {
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons ((std::uint16_t) port);
            ::inet_pton (AF_INET, address, &to.sin_addr);
            ::sendto (fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to));
        }

        void send (const char* address, int port, const char* code) const
        {
            // Builds the message from the code alone, using the unit's own OSC codec.
            send (address, port, unit::osc::encode (unit::osc::coded (code)));
        }

        std::optional<Received> receive (int timeoutMs) const
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, timeoutMs) <= 0)
                return std::nullopt;

            Received r;
            // 65536 bytes is large enough for any UDP datagram; the buffer is shrunk to the
            // received length below.
            r.bytes.resize (65536);
            sockaddr_in from {};
            socklen_t len = sizeof (from);
            const auto n = ::recvfrom (fd, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr*> (&from), &len);
            if (n < 0)
                return std::nullopt;

            r.bytes.resize ((std::size_t) n);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop (AF_INET, &from.sin_addr, text, sizeof (text));
            r.fromAddress = text;
            // ntohs turns the port from network order back into a host number.
            r.fromPort = ntohs (from.sin_port);
            return r;
        }

        // Everything until nothing more arrives for quietMs.
        std::vector<Received> drain (int quietMs) const
        {
            std::vector<Received> all;
            // Stops after quietMs of silence; the cap of 10000 datagrams ends the loop even if
            // traffic never stops.
            for (int i = 0; i < 10000; ++i)
            {
                auto r = receive (quietMs);
                if (! r)
                    break;
                all.push_back (std::move (*r));
            }
            return all;
        }

    private:
        int fd = -1;
    };

    std::string described (const Received& r)
    {
        const auto m = decodeWithLiblo (r.bytes);
        return m ? m->describe() : "undecodable";
    }

    std::vector<std::string> logLines (const std::string& log)
    {
        std::vector<std::string> lines;
        std::istringstream in (log);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    // rfind starting at position 0 only finds a match at the very start.
    bool startsWith (const std::string& s, const std::string& prefix) { return s.rfind (prefix, 0) == 0; }
    bool endsWith (const std::string& s, const std::string& suffix)
    {
        // Checks the sizes first, so the offset passed to compare never wraps below zero.
        return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
}

TEST_F (VirtualUnit, AnswersDiscoverySentStraightToItsAddress)
{
    // The application's unicast request comes from its own port; the reply
    // goes back there, and the reports to the application's host at the
    // report port, each from the address the application reached.
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* reached;
        int discoveryPort, commandPort, reportPort;
    };

    const Case cases[] = {
        { "on loopback with its own ports",
          { "--bind", "127.0.0.1", "--command-port", "19001", "--discovery-port", "22811", "--report-port", "19002" },
          "127.0.0.1", 22811, 19001, 19002 },
        { "at another of the host's addresses", { "--report-port", "19002" }, "127.0.0.2", 12811, 9001, 19002 },
        { "at the default ports", { "--report-port", "19002" }, "127.0.0.1", 12811, 9001, 19002 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitProcess unit (c.options);
        ASSERT_TRUE (unit.isReady()) << unit.log();

        const Peer requester ("127.0.0.1");
        // Bound to the report port before any command is sent, so the OK and the selection reports
        // arrive here.
        const Peer reports ("127.0.0.1", c.reportPort);
        ASSERT_TRUE (requester.isOpen() && reports.isOpen());

        // The raw request bytes, with no terminating NUL.
        requester.send (c.reached, c.discoveryPort, { 'G', 'e', 't', 'I', 'P', 'A', 'd', 'd', 'r' });
        const auto reply = requester.receive (1000);
        ASSERT_TRUE (reply.has_value()) << unit.log();
        EXPECT_EQ (std::string (reply->bytes.begin(), reply->bytes.end()), zeroPadded (c.reached));
        EXPECT_EQ (reply->fromAddress, c.reached);
        // The reply must come from the reached address and the discovery port, and it goes back to
        // the requester's own port.
        EXPECT_EQ (reply->fromPort, c.discoveryPort);

        const Peer app ("127.0.0.1");
        app.send (c.reached, c.commandPort, "NS");
        const auto ok = reports.receive (1000);
        ASSERT_TRUE (ok.has_value()) << unit.log();
        EXPECT_EQ (described (*ok), "OK");
        EXPECT_EQ (ok->fromAddress, c.reached);
        // The OK must come from the command port at the reached address.
        EXPECT_EQ (ok->fromPort, c.commandPort);

        app.send (c.reached, c.commandPort, "SR");
        app.send (c.reached, c.commandPort, "SL");
        // Up to the selection's last report, however long a loaded machine takes.
        std::vector<std::string> selection;
        // Reads until the LK report arrives, or until 10 s pass without any datagram.
        while (selection.empty() || selection.back() != "LK")
        {
            const auto r = reports.receive (10000);
            if (! r)
                break;
            EXPECT_EQ (r->fromAddress, c.reached);
            selection.push_back (described (*r));
        }
        EXPECT_THAT (selection, Contains ("GN 0 '" + std::string (c.reached) + "'"));
    }
}

TEST_F (VirtualUnit, BoundToOneAddressItAnswersOnlyThere)
{
    UnitProcess unit ({ "--bind", "127.0.0.1", "--discovery-port", "22811" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    const Peer requester ("127.0.0.1");
    requester.send ("127.0.0.2", 22811, { 'G', 'e', 't', 'I', 'P', 'A', 'd', 'd', 'r' });
    EXPECT_EQ (requester.receive (300), std::nullopt) << "not its address";

    requester.send ("127.0.0.1", 22811, { 'G', 'e', 't', 'I', 'P', 'A', 'd', 'd', 'r' });
    EXPECT_TRUE (requester.receive (1000).has_value());
}

TEST_F (VirtualUnit, LosesItsShareOfDatagramsTheSameWayEachRun)
{
    // Polls and their answers counted in the unit's log: each poll is lost
    // on the way in or received, each answer lost on the way out or sent.
    struct Run
    {
        int polls = 0, lostIn = 0, received = 0, lostOut = 0, sent = 0, answers = 0;
        std::string inPattern, outPattern;
    };

    // Starts a unit with the given options, sends 1000 polls, and counts the outcomes from its log
    // and from the answers that arrive.
    const auto run = [this] (std::vector<std::string> options)
    {
        UnitProcess unit (options);
        Run r;
        EXPECT_TRUE (unit.isReady()) << unit.log();
        app.drain (20);

        // In batches, so that no buffer on the way overflows.
        for (int batch = 0; batch < 20; ++batch)
        {
            // 20 batches of 50 polls, each followed by a drain that stops after 40 ms of quiet.
            for (int i = 0; i < 50; ++i, ++r.polls)
                command.sendNetStatus();
            r.answers += (int) app.drain (40).size();
        }

        for (const auto& line : logLines (unit.log()))
        {
            // Each loss adds 'x' and each success adds '.', so the patterns record, in order,
            // which polls and which answers were lost.
            if (startsWith (line, "lost ") && endsWith (line, " on the way in"))      { ++r.lostIn; r.inPattern += 'x'; }
            else if (startsWith (line, "recv NS from"))                               { ++r.received; r.inPattern += '.'; }
            else if (startsWith (line, "lost OK to") && endsWith (line, "way out"))   { ++r.lostOut; r.outPattern += 'x'; }
            else if (startsWith (line, "send OK to"))                                 { ++r.sent; r.outPattern += '.'; }
        }
        return r;
    };

    struct Case { std::vector<std::string> options; double in, out; };
    // "--drop 0.25 --drop-out 0" expects the later option to override only the outgoing rate.
    const Case cases[] = {
        { { "--drop", "0.3" }, 0.3, 0.3 },
        { { "--drop-in", "0.5" }, 0.5, 0.0 },
        { { "--drop-out", "0.2", "--seed", "77" }, 0.0, 0.2 },
        { { "--drop", "0.25", "--drop-out", "0" }, 0.25, 0.0 },
        { { "--drop", "0" }, 0.0, 0.0 },
    };

    // Five standard deviations of a binomial share; for p = 0.3 and n = 1000 that is 5 × sqrt(0.21
    // / 1000) ≈ 0.072. The 1e-9 keeps the tolerance above zero when p is 0, where the share must
    // then match exactly.
    const auto tolerance = [] (double p, int n) { return 5.0 * std::sqrt (p * (1 - p) / n) + 1e-9; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.options));
        const auto r = run (c.options);

        // Every poll is either lost on the way in or received, and every received poll either has
        // its answer lost or sent.
        EXPECT_EQ (r.lostIn + r.received, r.polls);
        EXPECT_EQ (r.lostOut + r.sent, r.received);
        EXPECT_EQ (r.answers, r.sent) << "every answer sent arrives";
        EXPECT_NEAR (r.lostIn / (double) r.polls, c.in, tolerance (c.in, r.polls));
        // Outgoing losses are measured against the received polls; max(1, ...) avoids dividing by
        // zero when none was received.
        EXPECT_NEAR (r.lostOut / (double) std::max (1, r.received), c.out, tolerance (c.out, std::max (1, r.received)));
    }

    const auto first = run ({ "--drop", "0.3", "--seed", "5" });
    const auto again = run ({ "--drop", "0.3", "--seed", "5" });
    const auto other = run ({ "--drop", "0.3", "--seed", "6" });
    // The same seed must give identical loss patterns, and a different seed a different incoming
    // pattern.
    EXPECT_EQ (first.inPattern, again.inPattern);
    EXPECT_EQ (first.outPattern, again.outPattern);
    EXPECT_NE (first.inPattern, other.inPattern);
}

TEST_F (VirtualUnit, DelaysWhatItSendsAndKeepsTheOrder)
{
    struct Case { std::vector<std::string> options; int atLeastMs; };
    // The jitter-only case has no minimum delay, so it checks only that the order is kept.
    const Case cases[] = {
        { { "--delay", "150" }, 150 },
        { { "--delay", "80", "--jitter", "120", "--seed", "3" }, 80 },
        { { "--jitter", "100" }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.options));
        UnitProcess unit (c.options);
        ASSERT_TRUE (unit.isReady()) << unit.log();

        // Each rename is answered with the new name.
        constexpr int n = 20;
        std::vector<Clock::time_point> sentAt;
        // Twenty renames are sent back to back, and the time of each send is kept.
        for (int i = 0; i < n; ++i)
        {
            juce::String name ("n" + juce::String (i));
            sentAt.push_back (Clock::now());
            command.sendUnitName (name);
        }

        std::vector<std::string> names;
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        // Waits at most five seconds in total; an empty receive just loops again.
        while ((int) names.size() < n && Clock::now() < deadline)
        {
            const auto d = app.receive (100);
            if (! d)
                continue;

            const auto arrived = Clock::now();
            const auto m = decodeWithLiblo (*d);
            ASSERT_TRUE (m && m->code() == "UN") << unit.log();
            // The i-th answer is matched to the i-th rename, so both the delay check and the order
            // check rely on the answers arriving in order.
            const auto index = names.size();
            names.push_back (m->args[2].s);
            EXPECT_GE (arrived - sentAt[index], std::chrono::milliseconds (c.atLeastMs)) << index;
        }

        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i)
            expected.push_back ("n" + std::to_string (i));
        // The names must come back in send order even with jitter.
        EXPECT_EQ (names, expected);

        // The discovery reply too.
        Requester requester;
        const auto asked = Clock::now();
        requester.send (discoveryPort, "GetIPAddr");
        EXPECT_TRUE (requester.receive (2000).has_value());
        // The discovery reply is delayed by at least the same minimum.
        EXPECT_GE (Clock::now() - asked, std::chrono::milliseconds (c.atLeastMs));
    }
}

TEST_F (VirtualUnit, KeepsListeningWhileItsDatagramsWait)
{
    // Every datagram the unit sends waits a second before it goes out.
    UnitProcess unit ({ "--delay", "1000" });
    ASSERT_TRUE (unit.isReady()) << unit.log();

    juce::String first ("first"), second ("second");
    command.sendUnitName (first);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    command.sendUnitName (second);

    std::vector<std::string> answers;
    for (int i = 0; i < 2; ++i)
        if (const auto d = app.receive (3000))
            answers.push_back (describeAll ({ *d }).front());
    EXPECT_EQ (answers, (std::vector<std::string> { "UN 'first'", "UN 'second'" }));

    const auto log = unit.log();
    const auto heard = log.find ("recv UN 'second'");
    const auto answered = log.find ("send UN 'first'");
    ASSERT_NE (heard, std::string::npos) << log;
    ASSERT_NE (answered, std::string::npos) << log;
    // Compares positions in the log: receiving the second rename must appear before sending the
    // first answer.
    EXPECT_LT (heard, answered) << "the second rename is read while the first answer waits";
}

TEST_F (VirtualUnit, RejectsFaultOptionsOutOfRange)
{
    // A value out of range, a malformed value, a missing value and a fractional port must each
    // make the program exit with status 2.
    for (const auto& options : std::vector<std::vector<std::string>> {
             { "--drop", "1.5" }, { "--drop-in", "-0.1" }, { "--drop-out", "x" }, { "--delay", "-5" },
             { "--jitter" }, { "--seed", "-1" }, { "--seed", "2.5" }, { "--command-port", "9001.5" } })
    {
        UnitProcess unit (options);
        // The constructor has already stopped waiting once the program exited, so exitCode() finds
        // its status at once.
        EXPECT_EQ (unit.exitCode(), 2) << ::testing::PrintToString (options);
    }
}
