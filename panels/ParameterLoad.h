#pragma once

#include <juce_core/juce_core.h>

#include "model/PanelOperations.h"
#include "model/ParameterDocument.h"

#include <cstdint>
#include <vector>

class Command;

// A parameter load: the document's content (ParameterDocument::read)
// applied to the rest of the system once the whole document has been read.
namespace ParameterLoad
{
    // What a load does to the rest of the system, in document order: the
    // panel operations the unit's reports go through as well.
    using LoadTarget = PanelOperations;

    // Reads a parsed document and, if it breaks no rule, applies it: panel
    // setters and curve points in document order, the "//lmt" and spectrum
    // cache file rewrites and the uploads to the unit. A refused document
    // changes nothing; the result then holds the refusal.
    // groupsWritten, when given, gets the device data groups (as the save
    // names them, ParameterDocument::GroupFilter) whose cache files the load
    // rewrote.
    juce::Result load (XmlFiles::Document& document, LoadTarget& target, Command& command,
                       juce::StringArray* groupsWritten = nullptr);

    // Reads the file and loads it. A missing file or one that is not a
    // well-formed document changes nothing; the error message is then the
    // text for the user's alert and names the file.
    juce::Result loadFile (const juce::File& file, LoadTarget& target, Command& command,
                           juce::StringArray* groupsWritten = nullptr);
}
