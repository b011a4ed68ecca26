/*
 * Runs the top bar, which has four unit slots, each with an editable name label, a status icon and
 * an address button, plus a connect button and a file menu. Connect runs the discovery function as
 * a job on the background pool. Back on the message thread, it fills the slots the user did not
 * add by hand. Add Unit by Address fills one slot directly and asks that unit in the background.
 * Selecting a slot points sendCommand at that unit, and the component's own thread then polls it
 * after each pause, waiting a bounded time for a reply signalled on waitAbleEvent and updating
 * icons under the message manager lock. When consecutive failed polls reach the shared timepasted
 * threshold, paint raises the network-down warning, and the static again flag holds off a second
 * one while it is open.
 */
#include "panels/TopComponent.h"

#include "link/Discovery.h"
#include "link/Globals.h"
#include "link/NetworkDownText.h"
#include "link/UserAlerts.h"

#include <algorithm>
#include <utility>

// Shared by every instance: the number of consecutive failed polls that brings up the network-down
// warning. The constructor sets it to 15, and setTimePassed can change it.
int TopComponent::timepasted = 0;
// 1 while a network-down warning raised by paint is open. pollOnce then restarts the fail count
// instead of asking for another repaint, so warnings do not stack. The warning's callback sets it
// back to 0 only if the component still exists.
int TopComponent::again = 0;

namespace
{
    const juce::Colour barColour (0xFF53585F);

    // A power icon in unit coordinates: a stroke from the top down to the centre and a ring whose
    // gap is at the top, where the stroke passes.
    juce::Path powerSymbol()
    {
        juce::Path p;
        p.addLineSegment ({ 0.5f, 0.1f, 0.5f, 0.5f }, 0.05f);
        p.addPieSegment (0.2f, 0.2f, 0.6f, 0.6f, 0.31415927f, 5.969026f, 0.8f);
        return p;
    }

    // Three horizontal bars in unit coordinates, used as the menu button's shape.
    juce::Path threeBars()
    {
        juce::Path p;
        p.addRectangle (0.2f, 0.2f, 0.8f, 0.1f);
        p.addRectangle (0.2f, 0.5f, 0.8f, 0.1f);
        p.addRectangle (0.2f, 0.8f, 0.8f, 0.1f);
        return p;
    }

    // Built in bar pixels, not unit size, so paint strokes it unscaled at the bar's left edge. The
    // first outline is rounded before the pie segments and joining lines are added, so only its
    // corners are rounded. The lower outline is rounded on its own and appended as a separate
    // subpath.
    juce::Path logoMark()
    {
        juce::Path p;
        p.startNewSubPath (30, 30);
        p.lineTo (30, 5);
        p.lineTo (70, 5);
        p.lineTo (70, 33);
        p = p.createPathWithRoundedCorners (5);

        p.lineTo (58, 33);
        p.addPieSegment (54, 30, 6, 6, 4.712389f, 7.853982f, 1.0f);
        p.lineTo (54, 38);
        p.addPieSegment (48, 34, 6, 6, 4.712389f, 1.5707964f, 1.0f);
        p.lineTo (48, 13);
        p.addPieSegment (42, 12, 6, 6, 4.712389f, 7.853982f, 1.0f);
        p.lineTo (42, 33);
        p.lineTo (29, 33);

        juce::Path lower;
        lower.startNewSubPath (30, 32);
        lower.lineTo (30, 45);
        lower.lineTo (70, 45);
        lower.lineTo (70, 36);
        p.addPath (lower.createPathWithRoundedCorners (5));
        return p;
    }
}

// Delegates with default timing; the other constructor lets a caller pass its own pause and
// reply-wait times.
TopComponent::TopComponent() : TopComponent (StatusTiming {})
{
}

