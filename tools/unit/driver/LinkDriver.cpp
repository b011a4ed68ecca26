// veld72-link-driver: runs the app's discovery, report port and top bar
// without a window, for the end-to-end tests inside network namespaces.
//
//   veld72-link-driver discover [--timed]
//   veld72-link-driver connect
//   veld72-link-driver session --select K [--unit ADDRESS] [--run-ms MS] [--pause-ms P] [--reply-ms R]
//   veld72-link-driver receiver [--run-ms MS]
//
// "discover --timed" also prints how long the discovery took. "connect"
// presses "Connect" and prints the address buttons and how long it was until
// they showed the units. "session --unit" adds the unit by its typed address
// instead of pressing "Connect". Typed addresses are kept in a temporary
// file, never in the user's settings.
//
// Every alert is printed as "alert <title> | <message>" instead of shown.

#include "link/UserAlerts.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "link/Receiver.h"
#include "panels/TopComponent.h"

#include <iostream>
#include <map>

namespace
{
    int alertCount = 0;

    void printLine (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    juce::String colourName (juce::Colour c)
    {
        if (c == juce::Colours::lightgreen) return "lightgreen";
        if (c == juce::Colours::white)      return "white";
        return c.toDisplayString (true);
    }

    int optionValue (const juce::StringArray& args, const juce::String& name, int fallback)
    {
        const int k = args.indexOf (name);
        return k >= 0 && k + 1 < args.size() ? args[k + 1].getIntValue() : fallback;
    }

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    double elapsedMs (double start)
    {
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    int discover (const juce::StringArray& args)
    {
        // The counter the discovery's deadline is set on.
        const auto start = juce::Time::getMillisecondCounter();
        sendCommand.FindIpAddr();
        const auto took = juce::Time::getMillisecondCounter() - start;

        printLine ("found " + juce::String (sendCommand.getIpAddrLen()));
        for (int k = 1; k <= sendCommand.getIpAddrLen(); ++k)
            printLine ("unit " + juce::String (k) + " " + sendCommand.getIpAddr (k));

        if (args.contains ("--timed"))
            printLine ("took " + juce::String ((int) took) + " ms");
        return 0;
    }

    // Where typed addresses are kept: a temporary file of main's.
    juce::File typedAddressFile;

    void printButtons (TopComponent& top)
    {
        for (int k = 1; k <= 4; ++k)
            printLine ("button " + juce::String (k) + " " + top.getAddressButton (k).getButtonText());
    }

    // Presses "Connect" and pumps the message loop until the search is over
    // (at most ten seconds). Returns how long that took.
    double pressConnect (TopComponent& top)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        top.buttonClicked (&top.getConnectButton());
        for (int k = 0; k < 2000 && top.isSearching(); ++k)
            pump (5);
        return elapsedMs (start);
    }

    int connect()
    {
        Receiver receiver;
        TopComponent top;
        top.setTypedAddresses (TypedAddresses (typedAddressFile));

        const auto took = pressConnect (top);
        printButtons (top);
        printLine ("listed " + juce::String (sendCommand.getIpAddrLen()) + " units after "
                   + juce::String (juce::roundToInt (took)) + " ms");
        return 0;
    }

    int session (const juce::StringArray& args)
    {
        const int slot = optionValue (args, "--select", 1);
        const int runMs = optionValue (args, "--run-ms", 1000);
        const TopComponent::StatusTiming timing { optionValue (args, "--pause-ms", 1000),
                                                  optionValue (args, "--reply-ms", 1000) };

        const int unitArg = args.indexOf ("--unit");

        Receiver receiver;
        TopComponent top (timing);
        top.setSize (1022, 58);
        top.setTypedAddresses (TypedAddresses (typedAddressFile));
        WindowPanels windowPanels (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &top);
        receiver.setPanels (&windowPanels);

        if (unitArg >= 0)
        {
            printLine ("added " + juce::String (top.addUnitByAddress (args[unitArg + 1])));
            top.waitForSearch();
        }
        else
        {
            pressConnect (top);
        }

        printButtons (top);

        top.buttonClicked (&top.getAddressButton (slot));
        printLine ("selected " + sendCommand.getCurrentIpAddr());
        printLine ("reply sender " + sendCommand.getCurrentReplySender());

        // The top bar raises "network down" while it paints, so paint it as a
        // window would, noting the missed polls the alert came after.
        juce::Image canvas (juce::Image::ARGB, top.getWidth(), top.getHeight(), true);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) runMs;
        bool sawReply = false;

        while (juce::Time::getMillisecondCounter() < end)
        {
            pump (5);
            sawReply = sawReply || top.getStatusIconColour (slot) == juce::Colours::lightgreen;

            const int missed = top.getNetFailCount();
            const int alertsBefore = alertCount;
            juce::Graphics g (canvas);
            top.paintEntireComponent (g, true);

            if (alertCount != alertsBefore)
                printLine ("network down after " + juce::String (missed) + " missed polls");
        }

        printLine ("replied " + juce::String (sawReply ? "yes" : "no"));
        printLine ("icon " + juce::String (slot) + " " + colourName (top.getStatusIconColour (slot)));
        printLine ("label " + juce::String (slot) + " " + top.getUnitLabel (slot).getText());
        printLine ("missed " + juce::String (top.getNetFailCount()));
        printLine ("again " + juce::String (TopComponent::again));
        printLine ("alerts " + juce::String (alertCount));
        return 0;
    }

    int receiverOnly (const juce::StringArray& args)
    {
        Receiver receiver;
        printLine ("report port " + juce::String (receiver.isBound() ? "bound" : "not bound"));
        pump (optionValue (args, "--run-ms", 200));
        printLine ("still running");
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int k = 1; k < argc; ++k)
        args.add (argv[k]);

    const juce::ScopedJuceInitialiser_GUI juceInit;

    UserAlerts::setPresenter ([] (UserAlerts::Icon, const juce::String& title, const juce::String& message, std::function<void()>)
                                 {
                                     ++alertCount;
                                     printLine ("alert " + title + " | " + message);
                                 });

    const juce::TemporaryFile typedFile (".settings");
    typedAddressFile = typedFile.getFile();

    const auto command = args[0];
    int result = 2;

    if (command == "discover")
        result = discover (args);
    else if (command == "connect")
        result = connect();
    else if (command == "session")
        result = session (args);
    else if (command == "receiver")
        result = receiverOnly (args);
    else
        std::cerr << "usage: veld72-link-driver discover [--timed] | connect | session --select K [--unit ADDRESS] [--run-ms MS] [--pause-ms P] [--reply-ms R] | receiver [--run-ms MS]" << std::endl;

    UserAlerts::setPresenter ({});
    return result;
}
