#include "app/Main.h"

#include "app/Allocator.h"
#include "app/CommandLine.h"
#include "app/Fonts.h"
#include "app/MainComponent.h"
#include "app/WindowFit.h"
#include "model/CacheFiles.h"
#include "link/UserAlerts.h"
#include "styles/AlertWindows.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
    // A Windows program with a window has no console of its own: what it
    // prints for the command line goes to the console it was started from,
    // unless its output is sent elsewhere (a file, a pipe).
    void printToTheStartingConsole()
    {
       #if JUCE_WINDOWS
        const auto sentElsewhere = [] (DWORD which)
        {
            const HANDLE h = ::GetStdHandle (which);
            return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType (h) != FILE_TYPE_UNKNOWN;
        };

        if (sentElsewhere (STD_OUTPUT_HANDLE) || ! ::AttachConsole (ATTACH_PARENT_PROCESS))
            return;

        std::freopen ("CONOUT$", "w", stdout);
        if (! sentElsewhere (STD_ERROR_HANDLE))
            std::freopen ("CONOUT$", "w", stderr);
        std::cout.clear();
        std::cerr.clear();
       #endif
    }
}

const juce::String VELD72Application::getApplicationName()    { return "VELD72"; }
const juce::String VELD72Application::getApplicationVersion() { return "1.0.0"; }
bool VELD72Application::moreThanOneInstanceAllowed()          { return true; }

void VELD72Application::initialise (const juce::String&)
{
    const auto options = CommandLine::parse (getCommandLineParameterArray());

    if (options.help || options.error.isNotEmpty())
    {
        printToTheStartingConsole();

        if (options.error.isNotEmpty())
        {
            std::cerr << options.error << std::endl;
            setApplicationReturnValue (2);
        }
        else
        {
            std::cout << CommandLine::helpText();
        }

        quit();
        return;
    }

    Allocator::returnLargeBlocksToTheSystem();
    CacheFiles::ensureCacheDirectory();

    const auto typeface = Fonts::chooseSansSerifTypefaceName (juce::Font::findAllTypefaceNames());
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);

    UserAlerts::setPresenter (AlertWindows::show);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    if (options.unit)
        if (auto* content = dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent()))
            content->getTop().addUnit (*options.unit, 1);
}

void VELD72Application::shutdown()
{
    mainWindow = nullptr;
}

void VELD72Application::systemRequestedQuit()
{
    quit();
}

void VELD72Application::anotherInstanceStarted (const juce::String&)
{
}

VELD72Application::MainWindow::MainWindow (const juce::String&)
    : DocumentWindow (title,
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    auto* content = new MainContentComponent();
    setContentOwned (content, true);

    // The window's own focus, where no control takes it: at start, and after
    // a click beside the controls. So a text field (the measurement note)
    // has the keys only while the user works in it.
    content->setWantsKeyboardFocus (true);

    // Undo and redo keys and the file menu's shortcuts wherever the focus
    // is, also when no control has it.
    addKeyListener (&content->getUndo());
    addKeyListener (&content->getTop().getFileMenuKeys());

    placeOnScreen();
    setResizable (false, false);
    setVisible (true);

   #if JUCE_WINDOWS
    repaintFallback = std::make_unique<RepaintFallback> (*this);
   #endif
}

VELD72Application::MainWindow::~MainWindow()
{
    repaintFallback.reset();

    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
    {
        removeKeyListener (&content->getUndo());
        removeKeyListener (&content->getTop().getFileMenuKeys());
    }
}

void VELD72Application::MainWindow::placeOnScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    if (display == nullptr)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }

    // The work area in the desktop's coordinates before this window scales
    // anything (the global scale is 1 until here).
    const auto size = getBounds().getBottomRight() - getBounds().getPosition();
    const auto fit = WindowFit::place (display->userArea, display->scale, size);
    if (fit.scale < 1.0)
        desktop.setGlobalScaleFactor ((float) fit.scale);

    // The window keeps its size in its own coordinates; set again after the
    // scale changed, the system's window takes the scaled size.
    setBounds (fit.windowBounds().withSize (size.x, size.y));
}

void VELD72Application::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
