/*
 * Builds the refusal sentences and counts UTF-8 characters for the file limits.
 */
#include "model/FileLimits.h"

namespace FileLimits
{

juce::String tooManyCurvePoints (juce::int64 count)
{
    // The placeholders are replaced after translation, so a translated sentence must keep COUNT
    // and LIMIT in it.
    return TRANS ("The file holds COUNT curve points; the curve editor takes at most LIMIT")
               .replace ("COUNT", juce::String (count))
               .replace ("LIMIT", juce::String (maxCurvePoints));
}

juce::String noteTooLong (juce::int64 characters)
{
    return TRANS ("The file's measurement note has COUNT characters; a note holds at most LIMIT")
               .replace ("COUNT", juce::String (characters))
               .replace ("LIMIT", juce::String (maxNoteCharacters));
}

juce::String sampleClockTooLong (juce::int64 characters)
{
    return TRANS ("The file's sample clock text has COUNT characters; it holds at most LIMIT")
               .replace ("COUNT", juce::String (characters))
               .replace ("LIMIT", juce::String (maxSampleClockCharacters));
}

juce::int64 charactersOf (std::string_view utf8)
{
    juce::int64 count = 0;
    for (const auto c : utf8)
        count += ((unsigned char) c & 0xc0) != 0x80 ? 1 : 0;
    return count;
}

}