TopComponent::TopComponent (StatusTiming t)
    : juce::Thread ("network status"), timing (t)
{
    setName ("Top bar");

    // One path is shared by all four status icons.
    const auto power = powerSymbol();
    for (size_t k = 0; k < statusIcons.size(); ++k)
    {
        statusIcons[k] = std::make_unique<juce::ShapeButton> ("", juce::Colours::white, juce::Colours::whitesmoke,
                                                              juce::Colours::orange);
        statusIcons[k]->setShape (power, true, true, true);
        // Kept in step with the button's own colours so that setIconColours can tell when a change
        // is needed.
        iconColours[k] = { juce::Colours::white, juce::Colours::whitesmoke, juce::Colours::orange };
        addAndMakeVisible (*statusIcons[k]);
    }

    // Common setup for the connect and address buttons. It installs buttonStyle, which the
    // destructor removes from these same buttons again.
    const auto styleTextButton = [this] (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b.addListener (this);
        b.setLookAndFeel (&buttonStyle);
        addAndMakeVisible (b);
    };

    styleTextButton (connectButton);

    for (auto& b : addressButtons)
    {
        b = std::make_unique<juce::TextButton> ("0.0.0.0");
        styleTextButton (*b);
    }

    for (size_t k = 0; k < unitLabels.size(); ++k)
    {
        auto& label = unitLabels[k];
        // k is 0-based here, while slot numbers everywhere else run from 1 to 4, hence UNIT1 to
        // UNIT4.
        label.setText ("UNIT" + juce::String ((int) k + 1), juce::dontSendNotification);
        label.setMinimumHorizontalScale (1.0f);
        label.setJustificationType (juce::Justification::centred);
        // Editing starts on a single click, and leaving the editor keeps the typed text, which
        // then reaches labelTextChanged.
        label.setEditable (true, false, false);
        label.addListener (this);
        addAndMakeVisible (label);

        // Each label's edit is reported as a unit-name edit for its own 1-based slot, with the
        // label's text read as both the before and the after value.
        const UserSetting setting { UserControl::unitName, (int) k + 1 };
        unitLabelGestures.push_back (std::make_unique<LabelEditGesture> (label, [&label] { return juce::var (label.getText()); },
                                                                         [this, setting] (const juce::var& before, const juce::var& after)
        {
            tellUserEdit (setting, before, after);
        }));
    }

    menuButton = std::make_unique<juce::ShapeButton> ("", juce::Colours::grey, juce::Colours::whitesmoke,
                                                      juce::Colours::orange);
    menuButton->setShape (threeBars(), true, true, true);
    menuButton->addListener (this);
    addAndMakeVisible (*menuButton);

    // The default search asks sendCommand to broadcast for addresses. setDiscovery can replace it.
    discovery = [] { sendCommand.FindIpAddr(); };

    // Set before startThread, so the thread begins with no unit selected and only waits out its
    // pauses until one is chosen.
    netFailCount = 0;
    timepasted = 15;
    selectedUnit = 0;
    startThread();
}

TopComponent::~TopComponent()
{
    // The thread's pauses and its reply wait end early on this request, so it
    // is over within a few milliseconds; it is never killed.
    signalThreadShouldExit();
    // Wakes the thread if it sits in its pause, so it sees the exit request at once.
    notify();
    // The wait has no time limit. Only afterwards are the pool's jobs removed, interrupting and
    // awaiting any that are running, so no job is left running once the members are destroyed.
    waitForThreadToExit (-1);
    searchWorker.removeAllJobs (true, -1);

    // The look-and-feel is detached from every button that styleTextButton gave it to.
    connectButton.setLookAndFeel (nullptr);
    for (auto& b : addressButtons)
        b->setLookAndFeel (nullptr);
}

// Changes the threshold for every instance, since the field is static. paint and pollOnce compare
// netFailCount against it.
void TopComponent::setTimePassed (int t)
{
    timepasted = t;
}

