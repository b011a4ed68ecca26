#include "app/Main.h"

#include "app/Allocator.h"
#include "app/CommandLine.h"
#include "app/Fonts.h"
#include "app/MainComponent.h"
#include "model/CacheFiles.h"
#include "link/UserAlerts.h"
#include "styles/AlertWindows.h"

#include <iostream>

const juce::String VELD72Application::getApplicationName()    { return "VELD72"; }
const juce::String VELD72Application::getApplicationVersion() { return "1.0.0"; }
bool VELD72Application::moreThanOneInstanceAllowed()          { return true; }

void VELD72Application::initialise (const juce::String&)
{
    const auto options = CommandLine::parse (getCommandLineParameterArray());

    if (options.help || options.error.isNotEmpty())
    {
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

    centreWithSize (getWidth(), getHeight());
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

void VELD72Application::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
