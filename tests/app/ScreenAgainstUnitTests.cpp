// The screen is the unit: the whole window, driven as a user drives it by a
// seeded random sequence of steps against two virtual units on loopback,
// must end up showing what the selected unit holds, and must never have
// sent a unit a value that neither the user set on it nor the unit itself
// reported.
//
// VELD72_SCREEN_SEEDS="11 12" runs these seeds instead of the fixed ones;
// VELD72_SCREEN_SEEDS=random:N runs N random seeds; VELD72_SCREEN_STEPS sets
// the number of steps a seed (default 250; 120 under the sanitizers);
// VELD72_SCREEN_PRINT=1 prints the steps and both units' logs of every run.

#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "link/Globals.h"
#include "link/TypedAddresses.h"
#include "link/UserAlerts.h"
#include "model/CacheFiles.h"
#include "model/OutputConfiguration.h"
#include "support/PanelTestSupport.h"

#include "StateDocument.h"   // the virtual unit's own

#include <cstdlib>
#include <iterator>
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
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

// Declared here so the spawned unit process gets the test process's own environment through
// posix_spawn.
extern char** environ;

using namespace PanelTest;

namespace
{
    //==========================================================================
    // A veld72-unit process on a loopback address of its own, with its log
    // (every command it received) and its local requests.
    class UnitProcess
    {
    public:
        // Starts the unit with its stdout and stderr both going to a fresh log file, then waits
        // for "ready" to appear in that log. A failed spawn leaves pid at -1, which skips the
        // wait, and isReady then reports false. The UDP socket for local requests is opened only
        // after the wait and is never bound, so the system gives it a port on the first send.
        UnitProcess (const std::string& host, int controlPort, std::uint32_t seed)
            : address (host), control (controlPort)
        {
            // mkstemp replaces the six X's with a unique suffix and opens the file, so logPath
            // names exactly the file the child writes to.
            char logTemplate[] = "/tmp/veld72-screen-unit-XXXXXX";
            const int logFd = mkstemp (logTemplate);
            logPath = logTemplate;

            // Both units use the same command port, each on its own loopback address, so the
            // window tells them apart by address; only the control port differs between them.
            std::vector<std::string> argv { VELD72_BINARY_DIR "/tools/unit/veld72-unit", "--verbose",
                                            "--bind", host, "--command-port", std::to_string (commandPort),
                                            "--control-port", std::to_string (controlPort),
                                            "--name", "Unit " + host, "--time-scale", "100",
                                            "--level-rate", "10", "--seed", std::to_string (seed) };
            // posix_spawn wants mutable char pointers; these point into the strings of argv, which
            // stay alive until the spawn call has returned.
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back (a.data());
            // The argument array has to end with a null pointer.
            args.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // Both output streams of the child go to the log file, so log() reads the "ready" line
            // and every "recv" line back from disk.
            posix_spawn_file_actions_adddup2 (&actions, logFd, 1);
            posix_spawn_file_actions_adddup2 (&actions, logFd, 2);
            if (posix_spawn (&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);
            // The parent closes its own copy once the spawn has handed duplicates to the child;
            // the child keeps the file open.
            close (logFd);

            // Polls every 10 ms for at most 300 rounds, about 3 seconds, and rereads the whole log
            // each time. A unit that never prints "ready" costs the full wait.
            for (int i = 0; i < 300 && pid > 0 && log().find ("ready") == std::string::npos; ++i)
                usleep (10000);

            socketFd = ::socket (AF_INET, SOCK_DGRAM, 0);
        }

        // SIGKILL followed by waitpid reaps the child, so no zombie is left. The log file is
        // removed only once the process is gone.
        ~UnitProcess()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            ::close (socketFd);
            ::unlink (logPath.c_str());
        }

        bool isReady() const { return log().find ("ready") != std::string::npos; }

        // A local request and its answer ("" when none came).
        std::string request (const std::string& text)
        {
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons ((std::uint16_t) control);
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

            // Up to three sends, each followed by a wait of one second, so an unanswered request
            // costs about 3 seconds and returns an empty string. The first datagram that arrives
            // is taken as the answer.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                ::sendto (socketFd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to));
                pollfd p { socketFd, POLLIN, 0 };
                if (::poll (&p, 1, 1000) > 0)
                {
                    // 65536 bytes is more than any UDP payload, so an answer always fits in the
                    // buffer.
                    std::vector<char> buffer (65536);
                    const auto n = ::recv (socketFd, buffer.data(), buffer.size(), 0);
                    if (n >= 0)
                        return std::string (buffer.data(), (size_t) n);
                }
            }
            return {};
        }

        // An empty answer, after all three attempts failed, is passed to the parser like any other
        // text; callers treat an empty optional as "no state".
        std::optional<unit::StateDocument> state() { return unit::parseStateDocument (request ("state")); }

        // Reads the whole file on every call, so the cost grows with the number of commands the
        // unit has logged.
        std::string log() const
        {
            std::ifstream in (logPath);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }

        // Every coded command received, as "GA -3" (log order).
        std::vector<std::string> commandsReceived() const
        {
            std::vector<std::string> out;
            std::istringstream lines (log());
            for (std::string line; std::getline (lines, line);)
            {
                // Only lines beginning "recv " count. Ignored datagrams, blobs and address queries
                // are left out, and checkCommandsReceived compares a command's index in this list
                // with the unit's count of commands received.
                if (line.rfind ("recv ", 0) != 0 || line.rfind ("recv ignored", 0) == 0 || line.rfind ("recv blob", 0) == 0
                    || line.rfind ("recv GetIPAddr", 0) == 0)
                    continue;
                // Keeps the text between the 5-character "recv " and the last " from ": a line
                // such as "recv GA -3 from …" gives "GA -3". A line without " from " keeps
                // everything after the prefix.
                const auto from = line.rfind (" from ");
                out.push_back (line.substr (5, from == std::string::npos ? std::string::npos : from - 5));
            }
            return out;
        }

        const std::string address;
        // The same number for both units; each binds it on its own loopback address.
        static constexpr int commandPort = 19001;

