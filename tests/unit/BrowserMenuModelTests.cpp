/*
 * Checks the menu tree that BrowserMenuModel::build produces and the dispatch that
 * BrowserMenuModel::perform does. The helpers turn the nested menus into a flat list of path,
 * action, shortcut text and enabled state, so the tests compare plain strings. A null actions
 * pointer stands for having no focused bridge; otherwise the bridge comes from
 * RecordingCommandActions, whose flags start all off or all on and whose calls are logged as text.
 * Shortcut tests write stored preferences before building, since the build is what must pick them
 * up or ignore them.
 */
#include "stores/BrowserMenuModel.h"

#include "platform/Preferences.h"
#include "support/RecordingCommandActions.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::RecordingCommandActions;

namespace {

// One command item after flattening. The title is the whole menu path, such as
// "Bookmarks/Sync/Enable Sync for History", which keeps equal item names in different menus apart:
// "Edit/Copy URL" and "Develop/Copy URL" are two entries. An empty keys string means the item has
// no key equivalent.
struct Shown {
    std::string title;
    std::string action;
    std::string keys;
    bool enabled = false;
};

// Walks depth first and appends to out, so the result keeps the order in which a user reads the
// menus. The path already ends in a slash: with path "Bookmarks/" the submenu "Sync" recurses with
// "Bookmarks/Sync/". Submenus add no entry of their own, and an item that is neither submenu nor
// command is dropped, so the tests can't notice a change in such items.
void flatten(const std::vector<MenuItem>& items, const std::string& path, std::vector<Shown>& out) {
    for (const auto& item : items) {
        if (item.kind == MenuItem::Kind::submenu)
            flatten(item.items, path + item.title + "/", out);
        else if (item.kind == MenuItem::Kind::command)
            out.push_back({path + item.title, item.action,
                           item.keyEquivalent ? item.keyEquivalent->shortcutText() : "", item.enabled});
    }
}

// Builds the menus afresh on each call, so a caller sees the preferences and flags as they are at
// that moment. The default account is a value-initialized AccountMenuState, the state in which
// Sign Out is expected to be disabled.
std::vector<Shown> shown(const BrowserCommandActions* actions, AccountMenuState account = {}) {
    std::vector<Shown> out;
    for (const auto& menu : BrowserMenuModel::build(actions, account))
        flatten(menu.items, menu.title + "/", out);
    return out;
}

// Returns a reference into items, or to the shared placeholder when nothing matches. If items is a
// temporary, the reference dies at the end of the full expression, so read a field at once or copy
// the result.
const Shown& find(const std::vector<Shown>& items, const std::string& title) {
    for (const auto& item : items)
        if (item.title == title)
            return item;
    // Static so that the returned reference stays valid after the function ends. Its empty keys
    // and false enabled state could satisfy some expectations by chance; the ADD_FAILURE below
    // makes the test fail even then. That failure is non-fatal, so the caller carries on with the
    // placeholder.
    static const Shown missing{"<missing>", "", "", false};
    ADD_FAILURE() << "no item " << title;
    return missing;
}

std::vector<std::string> titles(const std::vector<Shown>& items) {
    std::vector<std::string> list;
    for (const auto& item : items)
        list.push_back(item.title);
    return list;
}

} // namespace

class BrowserMenuModelTest : public EnvironmentTest {};

