#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "link/TypedAddresses.h"
#include "link/UnitAddress.h"
#include "panels/ParameterLoad.h"
#include "styles/UserEdits.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The strip across the top: brand header, four unit slots (name label,
// address button, status icon), "Connect" and the file menu. Its own thread
// polls the selected unit and shows by the icons' colours whether it answers.
class TopComponent : public juce::Component,
                     public juce::Button::Listener,
                     public juce::Label::Listener,
                     public juce::Thread,
                     public UserEditSource
{
public:
    // The network status thread's pause between cycles and the longest wait
    // for the unit's answer to a poll.
    struct StatusTiming
    {
        int pauseMs = 1000;
        int replyWaitMs = 1000;
    };

    TopComponent();
    explicit TopComponent (StatusTiming timing);
    ~TopComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void run() override;

    // Consecutive unanswered polls that mean "network down"; 1 while its alert is open.
    static int timepasted;
    static int again;
    static void setTimePassed (int t);

    void setUnitName (juce::String name);

    // The user's edits here: the unit name labels' texts (index: slot 1..4).
    bool acceptsUserAction (const UserSetting&) const;
    juce::var readUserSetting (const UserSetting&) const;
    // The control that shows the setting on screen, if the panel has one.
    juce::Component* controlOf (const UserSetting&) const;
    void applyAsUser (const UserSetting&, const juce::var&);

    // File menu items 1 to 4.
    void SaveCurveFile();
    void OpenCurveFile();
    // Parameter files: true = the default file "default.xml" in the cache
    // directory instead of a chooser. SaveParaFile returns 2; OpenParaFile 3
    // after the chooser, 1 or 2 for the default file (loaded or missing).
    int SaveParaFile (bool);
    int OpenParaFile (bool);

    // The panel settings go into allValue and the file becomes chosenSave;
    // the snapshot task writes it. Returns 1.
    int SavePara (juce::File&);

    // Loads the file into the panels, the cache files and the unit. A file
    // that is missing or not well-formed changes nothing and is reported in
    // a warning alert.
    void OpenPara (juce::File&);

    // What the parameter files need of the window: the panel settings a
    // save writes, the number of measured points whose spectra it copies,
    // and the target a load sets. Without them there is nothing to save or
    // load into.
    std::function<ParameterDocument::PanelSettings()> panelSettings;
    std::function<int()> spectrumCount;
    std::function<std::unique_ptr<ParameterLoad::LoadTarget>()> makeLoadTarget;

    // File menu items 1, 2, 7 and 8: the curve editor's curve file out and
    // in, measurements out, a house curve in.
    std::function<void()> onSaveCurveFile;
    std::function<void()> onOpenCurveFile;
    std::function<void()> onExportMeasurements;
    std::function<void()> onLoadHouseCurve;

    // Another unit was selected: the measurements shown are not its own.
    std::function<void()> onMeasurementsDiscarded;

    // The file menu as it opens now, and what choosing result from it does.
    juce::PopupMenu createFileMenu() const;
    void fileMenuItemChosen (int result);

    // Keyboard shortcuts of the file menu's items, shown beside them: the
    // command key (Ctrl, Cmd on a Mac) with a letter, compared as the
    // character the keyboard layout gives, with or without Shift as listed.
    // Undo and redo are taken by the undo history's own keys.
    struct Shortcut
    {
        int item;
        juce::juce_wchar letter;
        bool shift;
    };
    static const std::vector<Shortcut>& fileMenuShortcuts();
    static std::optional<int> fileMenuItemForKey (const juce::KeyPress& key);
    static juce::KeyPress keyOf (const Shortcut&);

    // A shortcut chooses its item as a click in the menu would, after the
    // key event has returned. Not while a text field has the keyboard focus
    // (the key is the field's), and not while the menu button takes no
    // clicks (the window is locked): then the key does nothing.
    bool fileMenuKeyPressed (const juce::KeyPress& key);
    juce::KeyListener& getFileMenuKeys() noexcept         { return fileMenuKeys; }

    static constexpr const char* updaterPath = "/Applications/VarnUpdate.app/Contents/MacOS/VarnUpdate";

    // What "Connect" runs, off the message thread; tests put a discovery of
    // their own here. It must not touch components.
    void setDiscovery (std::function<void()> discovery);

    // True from "Connect" until its result is on the address buttons.
    bool isSearching() const noexcept                     { return searching; }

    // A slot's record: the unit its address button shows and selects, shown
    // as endpoint.toText(). A slot without a unit shows "0.0.0.0". Putting
    // another unit into the selected slot takes the selection away, visibly:
    // a green slot always sends to the unit it shows.
    void setSlot (int k, const UnitAddress::Endpoint& endpoint);
    const UnitAddress::Endpoint& getSlot (int k) const    { return slots[(size_t) (k - 1)]; }
    static UnitAddress::Endpoint emptySlot()              { return { "0.0.0.0", UnitAddress::defaultCommandPort }; }

    // File menu item 6: asks for an address and adds that unit.
    static constexpr int addUnitMenuItem = 6;
    static juce::String addUnitMenuText();
    static juce::String exportMeasurementsMenuText();
    static juce::String loadHouseCurveMenuText();
    void showAddUnitDialog();

    // File menu items 7 and 8: measurements out, house curves in.
    static constexpr int exportMeasurementsMenuItem = 7;
    static constexpr int loadHouseCurveMenuItem = 8;
    void addMeasurementMenuItems (juce::PopupMenu& menu) const;
    bool measurementMenuItemChosen (int result);

    // File menu items 9 and 10, after a separator: "Undo <what>" and
    // "Redo <what>", greyed while their name is empty. Shown once the names
    // are given.
    static constexpr int undoMenuItem = 9;
    static constexpr int redoMenuItem = 10;
    struct HistoryItems
    {
        std::function<juce::String()> undoName, redoName;
        std::function<void()> undo, redo;
    };
    HistoryItems historyItems;

    // After another unit was selected, and after a parameter file was loaded
    // into the panels.
    std::function<void()> onUnitSelected;

    // A unit has just been selected (another, or the same one again), and
    // "SR" is about to ask it for its settings: nothing the panels show is
    // its yet, and what the report port still holds came before.
    std::function<void()> onNewSelection;
    std::function<void()> onParametersLoaded;

    // Whether the cache file of a device data group (as a parameter file
    // names it: "reg", "fft2") holds a block that arrived whole from the
    // selected unit under this selection. Without it every group is saved.
    std::function<bool (const juce::String& group)> groupArrivedWhole;

    // The groups a parameter save copies now, for the save's own thread:
    // those that arrived whole, and those a parameter load under this
    // selection wrote.
    ParameterDocument::GroupFilter groupsToSave() const;

    // A typed address: puts the unit into the first free slot (the last
    // when all are taken), asks it alone for its discovery reply in the
    // background, and keeps the address for the next runs. Text that is not
    // an address is explained in an alert and changes nothing. Returns the
    // slot, or 0.
    int addUnitByAddress (const juce::String& text);

    // The same for an address given at start: into the slot given, not kept.
    // "Connect" keeps a unit added either way where it is.
    void addUnit (const UnitAddress::Endpoint& endpoint, int slot);

    // Where typed addresses are kept across runs; tests use a file of their own.
    void setTypedAddresses (TypedAddresses store)         { typedAddresses = std::move (store); }
    const TypedAddresses& getTypedAddresses() const noexcept { return typedAddresses; }

    // Waits for the background searches and requests to end (at most a few
    // seconds); never called on the message thread by the bar itself.
    void waitForSearch();

    juce::TextButton& getConnectButton() noexcept         { return connectButton; }
    juce::ShapeButton& getMenuButton() noexcept           { return *menuButton; }
    juce::TextButton& getAddressButton (int k)            { return *addressButtons[(size_t) (k - 1)]; }
    juce::ShapeButton& getStatusIcon (int k)              { return *statusIcons[(size_t) (k - 1)]; }
    juce::Label& getUnitLabel (int k)                     { return unitLabels[(size_t) (k - 1)]; }
    juce::Colour getStatusIconColour (int k) const        { return iconColours[(size_t) (k - 1)][0]; }
    int getSelectedUnit() const noexcept                  { return selectedUnit.load(); }
    int getNetFailCount() const noexcept                  { return netFailCount; }
    int getLastMenuItem() const noexcept                  { return lastMenuItem; }

private:
    void setIconColours (int k, juce::Colour normal, juce::Colour over, juce::Colour down);
    void selectUnit (int k);
    void selectAgainAfterLoss (int k);
    void deselect();
    void connect();
    void connectFinished();
    void runInBackground (std::function<void()> job);
    void askUnitInBackground (const juce::String& host);
    void tellAboutForeignSender();
    void showFileMenu();
    static void addFileMenuItem (juce::PopupMenu& menu, int id, const juce::String& text, bool ticked);
    bool isFileMenuReachable() const;
    bool waitForReply();
    void pollOnce();

    const StatusTiming timing;

    juce::LookAndFeel_V1 buttonStyle;

    std::array<std::unique_ptr<juce::ShapeButton>, 4> statusIcons;
    std::array<std::array<juce::Colour, 3>, 4> iconColours;   // normal, over, down
    std::unique_ptr<juce::ShapeButton> menuButton;
    juce::TextButton connectButton { "Connect" };
    std::array<std::unique_ptr<juce::TextButton>, 4> addressButtons;
    std::array<juce::Label, 4> unitLabels;
    std::vector<std::unique_ptr<LabelEditGesture>> unitLabelGestures;

    int netFailCount = 0;
    // The link alert was due since the selected unit last answered.
    bool linkAlerted = false;
    // The selection (Command's stamp) whose poll was last answered, and the
    // message of the next "the network down" alert.
    std::uint64_t answeredSelection = 0;
    juce::String networkDownMessage { "the network down" };
    std::atomic<int> selectedUnit { 0 };
    int lastMenuItem = -1;   // no item ticked until the first choice

    struct FileMenuKeys : public juce::KeyListener
    {
        explicit FileMenuKeys (TopComponent& t) : top (t) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return top.fileMenuKeyPressed (key); }
        TopComponent& top;
    };
    FileMenuKeys fileMenuKeys { *this };
    juce::ChildProcess updater;

    std::function<void()> discovery;
    bool searching = false;

    // The units the four slots show.
    std::array<UnitAddress::Endpoint, 4> slots { emptySlot(), emptySlot(), emptySlot(), emptySlot() };
    std::array<bool, 4> addedByUser {};   // the slot's unit was typed or given at start

    // The device data groups the last parameter load wrote, and the
    // selection it was made under.
    juce::StringArray groupsLoaded;
    std::uint64_t groupsLoadedStamp = 0;
    TypedAddresses typedAddresses { TypedAddresses::defaultFile() };

    // Searches and requests to single units, one after another on one
    // thread of their own (each needs the discovery port): the message
    // thread never waits for them.
    juce::ThreadPool searchWorker { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopComponent)
};