    private:
        const int control;
        // Stays -1 when the spawn failed; the destructor kills and reaps only a positive pid.
        pid_t pid = -1;
        int socketFd = -1;
        std::string logPath;
    };

    //==========================================================================
    // Values the cache files hold before the window opens: an earlier day's
    // unit. No step sets them and neither unit holds them, so a command that
    // carries one was read from a stale cache file.
    namespace Stale
    {
        constexpr float masterGainDb = -52.0f;     // below every master drag
        constexpr int micGain = 83;                // below every mic gain drag
        constexpr int configuration = 61;          // "FO 13": two ways with a sub
        constexpr int lmtPositions[] = { 56, 1, 1, 1, 1, 1 };   // at the bottom of each knob

        // Writes the register and compressor cache files the window reads when it opens. The
        // master gain is stored as the raw bits of a linear float; configuration and mic gain are
        // stored as plain words.
        void writeCacheFiles()
        {
            CacheFiles::ensureCacheDirectory();

            std::vector<std::uint32_t> reg (14, 0);
            // -52 dB becomes 10^(-52/20), about 0.00251. Its four bytes go into word 3.
            const float gain = std::pow (10.0f, masterGainDb / 20.0f);
            std::memcpy (&reg[3], &gain, 4);
            reg[9] = (std::uint32_t) configuration;
            reg[10] = (std::uint32_t) micGain;
            // 14 words, 56 bytes; every word not set above stays 0.
            juce::File (CacheFiles::path (CacheFiles::reg)).replaceWithData (reg.data(), reg.size() * 4);

            // Holds 32 bytes. Bytes 0 to 15 hold parameters 0 to 3 of each band at 4*band+p. Bytes
            // 16 to 31 hold parameter 4 at 16+4*band and parameter 5 in the byte after it; the
            // next byte, the one shown() reads as on/off, stays 0. Band 2, for example, uses bytes
            // 8 to 11, 24 and 25.
            std::uint8_t lmt[32] = {};
            for (int band = 0; band < 4; ++band)
            {
                for (int p = 0; p < 4; ++p)
                    lmt[4 * band + p] = (std::uint8_t) lmtPositions[p];
                lmt[16 + 4 * band] = (std::uint8_t) lmtPositions[4];
                lmt[16 + 4 * band + 1] = (std::uint8_t) lmtPositions[5];
            }
            juce::File (CacheFiles::path (CacheFiles::lmt)).replaceWithData (lmt, sizeof (lmt));
        }
    }

    //==========================================================================
    // Mouse events as the framework makes them for a left-button gesture.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition, int clicks = 1)
    {
        // Down time and event time are the same instant. The last argument marks the event as a
        // drag whenever its position differs from the down position, as with a real mouse.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now,
                 clicks, position != downPosition };
    }

    // The settings the window shows, in the terms of the commands that set
    // them on the unit ("GA", "LV/3", "LM/2/1" for band 2's ratio).
    using Shown = std::map<std::string, double>;

    // The tolerance is 0.01 plus 1e-5 of b's size: for b = 16000 values match within 0.17, for b =
    // 0 within 0.01.
    bool same (double a, double b) { return std::abs (a - b) <= 0.01 + 1.0e-5 * std::abs (b); }

    // Default stream formatting with six significant digits: -20 prints as "-20", 0.5 as "0.5",
    // and 123456789 in exponent form.
    std::string text (double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    struct Finding
    {
        std::string what;
    };

    //==========================================================================
    class ScreenCheck
    {
    public:
        // A random run. The step generator gets the same seed as the first unit; run() gives the
        // second unit seed + 1.
        ScreenCheck (std::uint32_t seedToUse, int stepsToRun)
            : seed (seedToUse), steps (stepsToRun), random (seedToUse)
        {
        }

        // A fixed sequence instead of the random one: step names of the
        // table below, and "unit N loses F" / "select N" / "settle".
        ScreenCheck (std::vector<std::string> scriptToRun)
            : seed (1), steps (0), random (1), script (std::move (scriptToRun))
        {
        }

        // Returns the findings; empty when the screen is the unit.
        std::vector<std::string> run()
        {
            // The cache files are written before the window exists, so the window starts from
            // them. A command carrying one of the Stale values therefore came from the cache.
            Stale::writeCacheFiles();

            units.push_back (std::make_unique<UnitProcess> ("127.0.0.1", 19111, seed));
            units.push_back (std::make_unique<UnitProcess> ("127.0.0.2", 19112, seed + 1));
            // If a unit never got ready, the run ends with its log as the only finding and nothing
            // else is checked.
            for (auto& u : units)
                if (! u->isReady())
                    return { "a virtual unit did not start:\n" + u->log() };

            // Every alert is recorded for reselectIfTold, and its dismissal is posted to the
            // message loop, so the window gets its "OK" on a later turn, as from a real button
            // press. The presenter stays in place until run returns.
            const UserAlerts::ScopedPresenter alerts ([this] (UserAlerts::Icon, const juce::String& title,
                                                             const juce::String& message, std::function<void()> dismissed)
            {
                told.push_back ((title + ": " + message).toStdString());
                // The user reads it and presses "OK".
                if (dismissed)
                    juce::MessageManager::callAsync (std::move (dismissed));
            });

            // The starting state of both units counts as reported, from each unit's received count
            // at this moment, before the window has sent them anything.
            for (int slot = 1; slot <= 2; ++slot)
                unitReports (slot);

            // As at the application's start: no unit selected.
            sendCommand.setCurrentIpAddr ({});

            // Addresses the user types go to a temporary file that is deleted when run returns.
            const juce::TemporaryFile typed (".settings");
            content = std::make_unique<MainContentComponent>();
            content->setSize (1024, 720);
            content->setVisible (true);
            content->getBottomMeasure().setClockSpeed (200);
            content->getTop().setTypedAddresses (TypedAddresses (typed.getFile()));
            pump (100);

            for (int slot = 1; slot <= 2; ++slot)
            {
                log ("add unit " + units[(size_t) slot - 1]->address + " by address");
                content->getTop().addUnitByAddress (juce::String (units[(size_t) slot - 1]->address) + ":"
                                                    + juce::String (UnitProcess::commandPort));
                content->getTop().waitForSearch();
                pump (20);
            }

            // Slot 1 is selected before the first step, so the steps have a unit to record values
            // for.
            select (1);

            // With the scripted constructor steps is 0, so this loop does not run; in a random run
            // script is empty. A run therefore takes its steps from one source only.
            for (int step = 0; step < steps; ++step)
            {
                startStep();
                randomStep();
                settleBriefly();
                reselectIfTold();

                // Now and then the user stops and looks.
                if (step % checkEvery == checkEvery - 1)
                {
                    // Every 25th step (steps 24, 49, …) first settles, so losses have ended and
                    // any reselection has happened before the screen is compared.
                    settle();
                    compareScreenWithUnit();
                }
            }

            for (const auto& line : script)
            {
                startStep();
                scriptedStep (line);
                settleBriefly();
            }

            // A last settle and comparison. The commands check then reads each unit's whole log,
            // from before the first step on.
            settle();
            if (std::getenv ("VELD72_SCREEN_PRINT") != nullptr)
                std::cout << stepsTaken() << units[0]->log() << units[1]->log() << std::endl;
            compareScreenWithUnit();
            checkCommandsReceived();

            // The window is destroyed first, then 50 pumps let its queued messages run out. The
            // selected address is cleared last, leaving the shared connection as it was before the
            // run.
            content.reset();
            pump (50);
            sendCommand.setCurrentIpAddr ({});
            return findings;
        }

        std::string stepsTaken() const
        {
            std::string s;
            for (size_t i = 0; i < stepLog.size(); ++i)
                s += "  " + std::to_string (i) + ": " + stepLog[i] + "\n";
            return s;
        }

    private:
        //======================================================================
        // Randomness and the record of the steps.
        int uniform (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
        // All draws come from the one seeded generator in call order, so a seed repeats its steps
        // only where the same draws are made in the same order.
        double real (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); }
        bool chance (double p) { return real (0.0, 1.0) < p; }

        // The index of an entry in stepLog is the step number that findings and stepStarts refer
        // to.
        void log (const std::string& what) { stepLog.push_back (what); }

        MainContentComponent& window() { return *content; }
        int selected() const { return selectedSlot; }   // 1 or 2
        // Valid only once a selection has set selectedSlot to 1 or 2.
        UnitProcess& selectedUnit() { return *units[(size_t) selectedSlot - 1]; }

        //======================================================================
        // A user reaches a control only where a click at its centre lands on
        // it: not while its panel or the window refuses clicks, nor while it
        // is hidden or disabled.
        bool reachable (juce::Component& c, juce::Point<int> local)
        {
            // The control is treated as hidden only when it is neither showing nor visible. The
            // loop below then requires the control and each of its parents up to the top to be
            // visible and enabled.
            if (! c.isShowing() && ! c.isVisible())
                return false;
            for (auto* p = &c; p != nullptr; p = p->getParentComponent())
                if (! p->isVisible() || ! p->isEnabled())
                    return false;
            // The point is turned into window coordinates and hit-tested there. Anything lying
            // over the control at that point, such as a layer that takes the clicks, makes the
            // control unreachable.
            const auto at = content->getLocalPoint (&c, local);
            auto* hit = content->getComponentAt (at);
            return hit == &c || (hit != nullptr && c.isParentOf (hit));
        }

        bool reachable (juce::Component& c) { return reachable (c, c.getLocalBounds().getCentre()); }

        // A refused click is logged with "(refused)" and returns false, so callers skip what would
        // follow it, such as waiting for the window.
        bool click (juce::Button& b, const std::string& what)
        {
            if (! reachable (b))
            {
                log (what + " (refused)");
                return false;
            }
            log (what);
            // triggerClick posts the click as a message; the pump lets it run before the step goes
            // on.
            b.triggerClick();
            pump (5);
            return true;
        }

        // Drags a slider through the positions given (fractions of its
        // travel, 0 at the minimum end), recording each value as the user's.
        void dragLinear (juce::Slider& s, const std::string& key, const std::string& what, std::vector<double> fractions)
        {
            if (! reachable (s))
            {
                log (what + " (refused)");
                return;
            }

            const auto b = s.getLocalBounds().toFloat();
            // at(f) keeps 6 pixels clear at each end of the slider: on a slider 212 pixels high, f
            // = 0 lies 6 pixels above the bottom and f = 0.5 lies 106 pixels above it.
            const auto at = [&b] (double f) { return juce::Point<float> (b.getCentreX(), b.getBottom() - 6.0f - (float) f * (b.getHeight() - 12.0f)); };

            const auto down = at (fractions.front());
            // The value shown after the press and after each drag point is allowed, since the
            // window may send any of them to the unit.
            s.mouseDown (eventAt (s, down, down));
            userSet (key);
            for (auto f : fractions)
            {
                s.mouseDrag (eventAt (s, at (f), down));
                userSet (key);
            }
            // The release lands on the last drag point, so it adds no movement of its own.
            s.mouseUp (eventAt (s, at (fractions.back()), down));
            log (what + " to " + text (s.getValue()));
        }

        // Turns a knob along its arc to the fraction of its travel given.
        void turnKnob (juce::Slider& s, const std::string& key, const std::string& what, double fraction)
        {
            if (! reachable (s))
            {
                log (what + " (refused)");
                return;
            }

            const auto params = s.getRotaryParameters();
            const auto c = s.getLocalBounds().toFloat().getCentre();
            // The pointer moves on a circle of radius 0.4 of the knob's smaller side. Because y is
            // -cos, angle 0 points straight up and the angle grows clockwise, as the rotary
            // parameters count.
            const auto r = 0.4f * (float) juce::jmin (s.getWidth(), s.getHeight());
            const auto angleOf = [&] (double f) { return params.startAngleRadians + (float) f * (params.endAngleRadians - params.startAngleRadians); };
            const auto at = [&] (double angle) { return c + juce::Point<float> (r * std::sin ((float) angle), -r * std::cos ((float) angle)); };

            // The current value as a fraction of the range, with the range kept at 1 or more: a
            // knob running 0 to 60 and set to 30 gives 0.5.
            const auto current = (s.getValue() - s.getMinimum()) / juce::jmax (1.0, s.getMaximum() - s.getMinimum());
            const auto down = at (angleOf (current));
            s.mouseDown (eventAt (s, down, down));
            // Eight drag points spaced evenly from the current fraction to the target: from 0.2 to
            // 1.0, point 4 lies at 0.6.
            for (int k = 1; k <= 8; ++k)
            {
                s.mouseDrag (eventAt (s, at (angleOf (current + (fraction - current) * k / 8.0)), down));
                userSet (key);
            }
            s.mouseUp (eventAt (s, at (angleOf (fraction)), down));
            log (what + " to " + text (s.getValue()));
        }

        // Chooses an item from a combo box's list, as its popup does.
        void choose (juce::ComboBox& box, int id, const std::vector<std::string>& keys, const std::string& what)
        {
            if (! reachable (box))
            {
                log (what + " (refused)");
                return;
            }
            log (what + " " + std::to_string (id));
            std::function<void()> action;
            // The search covers submenus too. If no item has an action, only setSelectedId takes
            // effect.
            for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
                if (it.getItem().itemID == id && it.getItem().action != nullptr)
                    action = it.getItem().action;

            // What the user chose is recorded in the same turn of the message
            // loop, before a report still on its way can put the unit's value
            // on the box.
            juce::MessageManager::callAsync ([this, &box, id, action, keys]
            {
                box.setSelectedId (id);
                if (action)
                    action();
                for (const auto& k : keys)
                    userSet (k);
            });
            // The pump runs the posted callback before choose returns.
            pump (5);
        }

        // Types into a label: opens its editor, types, presses return.
        // The value typed is recorded as the user's (under key, if given)
        // before a report still on its way can put the unit's on the control.
        void type (juce::Label& label, const juce::String& typed, const std::string& what, const std::string& key = {})
        {
            if (! reachable (label))
            {
                log (what + " (refused)");
                return;
            }
            log (what + " '" + typed.toStdString() + "'");
            // hideEditor(false) keeps the typed text, so the label takes it as if return had been
            // pressed. If the label gives no editor nothing is typed, but the key's value is still
            // recorded.
            label.showEditor();
            if (auto* editor = label.getCurrentTextEditor())
            {
                editor->setText (typed, false);
                label.hideEditor (false);
            }
            if (! key.empty())
                userSet (key);
            pump (10);
        }

        // Press at from, drag through the midpoint to to, release there. Only the starting point
        // is checked for reachability.
        void dragView (juce::Component& view, juce::Point<float> from, juce::Point<float> to, const std::string& what)
        {
            if (! reachable (view, from.toInt()))
            {
                log (what + " (refused)");
                return;
            }
            log (what);
            view.mouseDown (eventAt (view, from, from));
            view.mouseDrag (eventAt (view, (from + to) / 2.0f, from));
            view.mouseDrag (eventAt (view, to, from));
            view.mouseUp (eventAt (view, to, from));
            pump (10);
        }

        //======================================================================
        // What the window shows.
        Shown shown()
        {
            auto& w = window();
            Shown s;
            // The keys are the unit's command codes, so shown() and held() can be compared key by
            // key.
            s["GA"] = w.getRight().getMasterSliderValue();
            s["SE"] = w.getRight().getAnalogComboValue();
            s["MU"] = RightComponent::getMuteStatus() ? 1 : 0;
            // OP is the inverse of bypass: with bypass on, OP shows 0.
            s["OP"] = RightComponent::getByPassStatus() ? 0 : 1;
            s["ML"] = LeftComponent::getMlValue();
            s["NL"] = LeftComponent::getNlValue();
            s["CR"] = LeftComponent::getM48v() ? 1 : 0;
            // MT/5 shows 1 only while measure mode is on and 48V is enabled as well.
            s["MT/5"] = LeftComponent::getM48v() && w.getLeft().getEnable48vState() ? 1 : 0;
            s["LV/1"] = BottomPanelComponent::getSliderValueLevel1();
            s["LV/3"] = BottomPanelComponent::getSliderValueLevel3();
            s["LV/5"] = BottomPanelComponent::getSliderValueLevel5();
            s["LV/7"] = BottomPanelComponent::getSliderValueLevel7();
            s["MT/1"] = BottomPanelComponent::getM1Mute() ? 1 : 0;
            s["MT/2"] = BottomPanelComponent::getM2Mute() ? 1 : 0;
            s["MT/3"] = BottomPanelComponent::getM3Mute() ? 1 : 0;
            s["MT/4"] = BottomPanelComponent::getM4Mute() ? 1 : 0;

            // CS appears only when the combo's value maps to clock commands, and SC only when that
            // mapping carries a sample clock.
            if (const auto clock = clockSourceCommands (w.getBottomSystem().getComboCSValue()))
            {
                s["CS"] = clock->source;
                if (clock->sampleClock)
                    s["SC"] = *clock->sampleClock;
            }

            // Filter taps 1 to 5 map to 256 << (taps - 1): 1 gives 256, 3 gives 1024, 5 gives
            // 4096. Any other value shows no AP.
            const auto taps = w.getBottomSystem().getComboFilterValue();
            if (taps >= 1 && taps <= 5)
                s["AP"] = 256 << (taps - 1);

            // FO appears only when the stereo format and sub choices together name a known
            // configuration.
            if (const auto c = findOutputConfiguration (w.getBottomSystem().getComboSFValue(), w.getBottomSystem().getComboSubValue()))
                s["FO"] = c->code;

            auto& comp = w.getBottomSave();
            // For the band the compressor panel shows, the values come from its knobs and the
            // on/off from the bypass flag, not from the file.
            const auto band = (int) BottomSaveComponent::lmtNum;
            for (int p = 0; p < CompressorSettings::numParameters; ++p)
                s[lmKey (band, p)] = comp.getKnob ((CompressorSettings::Parameter) p).getValue();
            s[lmKey (band, CompressorSettings::onOffIndex)] = BottomSaveComponent::lmtBypass ? 1 : 0;

            // The other bands: the compressor settings file, which the panel
            // shows when its band is chosen.
            juce::MemoryBlock lmt;
            juce::File (CacheFiles::path (CacheFiles::lmt)).loadFileAsData (lmt);
            // A missing file, or one shorter than 32 bytes, leaves the other bands out of the map,
            // so they are not compared.
            if (lmt.getSize() >= 32)
            {
                const auto* bytes = static_cast<const std::uint8_t*> (lmt.getData());
                for (int b = 0; b < 4; ++b)
                {
                    if (b == band)
                        continue;
                    for (int p = 0; p < 4; ++p)
                        s[lmKey (b, p)] = bytes[4 * b + p];
                    s[lmKey (b, 4)] = bytes[16 + 4 * b];
                    s[lmKey (b, 5)] = bytes[16 + 4 * b + 1];
                    // Any nonzero on/off byte counts as 1, the same reading held() applies to the
                    // unit's bytes.
                    s[lmKey (b, 6)] = bytes[16 + 4 * b + 2] != 0 ? 1 : 0;
                }
            }

            auto& view = w.getCenter().getResponseView();
            // CP/0, CP/1 and CP/2 are the blue, green and red markers in that order; held() fills
            // them from the first three CP values of the unit's state.
            s["CP/0"] = view.getCurrentPosBlue();
            s["CP/1"] = view.getCurrentPosGreen();
            s["CP/2"] = view.getCurrentPosRed();

            // A value shown as unknown (dimmed) claims nothing about the unit.
            for (auto it = s.begin(); it != s.end();)
                it = shownAsKnown (it->first) ? std::next (it) : s.erase (it);
            return s;
        }

        // Whether the window shows the value of this key as known for the
        // selected unit.
        static bool shownAsKnown (const std::string& key)
        {
            // known asks the shared unitValues whether a control is known; the index picks the
            // band for per-band controls.
            const auto known = [] (UserControl c, int index = 0) { return unitValues.isKnown ({ c, index }); };
            // Reads the integer that starts at the given character: for "LM/2/1", number(3) is 2
            // and number(5) is 1.
            const auto number = [&key] (std::size_t at) { return std::atoi (key.c_str() + at); };

            if (key == "GA") return known (UserControl::masterLevel);
            if (key == "SE") return known (UserControl::inputSource);
            if (key == "MU") return known (UserControl::mute);
            if (key == "OP") return known (UserControl::bypass);
            if (key == "ML") return known (UserControl::micGain);
            if (key == "NL") return known (UserControl::signalLevel);
            if (key == "CR") return known (UserControl::measureMode);
            // MT/5 is tested before the general "MT/" prefix because it depends on two controls.
            if (key == "MT/5") return known (UserControl::measureMode) && known (UserControl::phantomPower);
            // LV keys use odd numbers; n/2+1 turns LV/1, 3, 5 and 7 into bands 1 to 4.
            if (key.rfind ("LV/", 0) == 0) return known (UserControl::bandLevel, number (3) / 2 + 1);
            if (key.rfind ("MT/", 0) == 0) return known (UserControl::bandMute, number (3));
            if (key == "CS" || key == "SC") return known (UserControl::clockSource);
            if (key == "AP") return known (UserControl::filterTap);
            if (key == "FO") return known (UserControl::stereoFormat) && known (UserControl::sub);
            if (key.rfind ("CP/", 0) == 0) return known (UserControl::crossoverMarkers);
            if (key.rfind ("LM/", 0) == 0)
            {
                // The band shown: its knobs; the other bands: the settings file.
                const auto band = number (3);
                const auto parameter = number (5);
                // Bands other than the one shown are read from the settings file and always count
                // as known.
                if (band != (int) BottomSaveComponent::lmtNum)
                    return true;
                return parameter == CompressorSettings::onOffIndex ? known (UserControl::compressorOnOff)
                                                                   : known (UserControl::compressorParameter, parameter);
            }
            // Any key not named above counts as known.
            return true;
        }

        static std::string lmKey (int band, int parameter)
        {
            return "LM/" + std::to_string (band) + "/" + std::to_string (parameter);
        }

        // What the unit holds, in the same terms.
        static Shown held (const unit::StateDocument& d)
        {
            Shown s;
            for (const auto& [key, values] : d.settings)
            {
                // Keys without values are skipped. Every key except CP keeps its last value.
                if (values.empty())
                    continue;
                if (key == "CP")
                {
                    // Up to three CP values become CP/0 to CP/2, in the order the state lists
                    // them.
                    for (size_t k = 0; k < values.size() && k < 3; ++k)
                        s["CP/" + std::to_string (k)] = values[k];
                }
                else
                    s[key] = values.back();
            }

            // The unit's compressor bytes use the same 32-byte layout as the cache file read in
            // shown(), so both sides produce the same LM keys.
            if (d.lmt.size() >= 32)
                for (int b = 0; b < 4; ++b)
                {
                    for (int p = 0; p < 4; ++p)
                        s[lmKey (b, p)] = d.lmt[(size_t) (4 * b + p)];
                    s[lmKey (b, 4)] = d.lmt[(size_t) (16 + 4 * b)];
                    s[lmKey (b, 5)] = d.lmt[(size_t) (16 + 4 * b + 1)];
                    s[lmKey (b, 6)] = d.lmt[(size_t) (16 + 4 * b + 2)] != 0 ? 1 : 0;
                }
            return s;
        }

        //======================================================================
        // Where the values a unit may receive come from.
        // A value counts for the commands the unit receives from the
        // moment given on (its count of commands received then).
        struct Allowed { double value; std::uint64_t from; };

        // Entries only pile up; an allowed value never runs out, it only has a starting point.
        void allow (int slot, const std::string& key, double value, std::uint64_t from)
        {
            allowed[slot][key].push_back ({ value, from });
        }

        // Taken before each step: what the user sets in it counts from here.
        void startStep()
        {
            // With no unit selected, or no answer from it, stepStart keeps its earlier value.
            if (selected() != 0)
                if (const auto d = selectedUnit().state())
                {
                    stepStart = d->received;
                    stepStarts.push_back ({ stepLog.size(), selected(), stepStart });
                }
        }

        // The step the selected unit's command number `at` came in (as far
        // as the steps' starts tell), for a finding to point at.
        std::string stepOf (int slot, std::uint64_t at) const
        {
            // Takes the last start recorded for this slot at or below `at`. Starts taken while the
            // other unit was selected do not count.
            const StepStart* last = nullptr;
            for (const auto& s : stepStarts)
                if (s.slot == slot && s.received <= at)
                    last = &s;
            return last == nullptr ? std::string ("before the first step")
                                   : "at or after step " + std::to_string (last->logIndex);
        }

        // A key missing from shown() because it is unknown allows nothing. The value counts from
        // the start of the current step, so a command sent at any point within the step matches
        // it.
        void userSet (const std::string& key)
        {
            const auto s = shown();
            if (const auto it = s.find (key); it != s.end())
                allow (selected(), key, it->second, stepStart);
        }

        // The unit reports what it holds: each value is one it reported.
        // Asked right before a selection or right after a change on the
        // unit, with no message handled in between, so that nothing the
        // window sends counts as reported.
        void unitReports (int slot)
        {
            // Without a state answer, this report allows nothing for the slot.
            if (const auto d = units[(size_t) slot - 1]->state())
            {
                for (const auto& [key, value] : held (*d))
                    allow (slot, key, value, d->received);
                names[slot].insert (d->name);
            }
        }

        //======================================================================
        void select (int slot)
        {
            auto& top = window().getTop();
            // The state is taken before the click, so the values the unit sends in answer to the
            // selection are already allowed.
            unitReports (slot);
            if (! click (top.getAddressButton (slot), "select unit " + std::to_string (slot)))
                return;

            // A refused click leaves the earlier selection and both flags as they were.
            selectedSlot = slot;
            toldSinceSelection = false;
            markersMovedSinceApply = false;   // the unit reports its markers
            pump (100);
        }

        void settleBriefly()
        {
            pump (5);
        }

        // Where VELD72 told the user to select the unit again, the user does.
        bool reselectIfTold()
        {
            // toldSeen marks how far the alerts have been read, so each alert is logged once.
            for (; toldSeen < told.size(); ++toldSeen)
            {
                log ("told: " + told[toldSeen]);
                if (told[toldSeen].find ("select the unit again") != std::string::npos)
                    toldSinceSelection = true;
            }

            // No reselection unless the user was told since the last selection and the window
            // still has this slot selected.
            if (! toldSinceSelection || window().getTop().getSelectedUnit() != selected())
                return false;

            // The window may refuse clicks while it is busy; it gets up to 3 seconds to accept
            // them before the click.
            runUntil ([this] { return acceptsClicks (window()); }, 3000);
            select (selected());
            return true;
        }

        // No more losses; what is under way ends; a selection where the
        // user was told to make one.
        void settle()
        {
            log ("settle");
            // Losses stop on both units before the wait, so blocks sent from here on arrive.
            for (auto& u : units)
                u->request ("drop-pieces 0");
            runUntil ([this] { return acceptsClicks (window()); }, 5000);
            pump (150);

            // On a busy machine the selection's own blocks may be told lost
            // too (datagrams the system dropped): the user selects again.
            for (int again = 0; again < 4 && reselectIfTold(); ++again)
            {
                // Each reselection gets its own wait. At most four are tried, after which the run
                // goes on.
                runUntil ([this] { return acceptsClicks (window()); }, 5000);
                pump (150);
            }
        }

        //======================================================================
        void compareScreenWithUnit()
        {
            const auto d = selectedUnit().state();
            if (! d)
            {
                findings.push_back ("the selected unit did not give its state");
                return;
            }

            const auto unitHolds = held (*d);
            const auto screen = shown();

            for (const auto& [key, value] : screen)
            {
                // Markers moved but not applied are not on the unit yet, so CP is not compared
                // until an apply or a selection resets the flag.
                if (key.rfind ("CP/", 0) == 0 && markersMovedSinceApply)
                    continue;
                // SC is compared only when CS is not shown or shows 1.
                if (key == "SC" && screen.count ("CS") != 0 && ! same (screen.at ("CS"), 1))
                    continue;

                // A value shown as known but missing from the unit's state is also a finding.
                const auto it = unitHolds.find (key);
                if (it == unitHolds.end())
                    findings.push_back ("after step " + std::to_string (stepLog.size() - 1) + " the window shows " + key + " "
                                        + text (value) + ", the unit holds none");
                else if (key == "OP" ? ((it->second != 0) != (value != 0)) : ! same (it->second, value))
                    findings.push_back ("after step " + std::to_string (stepLog.size() - 1) + " the window shows " + key + " "
                                        + text (value) + ", the unit holds " + text (it->second));
            }

            // The slot's label must read exactly the name the unit reports.
            const auto label = window().getTop().getUnitLabel (selected()).getText().toStdString();
            if (label != d->name)
                findings.push_back ("after step " + std::to_string (stepLog.size() - 1) + " the window names the unit '" + label + "', the unit is named '" + d->name + "'");
        }

        // Each value a unit received: set by the user while it was selected,
        // or reported by that unit itself. Settings that take two values
        // only (on and off) are left to the comparison above.
        void checkCommandsReceived()
        {
            for (int slot = 1; slot <= 2; ++slot)
            {
                // index counts the unit's logged coded commands from 0, the same count as the
                // received value from startStep and unitReports. A value allowed from n covers
                // command n and every later one.
                std::uint64_t index = 0;
                for (const auto& command : units[(size_t) slot - 1]->commandsReceived())
                {
                    const auto at = index++;
                    std::istringstream words (command);
                    std::string code;
                    words >> code;

                    std::vector<double> args;
                    // Numbers are read until the first word that is not a number, so a name yields
                    // no arguments.
                    for (double v; words >> v;)
                        args.push_back (v);

                    std::string key;
                    double value = 0;

                    if (code == "UN")
                    {
                        // The name is the text after "UN " with its first and last characters
                        // dropped: 'UN "Room 7"' gives Room 7. A name under two characters is kept
                        // as it is.
                        const auto name = command.size() > 3 ? command.substr (3) : std::string();
                        const auto unquoted = name.size() >= 2 ? name.substr (1, name.size() - 2) : name;
                        if (names[slot].count (unquoted) == 0)
                            findings.push_back ("unit " + std::to_string (slot) + " received " + command
                                                + ", a name neither typed nor reported");
                        continue;
                    }

                    if ((code == "GA" || code == "ML" || code == "NL" || code == "SE" || code == "CS"
                         || code == "SC" || code == "AP" || code == "FO") && args.size() == 1)
                    {
                        key = code;
                        value = args[0];
                    }
                    else if (code == "LV" && args.size() == 2)
                    {
                        // The key takes the band number as sent: "LV 3 -12" gives key LV/3 with
                        // value -12.
                        key = "LV/" + text (args[0]);
                        value = args[1];
                    }
                    else if (code == "LM" && args.size() == 1)
                    {
                        // One LM argument packs band, parameter and position: 0x020105 (131333)
                        // gives band 2, parameter 1, position 5, so key LM/2/1 with value 5.
                        const auto v = (int) args[0];
                        const auto parameter = (v >> 8) & 0xff;
                        // On/off takes two values only, so it is left to the screen comparison.
                        if (parameter == CompressorSettings::onOffIndex)
                            continue;
                        key = lmKey (v >> 16, parameter);
                        value = v & 0xff;
                    }
                    else
                        continue;

                    const auto& values = allowed[slot][key];
                    // A command passes when one allowed value for this slot and key counts from
                    // this command's index or earlier and matches it within same().
                    if (std::none_of (values.begin(), values.end(), [value, at] (const Allowed& a) { return a.from <= at && same (a.value, value); }))
                        findings.push_back ("unit " + std::to_string (slot) + " received " + command + " (" + key + " "
                                            + text (value) + "), a value neither set by the user on it nor reported by it ("
                                            + stepOf (slot, at) + ")");
                }
            }
        }

        //======================================================================
        // The steps.
        using Step = void (ScreenCheck::*)();
        struct Weighted { int weight; Step step; const char* name; };

        void scriptedStep (const std::string& line)
        {
            std::istringstream words (line);
            std::string first;
            words >> first;

            if (first == "unit")
            {
                int slot = 1;
                double share = 0;
                std::string loses;
                // "unit 2 loses 1" reads slot 2, the word "loses" and share 1. A line that does
                // not parse keeps slot 1 and share 0.
                words >> slot >> loses >> share;
                log (line);
                // The loss stays in force until a later "drop-pieces 0", which settle sends.
                units[(size_t) slot - 1]->request ("drop-pieces " + text (share));
                return;
            }

            if (first == "select")
            {
                int slot = 1;
                words >> slot;
                select (slot);
                return;
            }

            if (first == "settle")
            {
                settle();
                return;
            }

            for (const auto& w : stepTable())
                if (first == w.name)
                {
                    (this->*w.step)();
                    return;
                }

            // An unknown name adds a finding, and the script goes on with its next line.
            findings.push_back ("no step named " + first);
        }

        void randomStep()
        {
            const auto& table = stepTable();
            int total = 0;
            for (const auto& w : table)
                total += w.weight;

            // Picks each step with a chance of its weight over the total. The weights sum to 122,
            // so undo comes up 9 times in 122. A pick of 10 passes dragMaster's 8 and lands on
            // dragMicGain with 2 left.
            auto pick = uniform (0, total - 1);
            for (const auto& w : table)
            {
                if (pick < w.weight)
                {
                    (this->*w.step)();
                    return;
                }
                pick -= w.weight;
            }
        }

        static const std::vector<Weighted>& stepTable()
        {
            // #name turns the method name into the step's name, so a script line names a step
            // exactly as its method is named.
            #define STEP(weight, name) Weighted { weight, &ScreenCheck::name, #name }
            static const std::vector<Weighted> table {
                STEP (8, dragMaster),       STEP (5, dragMicGain),
                STEP (5, dragSignal),       STEP (8, dragBandLevel),
                STEP (5, clickBandMute),    STEP (4, clickMasterMute),
                STEP (3, clickBypass),      STEP (3, clickMeasure),
                STEP (2, click48V),         STEP (2, clickChannel),
                STEP (4, chooseSource),     STEP (3, chooseClock),
                STEP (3, chooseOutputs),    STEP (3, chooseFilterTap),
                STEP (8, turnCompressorKnob), STEP (3, typeCompressorValue),
                STEP (3, chooseCompressorBand), STEP (3, clickCompressorOnOff),
                STEP (2, typeCrossover),    STEP (3, dragMarker),
                STEP (1, chooseSlope),      STEP (1, applyCrossover),
                STEP (2, switchView),       STEP (3, dragCurve),
                STEP (1, applyCurve),       STEP (1, resetCurve),
                STEP (2, typeUnitName),
                STEP (9, undo),             STEP (6, redo),
                STEP (4, switchUnit),       STEP (4, unitFrontPanel),
                STEP (3, unitReportsAgain), STEP (5, lossyBlocks),
            };
            #undef STEP
            return table;
        }

        // Sliders: drags stay above the lowest fifth of the travel, where
        // the stale values lie.
        std::vector<double> dragPath()
        {
            std::vector<double> path;
            // One to four drag points, each at least 0.2 of the way along the travel.
            const int n = uniform (1, 4);
            for (int k = 0; k < n; ++k)
                path.push_back (real (0.2, 1.0));
            return path;
        }

        void dragMaster()  { dragLinear (juce_child<juce::Slider> (window().getRight(), "master"), "GA", "drag master level", dragPath()); }
        void dragMicGain() { dragLinear (juce_child<juce::Slider> (window().getLeft(), "micGain"), "ML", "drag mic gain", dragPath()); }
        void dragSignal()  { dragLinear (juce_child<juce::Slider> (window().getLeft(), "signal"), "NL", "drag signal level", dragPath()); }

        void dragBandLevel()
        {
            // Bands 1 to 4 map to LV/1, 3, 5 and 7 (2*band-1), the numbers shownAsKnown turns back
            // into bands.
            const int band = uniform (1, 4);
            dragLinear (juce_child<juce::Slider> (window().getBottomPanel(), "level" + juce::String (band)),
                        "LV/" + std::to_string (2 * band - 1), "drag output " + std::to_string (band) + " level", dragPath());
        }

        void clickBandMute()
        {
            const int band = uniform (1, 4);
            click (juce_child<juce::Button> (window().getBottomPanel(), "mute" + juce::String (band)), "click output " + std::to_string (band) + " mute");
        }

        void clickMasterMute() { click (juce_child<juce::Button> (window().getRight(), "mute"), "click master mute"); }
        void clickBypass()     { click (juce_child<juce::Button> (window().getRight(), "bypass"), "click bypass"); }
        void clickMeasure()    { click (juce_child<juce::Button> (window().getLeft(), "measure"), "click measure mode"); }
        void click48V()        { click (juce_child<juce::Button> (window().getLeft(), "48V"), "click 48V"); }

        void clickChannel()
        {
            static const char* const ids[] = { "L", "R", "STEREO" };
            const auto* id = ids[uniform (0, 2)];
            click (juce_child<juce::Button> (window().getLeft(), id), std::string ("click ") + id);
        }

        void chooseSource()
        {
            // Combo ids start at 1. The source box is offered ids 1 and 2, the clock 1 to 6, the
            // stereo format and sub 1 to 3, the filter tap 1 to 5.
            choose (juce_child<juce::ComboBox> (window().getRight(), "source"), uniform (1, 2), { "SE" }, "choose input source");
        }

        void chooseClock()
        {
            // A clock choice can change both CS and SC, so both are recorded.
            choose (juce_child<juce::ComboBox> (window().getBottomSystem(), "clockSource"), uniform (1, 6), { "CS", "SC" }, "choose clock source");
        }

        void chooseOutputs()
        {
            const bool format = chance (0.5);
            // Either box changes the output configuration, so FO is recorded for both.
            choose (juce_child<juce::ComboBox> (window().getBottomSystem(), format ? "stereoFormat" : "sub"), uniform (1, 3), { "FO" },
                    format ? "choose stereo format" : "choose sub");
        }

        void chooseFilterTap()
        {
            choose (juce_child<juce::ComboBox> (window().getBottomSystem(), "filterTap"), uniform (1, 5), { "AP" }, "choose filter tap");
        }

        void turnCompressorKnob()
        {
            const int p = uniform (0, CompressorSettings::numParameters - 1);
            // Only the knobs of the band the panel shows are turned, so the key uses lmtNum. The
            // target fraction stays above 0.15.
            turnKnob (window().getBottomSave().getKnob ((CompressorSettings::Parameter) p), lmKey (BottomSaveComponent::lmtNum, p),
                      "turn compressor knob " + std::to_string (p), real (0.15, 1.0));
        }

        void typeCompressorValue()
        {
            const int p = uniform (0, CompressorSettings::numParameters - 1);
            const auto param = (CompressorSettings::Parameter) p;
            // The position stays above the lowest sixth of the parameter's range: for positions 0
            // to 60 it is drawn from 10 to 60.
            const int position = uniform (CompressorSettings::minPosition (param) + (CompressorSettings::maxPosition (param) - CompressorSettings::minPosition (param)) / 6,
                                          CompressorSettings::maxPosition (param));
            // The label gets the text that position displays as, recorded under the shown band's
            // key.
            type (window().getBottomSave().getValueLabel (param), CompressorSettings::displayText (param, position),
                  "type compressor value " + std::to_string (p), lmKey (BottomSaveComponent::lmtNum, p));
        }

        void chooseCompressorBand()
        {
            // No keys are passed, so a band choice allows no value.
            choose (window().getBottomSave().getBandBox(), uniform (1, 4), {}, "choose compressor band");
        }

        void clickCompressorOnOff() { click (window().getBottomSave().getOnOffButton(), "click compressor on/off"); }

        void typeCrossover()
        {
            auto& panel = window().getBottomPanel();
            juce::Label* labels[] = { panel.getFreqLabel1(), panel.getFreqLabel2(), panel.getFreqLabel3() };
            const int k = uniform (0, 2);
            // A typed frequency from 40 to 16000 moves a marker without applying it, so CP is not
            // compared until the next apply or selection.
            type (*labels[k], juce::String (uniform (40, 16000)), "type crossover " + std::to_string (k + 1));
            markersMovedSinceApply = true;
        }

        void dragMarker()
        {
            auto& view = window().getCenter().getResponseView();
            const int positions[] = { view.getCurrentPosBlue(), view.getCurrentPosGreen(), view.getCurrentPosRed() };
            const auto from = (float) positions[uniform (0, 2)];
            const auto to = (float) uniform (30, view.getWidth() - 30);
            // Drags along height 120, from a marker's position to a point at least 30 pixels from
            // each side.
            dragView (view, { from, 120.0f }, { to, 120.0f }, "drag crossover marker from " + text (from) + " to " + text (to));
            markersMovedSinceApply = true;
        }

        void chooseSlope()
        {
            auto& box = window().getCenter().getResponseView().getSlopeBox();
            // jmax keeps the range valid for a box with no items.
            choose (box, uniform (1, juce::jmax (1, box.getNumItems())), {}, "choose crossover slope");
        }

        void applyCrossover()
        {
            if (click (window().getCenter().getResponseView().getApplyButton(), "click Apply CrossOver"))
            {
                markersMovedSinceApply = false;
                // Applying may change FO, so the configuration the window shows afterwards is
                // allowed.
                userSet ("FO");
                runUntil ([this] { return acceptsClicks (window()); }, 3000);
            }
        }

        void switchView()
        {
            auto& center = window().getCenter();
            if (chance (0.5))
                click (center.getResponseButton(), "show the response view");
            else
                click (center.getCurveDesignButton(), "show the curve design");
        }

        void dragCurve()
        {
            auto& editor = window().getCenter().getCurveEditor();
            const auto end = chance (0.5) ? editor.getP1() : editor.getP2();
            const auto to = juce::Point<float> ((float) end.x, (float) uniform (20, editor.getHeight() - 20));
            // Moves one end point of the curve straight up or down, staying at least 20 pixels
            // inside the editor.
            dragView (editor, end.toFloat(), to, "drag curve end point to " + text (to.y));
        }

        void applyCurve()
        {
            if (click (window().getCenter().getCurveEditor().getApplyButton(), "click APPLY CURVE DESIGN"))
                runUntil ([this] { return acceptsClicks (window()); }, 5000);
        }

        void resetCurve()
        {
            if (click (window().getCenter().getCurveEditor().getResetButton(), "click RESET TO FLAT"))
                runUntil ([this] { return acceptsClicks (window()); }, 5000);
        }

        void typeUnitName()
        {
            const int slot = uniform (1, 2);
            const auto name = "Room " + std::to_string (uniform (1, 999));
            // The name is allowed before it is typed, for the slot selected at the time, whichever
            // slot's label receives it.
            names[selected()].insert (name);
            type (window().getTop().getUnitLabel (slot), name, "type unit name in slot " + std::to_string (slot));
        }

        // Undo and redo, by the keys or from the file menu.
        void undo() { history (true); }
        void redo() { history (false); }

        void history (bool back)
        {
            auto& top = window().getTop();
            const auto& items = top.historyItems;
            // undoName and redoName are optional callbacks; an unset one gives an empty name.
            const auto name = back ? (items.undoName ? items.undoName() : juce::String())
                                   : (items.redoName ? items.redoName() : juce::String());
            const auto before = shown();

            if (chance (0.5))
            {
                // Half of the redo key presses use Ctrl+Shift+Z and half use Ctrl+Y; undo always
                // uses Ctrl+Z.
                const bool shiftZ = ! back && chance (0.5);
                log (std::string (back ? "Ctrl+Z" : (shiftZ ? "Ctrl+Shift+Z" : "Ctrl+Y")) + " (" + name.toStdString() + ")");
                const juce::KeyPress key (back || shiftZ ? 'z' : 'y',
                                          shiftZ ? juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier
                                                 : juce::ModifierKeys::ctrlModifier, 0);
                window().getUndo().keyPressed (key, &window());
            }
            else
            {
                // An empty name counts as a greyed menu item, and nothing is chosen.
                if (name.isEmpty() || ! reachable (top.getMenuButton()))
                {
                    log (std::string (back ? "menu Undo" : "menu Redo") + " (greyed or refused)");
                    return;
                }
                log ("menu " + name.toStdString());
                top.fileMenuItemChosen (back ? TopComponent::undoMenuItem : TopComponent::redoMenuItem);
            }

            pump (30);
            // Every value that changed or newly appeared since before the step is allowed for the
            // selected unit, since undo or redo may send it.
            const auto after = shown();
            for (const auto& [key, value] : after)
                if (before.count (key) == 0 || ! same (before.at (key), value))
                    allow (selected(), key, value, stepStart);

            // "Apply CrossOver" undone or redone sends the markers it shows.
            // Undoing a marker step leaves them as they were: after an
            // apply, shown as the unit runs them, or moved; redoing one
            // moves them again.
            if (name.containsIgnoreCase ("Apply CrossOver"))
                markersMovedSinceApply = false;
            else if ((name.containsIgnoreCase ("marker") || name.containsIgnoreCase ("crossover")) && ! back)
                markersMovedSinceApply = true;
            // Waits up to 5 seconds for the window to accept clicks again, so the next step finds
            // it idle.
            runUntil ([this] { return acceptsClicks (window()); }, 5000);
        }

        void switchUnit()
        {
            select (selected() == 1 ? 2 : 1);
        }

        // A setting changed on the unit itself, which reports it.
        void unitFrontPanel()
        {
            const int slot = uniform (1, 2);
            std::string change;
            switch (uniform (0, 5))
            {
                case 0:  change = "GA " + std::to_string (uniform (-30, 6)); break;
                case 1:  change = "LV " + std::to_string (2 * uniform (1, 4) - 1) + " " + std::to_string (uniform (-30, 15)); break;
                case 2:  change = "MU " + std::to_string (uniform (0, 1)); break;
                case 3:  change = "OP " + std::to_string (uniform (0, 1)); break;
                case 4:  change = "SE " + std::to_string (uniform (0, 1)); break;
                default: change = "UN Stage " + std::to_string (uniform (1, 99)); break;
            }
            log ("unit " + std::to_string (slot) + " front panel: " + change);
            // Case 1 can give "LV 5 -12", sent as "front LV 5 -12"; the default case renames the
            // unit on its own side.
            units[(size_t) slot - 1]->request ("front " + change);
            unitReports (slot);
            pump (20);
        }

        void unitReportsAgain()
        {
            const int slot = uniform (1, 2);
            log ("unit " + std::to_string (slot) + " reports its state again");
            // The state is taken before "report" is sent, so the values the report carries are
            // allowed before they arrive.
            unitReports (slot);
            units[(size_t) slot - 1]->request ("report");
            pump (30);
        }

        // The blocks of a selection or of the unit's state sent again are
        // cut off: a share of their datagrams is lost on the way.
        void lossyBlocks()
        {
            const auto share = real (0.02, 0.5);
            // The unit not selected loses its datagrams 7 times in 10.
            const int slot = chance (0.7) ? (selected() == 1 ? 2 : 1) : selected();
            log ("unit " + std::to_string (slot) + " loses " + text (share) + " of its blocks' datagrams");
            units[(size_t) slot - 1]->request ("drop-pieces " + text (share));

            if (chance (0.7))
                select (slot);
            else
            {
                log ("unit " + std::to_string (slot) + " reports its state again");
                unitReports (slot);
                units[(size_t) slot - 1]->request ("report");
                pump (100);
            }

            // Losses end with the step, so they do not carry into the next one.
            units[(size_t) slot - 1]->request ("drop-pieces 0");
            log ("unit " + std::to_string (slot) + " loses nothing");
        }

        template <typename ControlType>
        static ControlType& juce_child (juce::Component& parent, const juce::String& id)
        {
            return child<ControlType> (parent, id);
        }

        //======================================================================
        static constexpr int checkEvery = 25;

        const std::uint32_t seed;
        const int steps;
        // mt19937 yields the same sequence for a given seed on every platform, so the seed printed
        // with a failure repeats the same draws.
        std::mt19937 random;

        // units[0] is slot 1 and units[1] is slot 2.
        std::vector<std::unique_ptr<UnitProcess>> units;
        std::unique_ptr<MainContentComponent> content;

        // Stays 0 until the first selection whose click is accepted.
        int selectedSlot = 0;
        bool markersMovedSinceApply = false;
        bool toldSinceSelection = false;
        std::vector<std::string> told;
        size_t toldSeen = 0;

        // allowed[slot][key] lists every value the unit in that slot may receive for that key,
        // each with the received count it counts from.
        std::map<int, std::map<std::string, std::vector<Allowed>>> allowed;
        // The selected unit's received count at the start of the current step.
        std::uint64_t stepStart = 0;
        struct StepStart { size_t logIndex; int slot; std::uint64_t received; };
        std::vector<StepStart> stepStarts;
        // names[slot] holds the names the unit may receive with UN: the names it reported and the
        // names typed while it was selected.
        std::map<int, std::set<std::string>> names;

        std::vector<std::string> script;
        std::vector<std::string> stepLog;
        std::vector<std::string> findings;
    };

    //==========================================================================
    std::vector<std::uint32_t> seedsToRun()
    {
        const char* chosen = std::getenv ("VELD72_SCREEN_SEEDS");
        // Unset or empty: the three fixed seeds 1, 2 and 3.
        if (chosen == nullptr || *chosen == 0)
            return { 1, 2, 3 };

        std::vector<std::uint32_t> seeds;
        const std::string text (chosen);
        if (text.rfind ("random:", 0) == 0)
        {
            std::random_device device;
            // "random:5" gives five seeds from random_device. A count of 0, or one that is not a
            // number, still gives one seed.
            for (int k = std::max (1, std::atoi (text.c_str() + 7)); k > 0; --k)
                seeds.push_back (device());
            return seeds;
        }

        // Otherwise the value is whitespace-separated numbers, read up to the first word that is
        // not one: "11 12" gives 11 and 12.
        std::istringstream words (text);
        for (std::uint32_t s; words >> s;)
            seeds.push_back (s);
        return seeds;
    }

    // Fewer under the sanitizers, which run the whole suite again.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr int defaultSteps = 120;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    // Clang reports sanitizers through __has_feature; GCC uses the __SANITIZE_ macros tested
    // first.
    constexpr int defaultSteps = 120;
    #else
    constexpr int defaultSteps = 250;
    #endif
   #else
    constexpr int defaultSteps = 250;
   #endif

    int stepsASeed()
    {
        const char* n = std::getenv ("VELD72_SCREEN_STEPS");
        // Only a positive number replaces the default; 0, negative numbers and text keep it.
        return n != nullptr && std::atoi (n) > 0 ? std::atoi (n) : defaultSteps;
    }

    // Datagrams the kernel dropped in this network namespace because a
    // socket's receive buffer was full (-1 where it does not say).
    long udpReceiveBufferErrors()
    {
        // /proc/net/snmp has two lines that start with "Udp:". The first names the counters and
        // the second gives their values in the same order.
        std::ifstream snmp ("/proc/net/snmp");
        std::string header, values;
        for (std::string line; std::getline (snmp, line);)
        {
            if (line.rfind ("Udp:", 0) != 0)
                continue;
            if (header.empty())
                header = line;
            else
            {
                values = line;
                break;
            }
        }

        // Names and values are walked side by side. A missing file or a missing counter gives -1.
        std::istringstream names (header), numbers (values);
        for (std::string name, number; names >> name && numbers >> number;)
            if (name == "RcvbufErrors")
                return std::atol (number.c_str());
        return -1;
    }

    class ScreenAgainstUnit : public ::testing::TestWithParam<int> {};
}

