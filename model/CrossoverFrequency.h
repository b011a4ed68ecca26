#pragma once

#include <juce_core/juce_core.h>

// A crossover frequency from a label's text: the value of its leading digits
// (after blanks and an optional sign), 0 when it does not start with one;
// no range is enforced, but a number too long for an int gives the int's
// limit rather than a wrapped-around value.
int parseCrossoverFrequency (const juce::String& text);