//==============================================================================
void TopComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (barColour);

    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);
    // Column separators. The slot columns begin at w/3, 11w/24, 14w/24 and 17w/24, the same
    // positions resized uses. For example, with w = 1200 the lines fall at 120, 400, 550, 700, 850
    // and 1000.
    for (int x : { w / 10, w / 3, 11 * w / 24, 14 * w / 24, 17 * w / 24, 25 * w / 30 })
        g.drawVerticalLine (x, 0.0f, (float) h);

    g.setColour (juce::Colours::white);
    g.strokePath (logoMark(), juce::PathStrokeType (3.0f));

    g.setFont (8.0f);
    g.drawText ("POLAR GARNET", 20, 46, 60, 10, juce::Justification::centred, true);
    g.setFont (30.0f);
    g.drawText ("POLAR GARNET", w / 10 + 35, 0, 300, 40, juce::Justification::left, true);
    g.setFont (20.0f);
    g.drawText ("Power By Varnholt", w / 10 + 50, 35, 400, 20, juce::Justification::left, true);

    // The warning is raised here because pollOnce only asks for a repaint once the threshold is
    // reached. The count is reset and again set first, so later paints do not raise another
    // warning while this one is open.
    if (netFailCount >= timepasted)
    {
        netFailCount = 0;
        again = 1;

        WarningAlerts::show ("the network down", networkDownMessage,
                             [safeThis = juce::Component::SafePointer<TopComponent> (this)]
                             {
                                 if (safeThis != nullptr)
                                     again = 0;
                             });
    }
}

void TopComponent::resized()
{
    const int w = getWidth();
    const int columns[] = { w / 3, 11 * w / 24, 14 * w / 24, 17 * w / 24 };

    // Each slot puts its name label above its icon and address button, offset from its column
    // line. For example, with w = 1200, slot 2 starts at 550: its label spans 560 to 662 and its
    // button 580 to 663.
    for (size_t k = 0; k < 4; ++k)
    {
        unitLabels[k].setBounds (columns[k] + 10, 10, 102, 20);
        statusIcons[k]->setBounds (columns[k] + 5, 30, 20, 20);
        addressButtons[k]->setBounds (columns[k] + 30, 30, 83, 20);
    }

    // The connect and menu buttons are placed from the 8w/10 mark, independent of the slot
    // columns.
    connectButton.setBounds (8 * w / 10 + 60, 15, 80, 30);
    menuButton->setBounds (8 * w / 10 + 150, 20, 40, 20);
}

//==============================================================================
void TopComponent::buttonClicked (juce::Button* b)
{
    if (b == &connectButton)
    {
        connect();
        return;
    }

    if (b == menuButton.get())
    {
        showFileMenu();
        return;
    }

    // An address button selects its slot, numbered from 1.
    for (size_t k = 0; k < addressButtons.size(); ++k)
        if (b == addressButtons[k].get())
            selectUnit ((int) k + 1);
}

// connect copies this function into its job, so a later change does not affect a search that is
// already running.
void TopComponent::setDiscovery (std::function<void()> d)
{
    discovery = std::move (d);
}

// Checks the job count every 10 ms for at most 500 rounds, so it returns after about five seconds
// even if a job is still running.
void TopComponent::waitForSearch()
{
    // Each job ends within its discovery window.
    for (int k = 0; k < 500 && searchWorker.getNumJobs() > 0; ++k)
        juce::Thread::sleep (10);
}

// Searches and single-unit queries all go through this one pool, so waitForSearch and the
// destructor see every one of them.
void TopComponent::runInBackground (std::function<void()> job)
{
    searchWorker.addJob (std::move (job));
}

void TopComponent::connect()
{
    // A second press while a search runs is ignored; the button also stays disabled until
    // connectFinished.
    if (searching)
        return;

    // Units the user added by their address stay: broadcasts may never find them.
    for (int k = 1; k <= 4; ++k)
        if (! addedByUser[(size_t) (k - 1)])
            setSlot (k, emptySlot());

    searching = true;
    connectButton.setButtonText ("Searching...");
    connectButton.setEnabled (false);

    // The search waits half a second for late replies: the window goes on
    // meanwhile, and the result comes back to the message thread.
    runInBackground ([search = discovery, safeThis = juce::Component::SafePointer<TopComponent> (this)]
                     {
                         if (search)
                             search();

                         juce::MessageManager::callAsync ([safeThis]
                                                          {
                                                              if (safeThis != nullptr)
                                                                  safeThis->connectFinished();
                                                          });
                     });
}