// Each fixed seed is a test of its own (a process, a network namespace);
// with VELD72_SCREEN_SEEDS the first of them runs every seed chosen.
TEST_P (ScreenAgainstUnit, TheWindowShowsWhatTheUnitHoldsAndSendsOnlyWhatTheUserOrTheUnitSet)
{
    // Without the variable, parameter k runs the k-th fixed seed. With it, parameter 0 runs every
    // chosen seed and the other parameters skip. A variable that is set but empty still counts as
    // chosen, so parameter 0 then runs seeds 1, 2 and 3.
    const auto seeds = seedsToRun();
    const bool chosen = std::getenv ("VELD72_SCREEN_SEEDS") != nullptr;
    if (chosen && GetParam() != 0)
        GTEST_SKIP() << "VELD72_SCREEN_SEEDS runs in the first of these tests";
    if (! chosen && (size_t) GetParam() >= seeds.size())
        GTEST_SKIP();

    const auto toRun = chosen ? seeds : std::vector<std::uint32_t> { seeds[(size_t) GetParam()] };
    for (const auto seed : toRun)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The counter is read before and after the run; the printed difference is the number of
        // datagrams the system dropped during this seed, besides the losses the steps ask the
        // units for.
        const auto droppedBefore = udpReceiveBufferErrors();
        ScreenCheck check (seed, stepsASeed());
        const auto findings = check.run();
        std::cout << "seed " << seed << ": " << stepsASeed() << " steps in "
                  << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms, "
                  << findings.size() << " findings, "
                  << udpReceiveBufferErrors() - droppedBefore << " datagrams dropped by a full receive buffer" << std::endl;

        if (! findings.empty())
        {
            std::string all;
            for (const auto& f : findings)
                all += "  " + f + "\n";
            // The failure message gives the seed in the form that reruns it, followed by the whole
            // step log.
            ADD_FAILURE() << "seed " << seed << " (VELD72_SCREEN_SEEDS=" << seed << "):\n" << all
                          << "after the steps:\n" << check.stepsTaken();
        }
    }
}

