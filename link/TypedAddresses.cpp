/*
 * Keeps the addresses typed in earlier runs in a binary properties file and hands them back on the
 * next run. load turns down a file that is too large, lacks the binary magic or fails the
 * framework's own check, and reports the reason as text. It then keeps only lines the address
 * parser accepts as an endpoint, trimmed, without duplicates and up to maxCount. remember loads
 * the list, moves the new address to the front, cuts the list to maxCount and saves it, returning
 * a message on failure and an empty string on success.
 */
#include "link/TypedAddresses.h"

#include "link/UnitAddress.h"

#include <juce_data_structures/juce_data_structures.h>

#include <variant>

namespace
{
    const char* const listKey = "typedAddresses";

    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "VELD72";
        o.filenameSuffix = ".settings";
        o.osxLibrarySubFolder = "Application Support";
        // The framework reads an XML settings file with a parser that follows
        // DOCTYPE references; binary needs no parser, and a file that is not
        // binary is refused before the framework reads it.
        o.storageFormat = juce::PropertiesFile::storeAsBinary;
        // A negative delay turns off automatic saving, so the file is written only by the explicit
        // save in remember.
        o.millisecondsBeforeSaving = -1;
        return o;
    }

    // Why the file cannot be read, or nothing when it is safe to hand over.
    juce::String checkFile (const juce::File& file)
    {
        // The size is checked before the file is opened, so an oversized file is never read.
        if (file.getSize() > TypedAddresses::maxFileBytes)
            return "it is larger than a settings file can be";

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return "it cannot be opened";

        // A file shorter than four bytes gives 0 here and fails the comparison with the binary
        // properties header.
        const auto magic = in.readInt();
        if (magic != (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'))
            return "it is not a settings file of VELD72";

        return {};
    }

    juce::String problemText (const juce::File& file, const juce::String& reason)
    {
        return "The addresses typed in earlier runs could not be read from " + file.getFullPathName()
             + " (" + reason + "). They are not offered; the file is left as it is.";
    }
}

TypedAddresses::TypedAddresses (juce::File settingsFile) : file (std::move (settingsFile))
{
}

juce::File TypedAddresses::defaultFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_MAC
    folder = folder.getChildFile ("Application Support");
   #endif
    return folder.getChildFile ("VELD72").getChildFile ("addresses.settings");
}

TypedAddresses::Loaded TypedAddresses::load() const
{
    Loaded loaded;

    // A missing file gives an empty list with no problem; a folder at that path is reported.
    if (! file.existsAsFile())
    {
        if (file.exists())
            loaded.problem = problemText (file, "it is a folder");
        return loaded;
    }

    if (const auto reason = checkFile (file); reason.isNotEmpty())
    {
        loaded.problem = problemText (file, reason);
        return loaded;
    }

    juce::PropertiesFile settings (file, options());
    if (! settings.isValidFile())
    {
        loaded.problem = problemText (file, "it is damaged");
        return loaded;
    }

    juce::StringArray lines;
    // addLines splits on line breaks, matching the "\n" join in remember.
    lines.addLines (settings.getValue (listKey));

    // Only what would be accepted if typed now is offered.
    for (const auto& line : lines)
        if (std::holds_alternative<UnitAddress::Endpoint> (UnitAddress::parse (line))
            && loaded.addresses.size() < maxCount)
            loaded.addresses.addIfNotAlreadyThere (line.trim());

    return loaded;
}

juce::String TypedAddresses::remember (const juce::String& address) const
{
    auto loaded = load();
    // A problem with an existing file stops remember, so the file is left as it is instead of
    // being overwritten.
    if (loaded.problem.isNotEmpty() && file.exists())
        return loaded.problem;

    // Case-sensitive removal, then insertion at the front, then the cut: with maxCount 3, [a, b,
    // c] becomes [b, a, c] when b is remembered, and [d, a, b] when d is.
    loaded.addresses.removeString (address);
    loaded.addresses.insert (0, address);
    loaded.addresses.removeRange (maxCount, loaded.addresses.size());

    // An existing folder counts as success.
    if (! file.getParentDirectory().createDirectory())
        return "The address could not be kept for the next run: the folder "
             + file.getParentDirectory().getFullPathName() + " cannot be created.";

    juce::PropertiesFile settings (file, options());
    // The list is stored under one key as lines joined by "\n", the form load splits.
    settings.setValue (listKey, loaded.addresses.joinIntoString ("\n"));

    if (! settings.save())
        return "The address could not be kept for the next run: " + file.getFullPathName() + " cannot be written.";

    return {};
}