// Runs on the message thread after the job's search returns. Connect is re-enabled even when the
// result is not used.
void TopComponent::connectFinished()
{
    searching = false;
    connectButton.setButtonText ("Connect");
    connectButton.setEnabled (true);

    const int n = sendCommand.getIpAddrLen();
    // A count outside 1 to 4 leaves the cleared slots empty. So no reply, or more than four, drops
    // the whole result.
    if (n < 1 || n > 4)
        return;

    // The units found take the slots the user did not fill, in order; a unit
    // the user added is not shown twice.
    int slot = 1;
    for (int k = 1; k <= n; ++k)
    {
        // Found units are given the default command port.
        const UnitAddress::Endpoint found { sendCommand.getIpAddr (k), UnitAddress::defaultCommandPort };
        if (std::find (slots.begin(), slots.end(), found) != slots.end())
            continue;

        // For example, with slot 2 added by the user and three new units found, the units go to
        // slots 1, 3 and 4.
        while (slot <= 4 && addedByUser[(size_t) (slot - 1)])
            ++slot;
        if (slot > 4)
            break;

        setSlot (slot++, found);
    }

    repaint();
}

// Slot k runs from 1 to 4. The flag is always cleared here, and addUnit sets it again afterwards.
// If the selected slot's endpoint actually changed, the selection is dropped so that sendCommand
// no longer targets an address the slot no longer shows.
void TopComponent::setSlot (int k, const UnitAddress::Endpoint& endpoint)
{
    if (k < 1 || k > 4)
        return;

    auto& slot = slots[(size_t) (k - 1)];
    const bool changed = ! (slot == endpoint);
    slot = endpoint;
    addedByUser[(size_t) (k - 1)] = false;
    addressButtons[(size_t) (k - 1)]->setButtonText (endpoint.toText());

    if (changed && selectedUnit.load() == k)
        deselect();
}

// Selection 0 leaves the poll thread idle. The empty address clears sendCommand's target, and
// every button and icon goes back to the unselected colours.
void TopComponent::deselect()
{
    selectedUnit = 0;
    sendCommand.setCurrentIpAddr ({});

    for (int j = 1; j <= 4; ++j)
    {
        addressButtons[(size_t) (j - 1)]->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        setIconColours (j, juce::Colours::white, juce::Colours::black, juce::Colours::green);
    }

    repaint();
}

juce::String TopComponent::exportMeasurementsMenuText()
{
    return juce::String (juce::CharPointer_UTF8 ("Export Measurements\xe2\x80\xa6"));
}

juce::String TopComponent::loadHouseCurveMenuText()
{
    return juce::String (juce::CharPointer_UTF8 ("Load House Curve\xe2\x80\xa6"));
}

// Also quoted in the foreign-sender warning, so the item name given there matches the menu.
juce::String TopComponent::addUnitMenuText()
{
    return juce::String (juce::CharPointer_UTF8 ("Add Unit by Address\xe2\x80\xa6"));
}

void TopComponent::showAddUnitDialog()
{
    // A problem reading the remembered addresses is shown, but the dialog still opens.
    const auto remembered = typedAddresses.load();
    if (remembered.problem.isNotEmpty())
        WarningAlerts::show ("Typed addresses", remembered.problem);

    auto dialog = std::make_unique<juce::AlertWindow> ("Add Unit by Address",
                                                       "The unit's IPv4 address, with its command port if it is not 9001 "
                                                       "(for example 192.0.2.20 or 127.0.0.1:19001):",
                                                       juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("address", remembered.addresses[0], "Address:");

    if (! remembered.addresses.isEmpty())
    {
        dialog->addComboBox ("typed before", remembered.addresses, "Typed before:");
        auto* combo = dialog->getComboBoxComponent ("typed before");
        auto* editor = dialog->getTextEditor ("address");
        combo->setSelectedItemIndex (0, juce::dontSendNotification);
        // Choosing an earlier address copies it into the editor; only the editor's text is read
        // when Add is pressed.
        combo->onChange = [combo, editor] { editor->setText (combo->getText(), false); };
    }

    dialog->addButton ("Add", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window is handed to the modal manager, which deletes it when it is dismissed, because
    // the last argument is true.
    auto* window = dialog.release();
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<TopComponent> (this), window] (int result)
                             {
                                 // Return or Add gives 1 and adds the unit. Cancel or Escape gives
                                 // 0 and does nothing.
                                 if (result == 1 && safeThis != nullptr)
                                     safeThis->addUnitByAddress (window->getTextEditorContents ("address"));
                             }),
                             true);
}

