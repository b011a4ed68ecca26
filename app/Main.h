/*
 * Declares the application object and its single window. The application creates the window in
 * initialise and destroys it in shutdown. The window owns the content component and, on Windows
 * only, the repaint fallback.
 */
#pragma once

#include "app/RepaintFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VELD72Application : public juce::JUCEApplication
{
public:
    VELD72Application() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    class MainWindow : public juce::DocumentWindow
    {
    public:
        // This is the window's caption. The constructor passes it to DocumentWindow and ignores
        // the name it is given.
        static constexpr const char* title = " Polar Garnet acoustic phase calibration software";

        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;
        void closeButtonPressed() override;

    private:
        // Sized down where the screen's work area is too small for it (see
        // WindowFit), and placed inside it.
        void placeOnScreen();

        // Created only on Windows, and reset first in the destructor.
        std::unique_ptr<RepaintFallback> repaintFallback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
