// Any text as a parameter file: the bytes read as a file's are, then the load
// into the whole window's panels, headless, as the file load does it (the
// document's content checked in the walk that collects it). No unit is selected, so the uploads a
// load makes go nowhere; the cache files it rewrites go to a private Music
// folder.
#include "FuzzHome.h"
#include "app/MainComponent.h"
#include "model/XmlFiles.h"
#include "model/CacheFiles.h"
#include "link/Globals.h"
#include "app/WindowPanels.h"
#include "panels/ParameterLoad.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    MainContentComponent* content = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    usePrivateHome();

    // Never destroyed: at exit the framework's shutdown would run after the
    // static list it cleans up is gone.
    static auto* const juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    content = new MainContentComponent();
    sendCommand.setCurrentIpAddr ({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As a file is read: the bytes' encoding is recognised, then the checks.
    juce::MemoryInputStream bytes (data, size, false);
    const auto parsed = XmlFiles::readDocumentStream (bytes);
    if (parsed.document == nullptr)
        return 0;

    WindowPanels target (*content);
    ParameterLoad::load (*parsed.document, target, sendCommand);

    // What the load set must save again.
    (void) ParameterDocument::makePanelElements (collectPanelSettings (*content));
    return 0;
}