TEST_F(BrowserMenuModelTest, MenusHoldTheirItemsInOrder) {
    // Without a bridge no flag can be set, so the switching items appear in their second form,
    // such as "View/Show Sidebar" rather than "View/Hide Sidebar".
    auto items = shown(nullptr);
    // ElementsAre demands the exact sequence and length, so adding, removing, renaming or moving a
    // command breaks this list. Separators and empty submenus would go unnoticed because flatten
    // leaves them out.
    EXPECT_THAT(titles(items),
                ::testing::ElementsAre(
                    "Orvane/About Orvane", "Orvane/Settings…", "Orvane/Sign Out", "Orvane/Quit Orvane",
                    "File/New Window", "File/New Private Window", "File/New Tab", "File/Open File…",
                    "File/Close Tab", "File/Close Window", "File/Save As…", "File/Export as PDF…",
                    "File/Print…", "Edit/Undo", "Edit/Redo", "Edit/Cut", "Edit/Copy", "Edit/Paste",
                    "Edit/Select All", "Edit/Copy URL", "Edit/Copy URL as Markdown", "Edit/Find in Page…",
                    "Edit/Find Next", "Edit/Find Previous", "View/Show Sidebar", "View/Show Kivo Sidebar",
                    "View/Show Downloads", "View/Focus Address Bar", "View/Command Bar", "View/Stop",
                    "View/Reload Page", "View/Reload Page From Origin", "View/Show Reader", "View/Site Info…",
                    "View/Privacy Report…", "View/Reset Zoom", "View/Zoom In", "View/Zoom Out",
                    "View/Add Split View", "View/Close Split View", "View/Horizontal Split Layout",
                    "View/Vertical Split Layout", "View/Grid Split Layout", "View/Next Tab",
                    "View/Previous Tab", "View/Next Space", "View/Previous Space", "View/Enter Full Screen",
                    "History/Show History", "History/Back", "History/Forward", "History/Reopen Closed Tab",
                    "History/Clear History…", "Bookmarks/Add Bookmark…", "Bookmarks/Clear Unpinned Tabs",
                    "Bookmarks/Sync/Enable Sync for Spaces and Tabs",
                    "Bookmarks/Sync/Enable Sync for History", "Develop/Turn On Developer Mode",
                    "Develop/Copy URL", "Develop/Copy URL as Markdown", "Window/Minimize", "Window/Maximize",
                    "Window/Pin Tab", "Window/Duplicate Tab", "Help/Quick Tour…"));
}

TEST_F(BrowserMenuModelTest, KeyEquivalentsAreFixedExceptTheSplitItems) {
    // Remapping commands the menus show fixed keys for changes nothing.
    Preferences::standard().setString("OrvaneShortcut.toggleSidebar", "Control-Option-Z");
    // For a split item "none" removes the shortcut, as the next test shows; here File/New Tab must
    // still show Command-T.
    Preferences::standard().setString("OrvaneShortcut.newTab", "none");
    // Looked up by title, so the order here carries no meaning. The map is a selection:
    // "View/Command Bar", for example, is in the menus but has no entry, and its keys are not
    // checked. An empty string asserts that the item shows no shortcut.
    const std::map<std::string, std::string> expected{
        {"Orvane/Settings…", "Command-,"},
        {"Orvane/Quit Orvane", "Command-Q"},
        {"File/New Window", "Command-N"},
        {"File/New Private Window", "Shift-Command-N"},
        {"File/New Tab", "Command-T"},
        {"File/Open File…", "Command-O"},
        {"File/Close Tab", "Command-W"},
        {"File/Save As…", "Shift-Command-S"},
        {"File/Export as PDF…", ""},
        {"File/Print…", "Command-P"},
        {"Edit/Undo", "Command-Z"},
        {"Edit/Redo", "Shift-Command-Z"},
        {"Edit/Cut", "Command-X"},
        {"Edit/Copy", "Command-C"},
        {"Edit/Paste", "Command-V"},
        {"Edit/Select All", "Command-A"},
        {"Edit/Copy URL", ""},
        {"Edit/Find in Page…", ""},
        {"Edit/Find Next", "Command-G"},
        {"Edit/Find Previous", "Shift-Command-G"},
        {"View/Show Sidebar", "Command-S"},
        {"View/Show Kivo Sidebar", "Command-E"},
        {"View/Show Downloads", "Option-Command-L"},
        {"View/Focus Address Bar", ""},
        {"View/Stop", "Command-."},
        {"View/Reload Page", ""},
        {"View/Reload Page From Origin", "Option-Command-R"},
        {"View/Show Reader", "Shift-Command-R"},
        {"View/Reset Zoom", "Command-0"},
        {"View/Zoom In", "Command-="},
        {"View/Zoom Out", "Command--"},
        {"View/Add Split View", "Control-Shift-="},
        {"View/Close Split View", "Control-Shift--"},
        {"View/Horizontal Split Layout", "Control-Option-H"},
        {"View/Vertical Split Layout", "Control-Option-V"},
        {"View/Grid Split Layout", "Control-Option-G"},
        {"View/Next Tab", "Command-PageDown"},
        {"View/Previous Tab", "Command-PageUp"},
        {"View/Next Space", "Shift-Command-PageDown"},
        {"View/Previous Space", "Shift-Command-PageUp"},
        {"View/Enter Full Screen", "F11"},
        {"History/Show History", "Command-Y"},
        {"History/Back", "Command-["},
        {"History/Forward", "Command-]"},
        {"History/Reopen Closed Tab", "Shift-Command-T"},
        {"History/Clear History…", ""},
        {"Bookmarks/Add Bookmark…", ""},
        {"Bookmarks/Clear Unpinned Tabs", "Shift-Command-K"},
        {"Develop/Turn On Developer Mode", ""},
        {"Window/Pin Tab", ""},
        {"Window/Duplicate Tab", ""},
        {"Help/Quick Tour…", ""},
    };
    // Must come after the two preference writes above; a list built earlier could not show whether
    // the stored values are ignored.
    auto items = shown(nullptr);
    for (const auto& [title, keys] : expected)
        EXPECT_EQ(find(items, title).keys, keys) << title;
}