// Returns the slot the unit went into, or 0 when the text does not parse, in which case the reason
// is shown.
int TopComponent::addUnitByAddress (const juce::String& text)
{
    const auto parsed = UnitAddress::parse (text);

    if (const auto* problem = std::get_if<juce::String> (&parsed))
    {
        WarningAlerts::show ("Add Unit by Address", *problem);
        return 0;
    }

    const auto& endpoint = std::get<UnitAddress::Endpoint> (parsed);

    juce::StringArray texts;
    for (const auto& slot : slots)
        texts.add (slot.toText());

    // The slot is chosen from the texts of all four slots. addUnit ignores a number outside 1 to
    // 4, yet the address is still remembered and that number returned.
    const int slot = UnitAddress::slotForNewUnit (texts);
    addUnit (endpoint, slot);

    if (const auto problem = typedAddresses.remember (endpoint.toText()); problem.isNotEmpty())
        WarningAlerts::show ("Typed addresses", problem);

    return slot;
}

void TopComponent::addUnit (const UnitAddress::Endpoint& endpoint, int slot)
{
    if (slot < 1 || slot > 4)
        return;

    setSlot (slot, endpoint);
    // Set after setSlot, which always clears it, so that a later Connect keeps this slot.
    addedByUser[(size_t) (slot - 1)] = true;
    repaint();

    askUnitInBackground (endpoint.host);
}

void TopComponent::askUnitInBackground (const juce::String& host)
{
    // The reply tells where the unit's datagrams come from and what address
    // it gives itself. Without one the unit can still be selected.
    runInBackground ([host]
                 {
                     Discovery::Found found;
                     // Only the first reply is used. The job captures host by value and uses no
                     // component state.
                     if (Discovery::askUnit (host, found) == Discovery::Outcome::finished && ! found.texts.isEmpty())
                         sendCommand.setAskedUnitReply (host, found.texts[0], found.senders[0]);
                 });
}

// k is a slot number from 1 to 4.
void TopComponent::setIconColours (int k, juce::Colour normal, juce::Colour over, juce::Colour down)
{
    const auto i = (size_t) (k - 1);
    const std::array<juce::Colour, 3> colours { normal, over, down };

    // Every poll sets the colours again: an icon is redrawn only when they change.
    if (iconColours[i] == colours)
        return;

    iconColours[i] = colours;
    statusIcons[i]->setColours (normal, over, down);
    statusIcons[i]->repaint();
}

void TopComponent::selectUnit (int k)
{
    // A slot that shows no address holds no unit: nothing is selected, and
    // the unit selected before stays so.
    const auto& slot = slots[(size_t) (k - 1)];
    if (Command::isNoAddress (slot.host))
        return;

    // Runs even when the same slot is selected again, as selectAgainAfterLoss does.
    // onMeasurementsDiscarded runs before the target changes, and onUnitSelected runs after the SR
    // and SL requests are sent.
    if (onMeasurementsDiscarded)
        onMeasurementsDiscarded();

    selectedUnit = k;
    sendCommand.setCurrentUnit (slot.host, slot.commandPort);

    for (int j = 1; j <= 4; ++j)
    {
        const bool selected = j == k;
        addressButtons[(size_t) (j - 1)]->setColour (juce::TextButton::textColourOffId,
                                                     selected ? juce::Colours::lightgreen : juce::Colours::white);
        setIconColours (j, selected ? juce::Colours::lightgreen : juce::Colours::white,
                        juce::Colours::black, juce::Colours::green);
    }

    repaint();

    if (onNewSelection)
        onNewSelection();

    sendCommand.sendSRCommand();
    sendCommand.sendSLCommand();

    if (onUnitSelected)
        onUnitSelected();
}

