/*
 * Describes one window's menu bar from its command bridge and carries a chosen item back to that
 * bridge. A single static table gives every window action name an enabling test and a call; build,
 * isEnabled, perform and windowActionNames all work from it, so what is shown and what is run
 * cannot drift apart. The menus are plain values holding titles, keys and enabled states as they
 * were when build ran, so a changed bridge shows up only after another build. A null bridge is
 * accepted throughout and leaves the window commands disabled. Actions starting with "app." or
 * "window." bypass the table and get their enabled state in build.
 */
#include "stores/BrowserMenuModel.h"

#include "models/BrowserCommandTitles.h"
#include "models/ShortcutDefinition.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"

#include <map>

namespace orvane {

namespace {

using Actions = BrowserCommandActions;

// Calling an empty std::function throws, so a bridge member that was not set turns its command
// into a no-op.
void call(const Actions::Action& action) {
    if (action)
        action();
}

// Argument is deduced from both the bridge member and the value, so the two types must agree
// exactly: a std::function<void(bool)> needs a bool, as the negated flags of the toggles are, and
// an int would not compile.
template <typename Argument> void call(const std::function<void(Argument)>& action, Argument argument) {
    if (action)
        action(argument);
}

// For commands with no condition of their own. The item still needs a bridge to be enabled, and
// because the bridge member is not examined, an enabled item may do nothing when chosen if that
// member is empty.
bool always(const Actions&) {
    return true;
}

// Both functions are plain pointers that receive the bridge on each call. The lambdas in the table
// therefore cannot capture anything, which is what lets one table serve all windows.
struct WindowCommand {
    const char* name;
    bool (*enabled)(const Actions&);
    void (*perform)(const Actions&);
};

// Every window command of the menus: the bridge member it calls and the flag
// that enables it (an item is always disabled without a bridge).
const std::vector<WindowCommand>& windowCommands() {
    // Built on first use and constant afterwards. findCommand keeps pointers to these elements, so
    // the vector must not be changed or reallocated later. A command added to a menu needs a row
    // here with the same name; without one its item stays disabled and perform ignores it.
    static const std::vector<WindowCommand> commands{
        {"new-tab", always, [](const Actions& a) { call(a.newTab); }},
        {"open-file", always, [](const Actions& a) { call(a.openLocalFile); }},
        {"close-tab", always, [](const Actions& a) { call(a.closeCurrentTab); }},
        {"save-as", [](const Actions& a) { return a.canSaveActiveTab; },
         [](const Actions& a) { call(a.saveActiveTabAs); }},
        {"export-as-pdf", [](const Actions& a) { return a.canSaveActiveTab; },
         [](const Actions& a) { call(a.exportActiveTabAsPDF); }},
        {"print", [](const Actions& a) { return a.canPrintActiveTab; },
         [](const Actions& a) { call(a.printPage); }},
        {"undo", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::undo); }},
        {"redo", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::redo); }},
        {"cut", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::cut); }},
        {"copy", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::copy); }},
        {"paste", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::paste); }},
        {"select-all", always, [](const Actions& a) { call(a.editFocused, TextEditingCommand::selectAll); }},
        {"copy-url", always, [](const Actions& a) { call(a.copyURL); }},
        {"copy-url-as-markdown", always, [](const Actions& a) { call(a.copyURLAsMarkdown); }},
        {"find-in-page", always, [](const Actions& a) { call(a.findInPage); }},
        {"find-next", always, [](const Actions& a) { call(a.findNext); }},
        {"find-previous", always, [](const Actions& a) { call(a.findPrevious); }},
        {"pin-or-unpin-tab", always, [](const Actions& a) { call(a.pinOrUnpinTab); }},
        {"duplicate-tab", always, [](const Actions& a) { call(a.duplicateTab); }},
        {"quick-tour", always, [](const Actions& a) { call(a.showQuickTour); }},
        {"toggle-sidebar", always, [](const Actions& a) { call(a.toggleSidebar); }},
        {"toggle-ai-sidebar", always, [](const Actions& a) { call(a.toggleAISidebar); }},
        {"show-downloads", always, [](const Actions& a) { call(a.showDownloads); }},
        {"focus-address-bar", always, [](const Actions& a) { call(a.focusAddressBar); }},
        {"command-bar", always, [](const Actions& a) { call(a.openCommandPalette); }},
        {"stop-loading", [](const Actions& a) { return a.isActiveTabLoading; },
         [](const Actions& a) { call(a.stopLoading); }},
        {"reload-tab", [](const Actions& a) { return a.canReloadActiveTab; },
         [](const Actions& a) { call(a.reloadTab); }},
        {"reload-tab-from-origin", [](const Actions& a) { return a.canReloadActiveTab; },
         [](const Actions& a) { call(a.reloadTabFromOrigin); }},
        {"toggle-reader", [](const Actions& a) { return a.canToggleReader; },
         [](const Actions& a) { call(a.toggleReader); }},
        {"site-info", [](const Actions& a) { return a.canShowSiteInfo; },
         [](const Actions& a) { call(a.showSiteInfo); }},
        {"privacy-report", always, [](const Actions& a) { call(a.showPrivacyReport); }},
        {"reset-zoom", always, [](const Actions& a) { call(a.resetZoom); }},
        {"zoom-in", always, [](const Actions& a) { call(a.zoomIn); }},
        {"zoom-out", always, [](const Actions& a) { call(a.zoomOut); }},
        {"add-split-view", always, [](const Actions& a) { call(a.addSplitView); }},
        {"close-split-view", always, [](const Actions& a) { call(a.closeSplitView); }},
        {"split-layout-horizontal", always,
         [](const Actions& a) { call(a.setSplitLayout, SplitViewLayout::horizontal); }},
        {"split-layout-vertical", always,
         [](const Actions& a) { call(a.setSplitLayout, SplitViewLayout::vertical); }},
        {"split-layout-grid", always,
         [](const Actions& a) { call(a.setSplitLayout, SplitViewLayout::grid); }},
        {"next-tab", always, [](const Actions& a) { call(a.nextTab); }},
        {"previous-tab", always, [](const Actions& a) { call(a.previousTab); }},
        {"next-space", always, [](const Actions& a) { call(a.nextSpace); }},
        {"previous-space", always, [](const Actions& a) { call(a.previousSpace); }},
        {"toggle-full-screen", always, [](const Actions& a) { call(a.toggleFullScreen); }},
        {"show-history", always, [](const Actions& a) { call(a.showHistory); }},
        {"go-back", always, [](const Actions& a) { call(a.goBack); }},
        {"go-forward", always, [](const Actions& a) { call(a.goForward); }},
        {"reopen-closed-tab", always, [](const Actions& a) { call(a.reopenClosedTab); }},
        {"clear-history", [](const Actions& a) { return a.canClearBrowsingData; },
         [](const Actions& a) { call(a.clearBrowsingData); }},
        {"clear-unpinned-tabs", always, [](const Actions& a) { call(a.clearUnpinnedTabs); }},
        // Toggles read their flag when chosen and pass the opposite.
        {"toggle-workspace-icloud-sync", always,
         [](const Actions& a) { call(a.setWorkspaceICloudSyncEnabled, !a.isWorkspaceICloudSyncEnabled); }},
        {"toggle-history-icloud-sync", [](const Actions& a) { return a.isWorkspaceICloudSyncEnabled; },
         [](const Actions& a) { call(a.setHistoryICloudSyncEnabled, !a.isHistoryICloudSyncEnabled); }},
        {"toggle-developer-mode", [](const Actions& a) { return a.isDeveloperModeAvailable; },
         [](const Actions& a) { call(a.setDeveloperMode, !a.isDeveloperModeEnabled); }},
    };
    return commands;
}

