// Any bytes as a house curve file: read line by line, then fitted to the
// target curve editor's points at its size in the window.
#include "views/HouseCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parsed = HouseCurve::parseUtf8 (std::string_view (reinterpret_cast<const char*> (data), size));
    if (parsed.samples.size() <= 4096)
        (void) HouseCurve::fit (parsed.samples, 698, 297);
    return 0;
}