TEST_F(BrowserMenuModelTest, SplitItemsFollowTheStoredShortcuts) {
    // Pairs a stored preference with the shortcut text the item must then show. Unset and empty
    // both give the default, "none" gives no shortcut, a readable value replaces the default, and
    // "Hyper-P" gives no shortcut instead of falling back to the default.
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {nullptr, "Control-Shift-="},
        {"", "Control-Shift-="},
        {"none", ""},
        {"Option-Command-P", "Option-Command-P"},
        {"Hyper-P", ""},
        {"Command-Tab", "Command-Tab"},
    };
    for (const auto& c : cases) {
        // A null stored value means the key is absent, which differs from storing an empty string.
        // Removing it explicitly keeps that row valid wherever it stands in the table, since the
        // rows share one preference key.
        if (c.stored)
            Preferences::standard().setString("OrvaneShortcut.addSplitView", c.stored);
        else
            Preferences::standard().remove("OrvaneShortcut.addSplitView");
        // Declared with plain auto so that the item is copied. The list from shown is a temporary
        // that is gone after this statement, and a reference would dangle in the two checks below.
        auto item = find(shown(nullptr), "View/Add Split View");
        EXPECT_EQ(item.keys, c.shown) << (c.stored ? c.stored : "(unset)");
        EXPECT_EQ(item.title, "View/Add Split View"); // the item stays whatever is stored
    }
}

TEST_F(BrowserMenuModelTest, EnabledStatesFollowTheFocusedBridge) {
    RecordingCommandActions recorder;
    // The two bridges are the extremes: every flag off shows which items need more than a bridge,
    // and every flag on shows that nothing else holds an item back.
    auto noFlags = recorder.make(false);
    auto allFlags = recorder.make(true);
    // Items gated by a flag; every other window item needs only a bridge.
    const std::vector<std::string> gated{"File/Save As…",
                                         "File/Export as PDF…",
                                         "File/Print…",
                                         "View/Stop",
                                         "View/Reload Page",
                                         "View/Reload Page From Origin",
                                         "View/Show Reader",
                                         "View/Site Info…",
                                         "History/Clear History…",
                                         "Bookmarks/Sync/Enable Sync for History",
                                         "Develop/Turn On Developer Mode"};
    // Compares full titles, and the gated list uses the forms shown with flags off, such as
    // "View/Show Reader". It therefore fits only the noFlags pass; with all flags set the same
    // item is titled "View/Hide Reader" and would not be found.
    auto isGated = [&](const std::string& title) {
        return std::find(gated.begin(), gated.end(), title) != gated.end();
    };
    for (const auto& item : shown(nullptr)) {
        // Searching backwards from position 0 makes this a prefix test. The dot matters: "win."
        // matches the actions that need a bridge but not those starting with "window.", which stay
        // enabled without one.
        bool windowItem = item.action.rfind("win.", 0) == 0;
        // These are the actions that work with no bridge at all. Whatever else the list holds must
        // be disabled, including Sign Out, because the default account is used.
        bool expected = item.action == "app.new-window" || item.action == "app.new-private-window" ||
                        item.action == "app.about" || item.action == "app.preferences" ||
                        item.action == "app.quit" || item.action.rfind("window.", 0) == 0;
        EXPECT_EQ(item.enabled, expected && !windowItem) << "no bridge: " << item.title;
    }
    for (const auto& item : shown(&noFlags)) {
        // Only the "win." actions depend on the bridge, so the others are left to the pass above.
        // An item passes here if it is enabled exactly when it is not in the gated list.
        if (item.action.rfind("win.", 0) == 0) {
            EXPECT_EQ(item.enabled, !isGated(item.title)) << "bridge without flags: " << item.title;
        }
    }
    for (const auto& item : shown(&allFlags)) {
        if (item.action.rfind("win.", 0) == 0) {
            EXPECT_TRUE(item.enabled) << "bridge with every flag: " << item.title;
        }
    }
}