const WindowCommand* findCommand(const std::string& name) {
    // The index is built once from the table and points into it. Names must be unique: with two
    // rows of the same name the later one would win here, while windowActionNames would list both.
    static const std::map<std::string, const WindowCommand*> byName = [] {
        std::map<std::string, const WindowCommand*> map;
        for (const auto& command : windowCommands())
            map[command.name] = &command;
        return map;
    }();
    // Takes the bare name, such as "new-tab"; with the "win." prefix that menu items carry, the
    // search finds nothing and gives null.
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::optional<KeyEquivalent> key(const char* text) {
    return KeyEquivalent::fromShortcutText(text);
}

// The menu shows the command's default keys, whatever is stored.
std::optional<KeyEquivalent> defaultKey(ShortcutDefinition command) {
    return KeyEquivalent::fromShortcutText(command.defaultShortcut());
}

// An item carries two forms of its keys: keyEquivalent as the menu defines it, and pressedKeys,
// which ShortcutDefinition works out from it and the standard preferences. Without keys,
// pressedKeys keeps its default and keyEquivalent is empty.
void setKeys(MenuItem& item, std::optional<KeyEquivalent> keys) {
    if (keys)
        item.pressedKeys = ShortcutDefinition::pressedKeys(*keys, Preferences::standard());
    // Moved last, because the step above still reads the keys.
    item.keyEquivalent = std::move(keys);
}

// Only the kind is set, so a divider has no action that could be looked up in the command table.
MenuItem divider() {
    MenuItem item;
    item.kind = MenuItem::Kind::divider;
    return item;
}

// Builds the items of one evaluation from the one bridge read at its start.
class Builder {
public:
    // Keeps a pointer and a reference, not copies, so the bridge and the lookup must outlive the
    // builder. In build both are parameters and the builder is a local, which satisfies this.
    Builder(const Actions* actions, const BrowserMenuModel::ShortcutLookup& shortcut)
        : actions_(actions), shortcut_(shortcut) {}

    // A title flag: true only with a bridge whose flag is set.
    bool flag(bool Actions::*member) const { return actions_ && actions_->*member; }

    // Makes an item for a command of the table. The prefix goes into the action alone: "print"
    // becomes the action "win.print", while the enabled test is asked for plain "print". Leaving
    // out the keys gives an item without a shortcut.
    MenuItem window(const std::string& title, const std::string& name,
                    std::optional<KeyEquivalent> keys = {}) const {
        MenuItem item;
        item.title = title;
        item.action = "win." + name;
        setKeys(item, std::move(keys));
        // Uses the public test, so the item's state matches what a later isEnabled call answers
        // for the same bridge.
        item.enabled = BrowserMenuModel::isEnabled(name, actions_);
        return item;
    }

    // The shortcut ID is a separate name from the action, for example "addSplitView" beside
    // "add-split-view", and a mix-up would look up the wrong keys. An empty lookup, or one that
    // finds nothing, leaves the item without keys but otherwise usable.
    MenuItem remappable(const std::string& title, const std::string& name, const char* shortcutID) const {
        return window(title, name, shortcut_ ? shortcut_(shortcutID) : std::nullopt);
    }

private:
    const Actions* actions_;
    const BrowserMenuModel::ShortcutLookup& shortcut_;
};

// For actions outside the command table: the action is taken with its prefix already written, and
// the caller decides whether it is enabled. No bridge is consulted, so Quit and New Window stay
// enabled when there is none.
MenuItem other(const std::string& title, const std::string& action, std::optional<KeyEquivalent> keys,
               bool enabled) {
    MenuItem item;
    item.title = title;
    item.action = action;
    setKeys(item, std::move(keys));
    item.enabled = enabled;
    return item;
}

} // namespace