//==============================================================================
juce::PopupMenu TopComponent::createFileMenu() const
{
    juce::PopupMenu menu;
    // Items 1 to 5 are ticked by lastMenuItem, which holds 0 to 4 for the last of them chosen.
    addFileMenuItem (menu, 1, "Save Target Curve File", lastMenuItem == 0);
    addFileMenuItem (menu, 2, "Load Target Curve File", lastMenuItem == 1);
    addFileMenuItem (menu, 3, "Save Parameter File", lastMenuItem == 2);
    addFileMenuItem (menu, 4, "Load Parameter File", lastMenuItem == 3);
    addFileMenuItem (menu, 5, "update File", lastMenuItem == 4);
    menu.addSeparator();
    menu.addItem (addUnitMenuItem, addUnitMenuText());
    addMeasurementMenuItems (menu);

    // Undo and Redo appear only when both name providers are set, and an item is disabled while
    // its name is empty. Their shortcut text is only shown here, because the shortcut table used
    // for key handling has no entry for Z.
    if (historyItems.undoName != nullptr && historyItems.redoName != nullptr)
    {
        const auto addHistoryItem = [&menu] (int id, const juce::String& verb, const juce::String& what,
                                             const juce::KeyPress& key)
        {
            juce::PopupMenu::Item item (what.isEmpty() ? verb : verb + " " + what);
            item.itemID = id;
            item.isEnabled = what.isNotEmpty();
            item.shortcutKeyDescription = key.getTextDescriptionWithIcons();
            menu.addItem (std::move (item));
        };

        menu.addSeparator();
        addHistoryItem (undoMenuItem, "Undo", historyItems.undoName(), juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
        addHistoryItem (redoMenuItem, "Redo", historyItems.redoName(),
                        juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
    }

    return menu;
}

void TopComponent::showFileMenu()
{
    // The component may be gone by the time the menu closes, hence the SafePointer.
    createFileMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()),
                                    [safeThis = juce::Component::SafePointer<TopComponent> (this)] (int result)
                                    {
                                        if (safeThis != nullptr)
                                            safeThis->fileMenuItemChosen (result);
                                    });
}

// Used by both the menu and the keyboard shortcuts. Any id not matched here is passed to the
// measurement items.
void TopComponent::fileMenuItemChosen (int result)
{
    switch (result)
    {
        case 1: SaveCurveFile(); lastMenuItem = 0; break;
        case 2: OpenCurveFile(); lastMenuItem = 1; break;
        case 3: SaveParaFile (false); lastMenuItem = 2; break;
        case 4: lastMenuItem = OpenParaFile (false); break;
        case 5:
            // Where the updater is not installed the process does not start
            // and nothing is shown.
            updater.start (juce::StringArray { updaterPath },
                           juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
            lastMenuItem = 4;
            break;
        case addUnitMenuItem: showAddUnitDialog(); break;
        case undoMenuItem: if (historyItems.undo) historyItems.undo(); break;
        case redoMenuItem: if (historyItems.redo) historyItems.redo(); break;
        default: measurementMenuItemChosen (result); break;
    }
}

void TopComponent::addMeasurementMenuItems (juce::PopupMenu& menu) const
{
    // These items are never ticked; their shortcut text comes from the same table as the others.
    addFileMenuItem (menu, exportMeasurementsMenuItem, exportMeasurementsMenuText(), false);
    addFileMenuItem (menu, loadHouseCurveMenuItem, loadHouseCurveMenuText(), false);
}

const std::vector<TopComponent::Shortcut>& TopComponent::fileMenuShortcuts()
{
    // One table serves both the shown shortcut text and the key handling. Letters are lower-case,
    // and shift tells the two meanings of s and o apart.
    static const std::vector<Shortcut> shortcuts {
        { 3, 's', false },                            // Save Parameter File
        { 4, 'o', false },                            // Load Parameter File
        { 1, 's', true },                             // Save Target Curve File
        { 2, 'o', true },                             // Load Target Curve File
        { exportMeasurementsMenuItem, 'e', false },
    };
    return shortcuts;
}

juce::KeyPress TopComponent::keyOf (const Shortcut& s)
{
    // For example, {1, 's', true} gives Command+Shift+S.
    const auto modifiers = juce::ModifierKeys::commandModifier | (s.shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress ((int) s.letter, juce::ModifierKeys (modifiers), 0);
}

std::optional<int> TopComponent::fileMenuItemForKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // A key without Command never matches, nor does any combination with Alt.
    if (! mods.isCommandDown() || mods.isAltDown())
        return std::nullopt;

    // With Shift the layout gives the capital letter; with Ctrl some give a
    // control character, for which the framework passes the key's letter.
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    // For example, Command+Shift+O arrives as 'O', is lowered to 'o', and with Shift down matches
    // item 2, Load Target Curve File.
    for (const auto& s : fileMenuShortcuts())
        if (s.letter == letter && s.shift == mods.isShiftDown())
            return s.item;

    return std::nullopt;
}

void TopComponent::addFileMenuItem (juce::PopupMenu& menu, int id, const juce::String& text, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isTicked = ticked;

    for (const auto& s : fileMenuShortcuts())
        if (s.item == id)
            item.shortcutKeyDescription = keyOf (s).getTextDescriptionWithIcons();

    menu.addItem (std::move (item));
}

// True only when a click could reach the menu button: it must be on screen and take clicks itself,
// and each ancestor must take clicks either itself or for its children.
bool TopComponent::isFileMenuReachable() const
{
    if (! menuButton->isShowing())
        return false;

    bool self = false, children = false;
    menuButton->getInterceptsMouseClicks (self, children);
    if (! self)
        return false;

    // A component that ignores clicks itself passes them on to its children
    // only where it allows that (as a locked window does not).
    for (auto* c = menuButton->getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        c->getInterceptsMouseClicks (self, children);
        if (! self && ! children)
            return false;
    }

    return true;
}

bool TopComponent::fileMenuKeyPressed (const juce::KeyPress& key)
{
    const auto item = fileMenuItemForKey (key);
    if (! item)
        return false;

    // While a text editor has focus, the key is left to it.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // When the menu cannot be reached, the key is still consumed but nothing happens. Otherwise
    // the action runs after the key event returns.
    if (isFileMenuReachable())
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TopComponent> (this), id = *item]
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->fileMenuItemChosen (id);
                                         });
    return true;
}

