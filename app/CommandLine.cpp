/*
 * Walks the arguments once, left to right, and fills an Options value with a help flag, a unit
 * endpoint from --unit, or an error text that stops the walk at the first problem. A later --unit
 * replaces an earlier one, and help and a valid unit may both be set. helpText gives the usage
 * printed for --help.
 */
#include "app/CommandLine.h"

#include <variant>

CommandLine::Options CommandLine::parse (const juce::StringArray& arguments)
{
    Options options;

    for (int k = 0; k < arguments.size(); ++k)
    {
        const auto& argument = arguments[k];

        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
        }
        else if (argument == "--unit" || argument.startsWith ("--unit="))
        {
            // The form --unit=VALUE carries its value in the same argument, while a bare --unit
            // takes the next argument, so a --unit at the end with nothing after it is an error.
            const bool inline_ = argument.startsWith ("--unit=");
            if (! inline_ && k + 1 >= arguments.size())
            {
                options.error = "--unit needs an address, for example --unit 192.0.2.20 or --unit 127.0.0.1:19001.";
                return options;
            }

            // Taking arguments[++k] uses up the value, so the loop does not read it again as an
            // option.
            const auto value = inline_ ? argument.fromFirstOccurrenceOf ("=", false, false) : arguments[++k];
            const auto parsed = UnitAddress::parse (value);
            // UnitAddress::parse yields either an endpoint or a text saying what was wrong. That
            // text is passed on with the option's name in front.
            if (const auto* problem = std::get_if<juce::String> (&parsed))
            {
                options.error = "--unit: " + *problem;
                return options;
            }
            options.unit = std::get<UnitAddress::Endpoint> (parsed);
        }
        else if (argument.startsWith ("-psn_") || argument == "-NSDocumentRevisionsDebugMode")
        {
            // What the home platform's launcher adds on its own.
            if (argument == "-NSDocumentRevisionsDebugMode")
                ++k;
        }
        else
        {
            // Any other argument, including a plain word, ends parsing here. Options already set
            // stay in the returned value.
            options.error = "Unknown option \"" + argument + "\". " + "Try VELD72 --help.";
            return options;
        }
    }

    return options;
}

juce::String CommandLine::helpText()
{
    return "Usage: VELD72 [--unit HOST[:PORT]]\n"
           "\n"
           "Finds, sets up and calibrates a loudspeaker processor on the local network.\n"
           "\n"
           "  --unit HOST[:PORT]  put the unit at this IPv4 address into slot 1 at start,\n"
           "                      for a unit that discovery does not reach; PORT is its\n"
           "                      command port (9001 when not given). Click the slot's\n"
           "                      address button to select it.\n"
           "  --help              show this text\n";
}