// The order of the push_back calls is the order of the menus. Titles that depend on state read
// their flag through the builder, so without a bridge they fall back to the wording for a false
// flag, such as "Show Sidebar", on a disabled item.
std::vector<Menu> BrowserMenuModel::build(const BrowserCommandActions* actions,
                                          const AccountMenuState& account,
                                          const ShortcutLookup& currentShortcut) {
    using T = BrowserCommandTitles;
    // One builder serves all menus, so every title and enabled state comes from the same bridge.
    Builder b(actions, currentShortcut);
    std::vector<Menu> menus;

    // Sign Out needs a cloud session and no account work in progress: with a session and isWorking
    // true it is disabled until a build after the work has ended.
    menus.push_back(
        {tr("Orvane"),
         {
             other(tr("About Orvane"), "app.about", {}, true),
             divider(),
             other(tr("Settings\u2026"), "app.preferences", key("Command-,"), true),
             divider(),
             other(tr("Sign Out"), "app.sign-out", {}, account.hasCloudSession && !account.isWorking),
             divider(),
             other(tr("Quit Orvane"), "app.quit", key("Command-Q"), true),
         }});

    // The History flag changes just the wording of the close item. Its action remains "close-tab"
    // either way, so what closes is decided behind the bridge and not here.
    menus.push_back(
        {tr("File"),
         {
             other(tr("New Window"), "app.new-window", key("Command-N"), true),
             other(tr("New Private Window"), "app.new-private-window", key("Shift-Command-N"), true),
             b.window(T::newTab(), "new-tab", key("Command-T")),
             b.window(T::openFile(), "open-file", key("Command-O")),
             divider(),
             b.window(b.flag(&Actions::isHistoryVisible) ? tr("Close History") : tr("Close Tab"), "close-tab",
                      key("Command-W")),
             other(tr("Close Window"), "window.close", key("Shift-Command-W"), true),
             divider(),
             b.window(T::saveAs(), "save-as", key("Shift-Command-S")),
             b.window(T::exportAsPDF(), "export-as-pdf"),
             divider(),
             b.window(T::printPage(), "print", key("Command-P")),
         }});

    // This desktop has no editing items of its own for a program's Edit menu.
    menus.push_back({tr("Edit"),
                     {
                         b.window(tr("Undo"), "undo", key("Command-Z")),
                         b.window(tr("Redo"), "redo", key("Shift-Command-Z")),
                         divider(),
                         b.window(tr("Cut"), "cut", key("Command-X")),
                         b.window(tr("Copy"), "copy", key("Command-C")),
                         b.window(tr("Paste"), "paste", key("Command-V")),
                         b.window(tr("Select All"), "select-all", key("Command-A")),
                         divider(),
                         b.window(T::copyURL(), "copy-url"),
                         b.window(T::copyURLAsMarkdown(), "copy-url-as-markdown"),
                         divider(),
                         b.window(T::findInPage(), "find-in-page"),
                         b.window(T::findNext(), "find-next", key("Command-G")),
                         b.window(T::findPrevious(), "find-previous", key("Shift-Command-G")),
                     }});

    // Keys come from three places here: fixed text for most items, the caller's lookup for the
    // split view commands, and the built-in defaults for moving between tabs and spaces. Stored
    // shortcuts therefore reach only the split view items.
    menus.push_back(
        {tr("View"),
         {
             b.window(b.flag(&Actions::isSidebarVisible) ? tr("Hide Sidebar") : tr("Show Sidebar"),
                      "toggle-sidebar", key("Command-S")),
             b.window(b.flag(&Actions::isAISidebarVisible) ? tr("Hide Kivo Sidebar")
                                                           : tr("Show Kivo Sidebar"),
                      "toggle-ai-sidebar", key("Command-E")),
             b.window(b.flag(&Actions::isDownloadsVisible) ? tr("Hide Downloads") : tr("Show Downloads"),
                      "show-downloads", key("Option-Command-L")),
             divider(),
             b.window(T::focusAddressBar(), "focus-address-bar"),
             b.window(T::commandBar(), "command-bar"),
             divider(),
             b.window(T::stopLoading(), "stop-loading", key("Command-.")),
             b.window(T::reloadTab(), "reload-tab"),
             b.window(T::reloadTabFromOrigin(), "reload-tab-from-origin", key("Option-Command-R")),
             b.window(b.flag(&Actions::isReaderActive) ? T::hideReader() : T::showReader(), "toggle-reader",
                      key("Shift-Command-R")),
             b.window(T::siteInfo(), "site-info"),
             b.window(T::privacyReport(), "privacy-report"),
             divider(),
             b.window(T::resetZoom(), "reset-zoom", key("Command-0")),
             b.window(T::zoomIn(), "zoom-in", key("Command-=")),
             b.window(T::zoomOut(), "zoom-out", key("Command--")),
             divider(),
             b.remappable(T::addSplitView(), "add-split-view", "addSplitView"),
             b.remappable(T::closeSplitView(), "close-split-view", "closeSplitView"),
             b.remappable(T::splitLayoutHorizontal(), "split-layout-horizontal", "splitLayoutHorizontal"),
             b.remappable(T::splitLayoutVertical(), "split-layout-vertical", "splitLayoutVertical"),
             b.remappable(T::splitLayoutGrid(), "split-layout-grid", "splitLayoutGrid"),
             divider(),
             b.window(T::nextTab(), "next-tab", defaultKey(ShortcutDefinition::nextTab)),
             b.window(T::previousTab(), "previous-tab", defaultKey(ShortcutDefinition::previousTab)),
             b.window(T::nextSpace(), "next-space", defaultKey(ShortcutDefinition::nextSpace)),
             b.window(T::previousSpace(), "previous-space", defaultKey(ShortcutDefinition::previousSpace)),
             divider(),
             b.window(b.flag(&Actions::isFullScreen) ? tr("Exit Full Screen") : tr("Enter Full Screen"),
                      "toggle-full-screen", key("F11")),
         }});

    // The first item keeps the action "show-history" for both wordings, so hiding goes through the
    // same bridge call as showing. It reads the flag that also renames Close Tab in the File menu.
    menus.push_back(
        {tr("History"),
         {
             b.window(b.flag(&Actions::isHistoryVisible) ? tr("Hide History") : tr("Show History"),
                      "show-history", key("Command-Y")),
             divider(),
             b.window(T::back(), "go-back", key("Command-[")),
             b.window(T::forward(), "go-forward", key("Command-]")),
             divider(),
             b.window(T::reopenClosedTab(), "reopen-closed-tab", key("Shift-Command-T")),
             divider(),
             b.window(T::clearHistory(), "clear-history"),
         }});

    // The submenu is finished before the Bookmarks menu is made, because the braced list there
    // copies it and later changes would be lost. It has no action to test, so it is enabled
    // explicitly, even when both entries are disabled.
    MenuItem sync;
    sync.kind = MenuItem::Kind::submenu;
    sync.title = tr("Sync");
    sync.enabled = true;
    // Title and enabled state are independent. With workspace sync off and history sync on, the
    // second entry offers to disable history sync but cannot be chosen, since its row in the table
    // requires workspace sync.
    sync.items = {
        b.window(b.flag(&Actions::isWorkspaceICloudSyncEnabled) ? T::disableWorkspaceICloudSync()
                                                                : T::enableWorkspaceICloudSync(),
                 "toggle-workspace-icloud-sync"),
        b.window(b.flag(&Actions::isHistoryICloudSyncEnabled) ? T::disableHistoryICloudSync()
                                                              : T::enableHistoryICloudSync(),
                 "toggle-history-icloud-sync"),
    };
    // The action "pin-or-unpin-tab" appears here and in the Window menu. Both read
    // isActiveTabPinned and agree on "Unpin Tab", but an unpinned tab is offered "Add Bookmark…"
    // here and "Pin Tab" there.
    menus.push_back({tr("Bookmarks"),
                     {
                         b.window(b.flag(&Actions::isActiveTabPinned) ? tr("Unpin Tab") : tr("Add Bookmark…"),
                                  "pin-or-unpin-tab"),
                         b.window(T::clearUnpinnedTabs(), "clear-unpinned-tabs", key("Shift-Command-K")),
                         divider(),
                         sync,
                     }});

    // The title names the change that choosing it makes: with developer mode on it offers to turn
    // it off, and the table passes the negated flag. Availability is a separate flag that only
    // enables the item. The two copy items repeat those of the Edit menu, with the same actions.
    menus.push_back({tr("Develop"),
                     {
                         b.window(b.flag(&Actions::isDeveloperModeEnabled) ? T::turnOffDeveloperMode()
                                                                           : T::turnOnDeveloperMode(),
                                  "toggle-developer-mode"),
                         divider(),
                         b.window(T::copyURL(), "copy-url"),
                         b.window(T::copyURLAsMarkdown(), "copy-url-as-markdown"),
                     }});

    // The first two items act on the window itself and need no bridge; the tab items below do.
    menus.push_back({tr("Window"),
                     {
                         other(tr("Minimize"), "window.minimize", key("Command-M"), true),
                         other(tr("Maximize"), "window.toggle-maximized", {}, true),
                         divider(),
                         b.window(b.flag(&Actions::isActiveTabPinned) ? tr("Unpin Tab") : tr("Pin Tab"),
                                  "pin-or-unpin-tab"),
                         b.window(T::duplicateTab(), "duplicate-tab"),
                     }});

    menus.push_back({tr("Help"), {b.window(tr("Quick Tour…"), "quick-tour")}});
    return menus;
}