bool TopComponent::measurementMenuItemChosen (int result)
{
    // Reports whether an action ran: false for other ids, or when the matching callback is unset.
    const auto run = [] (const std::function<void()>& action)
    {
        if (! action)
            return false;

        action();
        return true;
    };

    switch (result)
    {
        case exportMeasurementsMenuItem: return run (onExportMeasurements);
        case loadHouseCurveMenuItem: return run (onLoadHouseCurve);
        default: return false;
    }
}

void TopComponent::SaveCurveFile()
{
    if (onSaveCurveFile)
        onSaveCurveFile();
}

void TopComponent::OpenCurveFile()
{
    if (onOpenCurveFile)
        onOpenCurveFile();
}

//==============================================================================
void TopComponent::labelTextChanged (juce::Label* label)
{
    // Whichever label was edited, its text is sent as the selected unit's name; an emptied label
    // sends nothing.
    const auto text = label->getText();
    if (text.isNotEmpty())
        sendCommand.sendUnitName (text);
}

// Shows a reported name on the selected slot's label without notification, so it is not sent back
// to the unit.
void TopComponent::setUnitName (juce::String name)
{
    const int k = selectedUnit.load();
    if (k >= 1 && k <= 4)
        unitLabels[(size_t) (k - 1)].setText (name, juce::dontSendNotification);
}

bool TopComponent::acceptsUserAction (const UserSetting& setting) const
{
    // index is 1-based. Index 0 wraps to a huge size_t and fails the bounds check, as does any
    // index past the last label.
    const auto i = (size_t) setting.index - 1;
    return setting.control == UserControl::unitName && i < unitLabels.size()
        && unitLabels[i].isEditable() && takesUserClicks (unitLabels[i], *this);
}

juce::var TopComponent::readUserSetting (const UserSetting& setting) const
{
    const auto i = (size_t) setting.index - 1;
    if (setting.control == UserControl::unitName && i < unitLabels.size())
        return unitLabels[i].getText();
    return {};
}

juce::Component* TopComponent::controlOf (const UserSetting&) const
{
    // No single on-screen control is reported for a unit name.
    return nullptr;
}

// As a name typed into the selected slot's label: the label's handler sends
// it. Another slot's text was never the selected unit's name (a name typed
// there went to the selected unit, which then reported it into its own
// slot): it is put back on its label alone.
void TopComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    const ScopedReplay replay (*this);
    const auto i = (size_t) setting.index - 1;
    if (setting.control == UserControl::unitName && i < unitLabels.size())
        unitLabels[i].setText (value.toString(), setting.index == selectedUnit.load() ? juce::sendNotificationAsync
                                                                                      : juce::dontSendNotification);
}