TEST_F(BrowserMenuModelTest, SwitchingTitlesShowTheirFirstFormOnlyWithTheFlagSet) {
    RecordingCommandActions recorder;
    auto allFlags = recorder.make(true);
    // Every flag is on, so each switching item must take its first form at the same time. Contains
    // is used below because only these titles matter here, not their place or the rest of the
    // menu.
    auto items = titles(shown(&allFlags));
    for (const char* title :
         {"File/Close History", "View/Hide Sidebar", "View/Hide Kivo Sidebar", "View/Hide Downloads",
          "View/Hide Reader", "View/Exit Full Screen", "History/Hide History", "Bookmarks/Unpin Tab",
          "Bookmarks/Sync/Disable Sync for Spaces and Tabs", "Bookmarks/Sync/Disable Sync for History",
          "Develop/Turn Off Developer Mode", "Window/Unpin Tab"})
        EXPECT_THAT(items, ::testing::Contains(title));

    // A title flag never enables its own item.
    auto readerOnly = recorder.make(false);
    // Starts from all flags off and sets only the three that choose a title. The flags that enable
    // these items stay off, so each item must show its changed title and still be disabled.
    readerOnly.isReaderActive = true;
    readerOnly.isHistoryICloudSyncEnabled = true;
    readerOnly.isDeveloperModeEnabled = true;
    auto mixed = shown(&readerOnly);
    EXPECT_FALSE(find(mixed, "View/Hide Reader").enabled);
    EXPECT_FALSE(find(mixed, "Bookmarks/Sync/Disable Sync for History").enabled);
    EXPECT_FALSE(find(mixed, "Develop/Turn Off Developer Mode").enabled);
}