// Gives the bare names in table order, without the "win." prefix. A name used in several menus,
// such as "copy-url", is listed once because the table has one row for it. The list lives until
// the program ends, so the reference may be kept.
const std::vector<std::string>& BrowserMenuModel::windowActionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& command : windowCommands())
            list.push_back(command.name);
        return list;
    }();
    return names;
}

bool BrowserMenuModel::isEnabled(const std::string& windowAction, const BrowserCommandActions* actions) {
    const WindowCommand* command = findCommand(windowAction);
    // The order matters: the bridge and the row are checked before the row's test dereferences the
    // bridge. A null bridge or an unknown name counts as disabled.
    return actions && command && command->enabled(*actions);
}

// Does not run the enabled test, so a caller that wants disabled commands refused must ask
// isEnabled first. Toggles read their flag from the bridge given here, not from the one the menu
// was built with: if isWorkspaceICloudSyncEnabled is true now, false is passed on, whatever the
// title said.
void BrowserMenuModel::perform(const std::string& windowAction, const BrowserCommandActions* actions) {
    const WindowCommand* command = findCommand(windowAction);
    if (actions && command)
        command->perform(*actions);
}

// Answers what build asks of its lookup: the keys now in force for a shortcut ID, read from the
// standard preferences. An ID that names no shortcut gives nothing, so its item is shown without
// keys.
std::optional<KeyEquivalent> BrowserMenuModel::storedShortcut(const std::string& id) {
    auto command = ShortcutDefinition::fromRawValue(id);
    return command ? command->currentKeyboardShortcut(Preferences::standard()) : std::nullopt;
}

} // namespace orvane