//==============================================================================
bool TopComponent::waitForReply()
{
    // Waited for in short slices so that a stop request ends the wait early.
    constexpr int sliceMs = 5;

    // For example, with replyWaitMs = 12 the waits are 5, 5 and 2 ms, and a signal during any of
    // them returns true.
    for (int waited = 0; waited < timing.replyWaitMs && ! threadShouldExit(); waited += sliceMs)
        if (waitAbleEvent.wait (juce::jmin (sliceMs, timing.replyWaitMs - waited)))
            return true;

    return false;
}

// Runs on the poll thread. The request and the wait happen without the message manager lock, and
// all component changes happen while holding it.
void TopComponent::pollOnce()
{
    sendCommand.sendNetStatus();
    const bool replied = waitForReply();

    const juce::MessageManagerLock lock (this);
    // The lock is not gained when the thread is asked to exit, so the poll then ends without
    // touching components.
    if (! lock.lockWasGained())
        return;

    const int k = selectedUnit.load();
    const auto unit = sendCommand.getSelectedUnit();

    if (replied)
    {
        if (k >= 1 && k <= 4)
            setIconColours (k, juce::Colours::lightgreen, juce::Colours::black, juce::Colours::blue);
        netFailCount = 0;
        // The stamp of the last selection that answered; on failure it shows whether the current
        // selection ever replied.
        answeredSelection = unit.stamp;

        // The unit answers again after it was lost: it may have restarted
        // with other settings, so it is selected again and read anew.
        if (std::exchange (linkAlerted, false) && k >= 1 && k <= 4)
        {
            selectAgainAfterLoss (k);
            answeredSelection = sendCommand.getSelectedUnit().stamp;
        }
        return;
    }

    // Prepared here for paint, which shows it once the threshold is reached.
    networkDownMessage = NetworkDownText::message (unit.replySender.isNotEmpty(), answeredSelection == unit.stamp);

    for (int j = 1; j <= 4; ++j)
        setIconColours (j, juce::Colours::white, juce::Colours::black, juce::Colours::blue);

    tellAboutForeignSender();

    // The bar itself is redrawn only when its painting has something to say:
    // it tells the user that the network is down.
    if (++netFailCount >= timepasted)
    {
        // Marks the loss, so the next answered poll selects the unit again. With again at 1 a
        // warning is already open, so the count restarts instead of asking for another.
        linkAlerted = true;
        if (again == 1)
            netFailCount = 0;
        else
            repaint();
    }
}

void TopComponent::selectAgainAfterLoss (int k)
{
    selectUnit (k);

    // A blank label falls back to the slot's host in the message.
    auto name = unitLabels[(size_t) (k - 1)].getText().trim();
    if (name.isEmpty())
        name = "The unit at " + slots[(size_t) (k - 1)].host;

    UserAlerts::show (UserAlerts::Icon::info, "The unit answers again",
                      name + " answers again: its settings were read again.");
}

void TopComponent::tellAboutForeignSender()
{
    // Checked on every failed poll; a warning appears only when an address was taken.
    const auto foreign = sendCommand.takeForeignSender();
    if (foreign.isEmpty())
        return;

    const auto selected = sendCommand.getCurrentIpAddr();
    WarningAlerts::show ("The unit answers from another address",
                         "The unit at " + selected + " does not answer from that address: reports that name it come from "
                         + foreign + ", which VELD72 does not listen to while " + selected + " is selected. "
                         "Add the unit by the address " + foreign + " (file menu, \"" + addUnitMenuText()
                         + "\"), or check the unit's network settings.");
}

// Nothing is sent while no unit is selected; the thread only waits pauseMs and checks again. After
// each poll it pauses unless asked to exit, and notify from the destructor cuts any pause short.
void TopComponent::run()
{
    while (! threadShouldExit())
    {
        if (selectedUnit.load() == 0)
        {
            wait (timing.pauseMs);
            continue;
        }

        pollOnce();

        if (! threadShouldExit())
            wait (timing.pauseMs);
    }
}