// Three parameters, one for each fixed seed of seedsToRun.
INSTANTIATE_TEST_SUITE_P (FixedSeeds, ScreenAgainstUnit, ::testing::Values (0, 1, 2));

// Fixed sequences of the cases the random one reaches only now and then.
TEST (ScreenAgainstUnitCases, WhatTheUnitNeverHadIsNeverSentToIt)
{
    struct Case { const char* name; std::vector<std::string> script; };
    // Each script mixes step names with scripted lines: "unit 2 loses 1" makes unit 2 lose every
    // datagram of its blocks before it is selected, so none of that selection's blocks arrive.
    const Case cases[] = {
        { "a switch whose every block is lost", { "dragMaster", "dragMicGain", "turnCompressorKnob", "unit 2 loses 1",
                                                  "select 2", "dragSignal", "settle" } },
        { "the first selection's blocks lost: the cache files of an earlier day", { "unit 2 loses 1", "select 2",
                                                                                    "chooseCompressorBand", "settle" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A scripted run uses seed 1 for its few random draws and for the first unit, and seed 2
        // for the second.
        ScreenCheck check (c.script);
        const auto findings = check.run();
        std::string all;
        for (const auto& f : findings)
            all += "  " + f + "\n";
        EXPECT_TRUE (findings.empty()) << all << "after the steps:\n" << check.stepsTaken();
    }
}