TEST_F(BrowserMenuModelTest, SignOutFollowsTheAccountAlone) {
    // The account is the only input, as no bridge is passed. Sign Out needs the first account
    // value true and the second false: {true, false} enables it, while {true, true} disables it
    // again.
    struct Case {
        AccountMenuState account;
        bool enabled;
    } cases[] = {{{false, false}, false}, {{true, false}, true}, {{true, true}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(find(shown(nullptr, c.account), "Orvane/Sign Out").enabled, c.enabled);
}

TEST_F(BrowserMenuModelTest, EachWindowActionCallsItsBridgeMember) {
    // Maps an action name, here without the "win." prefix, to the text the recorder logs for the
    // bridge call. Where the member takes an argument it is part of the text, so
    // "split-layout-grid" must arrive as setSplitLayout(grid) and not merely reach the right
    // member.
    const std::map<std::string, std::string> expected{
        {"new-tab", "newTab"},
        {"open-file", "openLocalFile"},
        {"close-tab", "closeCurrentTab"},
        {"save-as", "saveActiveTabAs"},
        {"export-as-pdf", "exportActiveTabAsPDF"},
        {"print", "printPage"},
        {"undo", "editFocused(undo)"},
        {"redo", "editFocused(redo)"},
        {"cut", "editFocused(cut)"},
        {"copy", "editFocused(copy)"},
        {"paste", "editFocused(paste)"},
        {"select-all", "editFocused(selectAll)"},
        {"copy-url", "copyURL"},
        {"copy-url-as-markdown", "copyURLAsMarkdown"},
        {"find-in-page", "findInPage"},
        {"find-next", "findNext"},
        {"find-previous", "findPrevious"},
        {"pin-or-unpin-tab", "pinOrUnpinTab"},
        {"duplicate-tab", "duplicateTab"},
        {"quick-tour", "showQuickTour"},
        {"toggle-sidebar", "toggleSidebar"},
        {"toggle-ai-sidebar", "toggleAISidebar"},
        {"show-downloads", "showDownloads"},
        {"focus-address-bar", "focusAddressBar"},
        {"command-bar", "openCommandPalette"},
        {"stop-loading", "stopLoading"},
        {"reload-tab", "reloadTab"},
        {"reload-tab-from-origin", "reloadTabFromOrigin"},
        {"toggle-reader", "toggleReader"},
        {"site-info", "showSiteInfo"},
        {"privacy-report", "showPrivacyReport"},
        {"reset-zoom", "resetZoom"},
        {"zoom-in", "zoomIn"},
        {"zoom-out", "zoomOut"},
        {"add-split-view", "addSplitView"},
        {"close-split-view", "closeSplitView"},
        {"split-layout-horizontal", "setSplitLayout(horizontal)"},
        {"split-layout-vertical", "setSplitLayout(vertical)"},
        {"split-layout-grid", "setSplitLayout(grid)"},
        {"next-tab", "nextTab"},
        {"previous-tab", "previousTab"},
        {"next-space", "nextSpace"},
        {"previous-space", "previousSpace"},
        {"toggle-full-screen", "toggleFullScreen"},
        {"show-history", "showHistory"},
        {"go-back", "goBack"},
        {"go-forward", "goForward"},
        {"reopen-closed-tab", "reopenClosedTab"},
        {"clear-history", "clearBrowsingData"},
        {"clear-unpinned-tabs", "clearUnpinnedTabs"},
        // Toggles pass the opposite of the flag read when chosen.
        {"toggle-workspace-icloud-sync", "setWorkspaceICloudSyncEnabled(true)"},
        {"toggle-history-icloud-sync", "setHistoryICloudSyncEnabled(true)"},
        {"toggle-developer-mode", "setDeveloperMode(true)"},
    };
    // Works together with expected.at below, which throws for a name not in the map. With equal
    // sizes and no repeated names, the two lists then hold the same actions, so a new window
    // action needs an entry here.
    EXPECT_EQ(BrowserMenuModel::windowActionNames().size(), expected.size());
    for (const auto& name : BrowserMenuModel::windowActionNames()) {
        // A fresh recorder for each name lets ElementsAre prove that one action makes exactly one
        // call, with nothing left from the name before.
        RecordingCommandActions recorder;
        auto actions = recorder.make(false);
        BrowserMenuModel::perform(name, &actions);
        EXPECT_THAT(recorder.calls, ::testing::ElementsAre(expected.at(name))) << name;
        // The count must stay at the single call made through the bridge above.
        BrowserMenuModel::perform(name, nullptr); // no bridge: nothing happens
        EXPECT_EQ(recorder.calls.size(), 1u);
    }
    // The loop above covers toggles with their flags off, which pass true. With the flags on, the
    // same actions must pass false; both calls go to one recorder, so their order is checked as
    // well.
    RecordingCommandActions recorder;
    auto on = recorder.make(true);
    BrowserMenuModel::perform("toggle-developer-mode", &on);
    BrowserMenuModel::perform("toggle-workspace-icloud-sync", &on);
    EXPECT_THAT(recorder.calls,
                ::testing::ElementsAre("setDeveloperMode(false)", "setWorkspaceICloudSyncEnabled(false)"));
}
