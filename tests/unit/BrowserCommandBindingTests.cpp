/*
 * Checks that the actions built by BrowserCommandBinding reach the window's store or the callbacks
 * in its window state, and that their flags fit both. A scenario builds a workspace, opens a
 * StoreHarness on it and makes the actions from the harness window and a WindowRecord state. The
 * recorded callbacks only note their names, which separates what the store did from what the
 * window was asked to do, and in which order. To see the effect of a change on the flags, a test
 * makes the actions again.
 */
#include "stores/BrowserCommandBinding.h"

#include "platform/NotificationCenter.h"
#include "stores/BrowserMenuModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::StoreHarness;
using orvane::testing::WorkspaceBuilder;

namespace {

// Space "S" shows "a" (active), "b" and "c"; Space "T" holds "t".
WorkspaceBuilder workspace() {
    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    // The sort order fixes the neighbours the menu cases expect: from "a" the next tab is "b", and
    // the previous one wraps round to "c".
    w.tab("S", "a", {.sortOrder = 0, .url = "https://a.example/"});
    w.tab("S", "b", {.sortOrder = 1, .url = "https://b.example/"});
    w.tab("S", "c", {.sortOrder = 2, .url = "https://c.example/"});
    // The only tab in its Space, so moving to the next Space has to land on it.
    w.tab("T", "t");
    w.activate("S", "a");
    return w;
}

// Stands in for the window's own side of the commands. The callbacks capture this, so a record
// must outlive the actions made from its state; several states from one record add to the same
// list.
struct WindowRecord {
    std::vector<std::string> calls;
    BrowserWindowCommandState state(bool historyVisible = false, bool sidebarVisible = true) {
        BrowserWindowCommandState window;
        // Makes a callback that appends the given name. Only the pointer is captured, which is
        // fine for the string literals passed below.
        auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        window.isHistoryVisible = historyVisible;
        window.isSidebarVisible = sidebarVisible;
        window.toggleHistory = record("toggleHistory");
        window.showSidebar = record("showSidebar");
        window.closeAISidebar = record("closeAISidebar");
        window.closeWindow = record("closeWindow");
        window.openNewTabPalette = record("openNewTabPalette");
        window.showFindBar = record("showFindBar");
        window.presentClearBrowsingData = record("presentClearBrowsingData");
        // Written out because it takes a tab ID, which the callbacks made by record do not accept.
        window.printTab = [this](const Uuid&) { calls.push_back("printTab"); };
        return window;
    }
};

} // namespace

class BrowserCommandBindingTest : public EnvironmentTest {};

TEST_F(BrowserCommandBindingTest, MenuActionsReachTheWindowsStore) {
    struct Case {
        const char* action;
        // Runs after the action, on a harness that has seen no other action.
        std::function<void(StoreHarness&)> check;
    } cases[] = {
        {"reload-tab", [](StoreHarness& h) { EXPECT_EQ(h.engine->callsNamed("reload").size(), 1u); }},
        {"next-tab", [](StoreHarness& h) { EXPECT_EQ(h.titleOf(h.store->activeTabID()), "b"); }},
        {"previous-tab", [](StoreHarness& h) { EXPECT_EQ(h.titleOf(h.store->activeTabID()), "c"); }},
        {"next-space", [](StoreHarness& h) { EXPECT_EQ(h.titleOf(h.store->activeTabID()), "t"); }},
        {"pin-or-unpin-tab", [](StoreHarness& h) { EXPECT_TRUE(h.tabNamed("a").isPinned); }},
        {"close-tab", [](StoreHarness& h) { EXPECT_EQ(h.store->visibleTabsForActiveSpace().size(), 2u); }},
        {"duplicate-tab",
         [](StoreHarness& h) { EXPECT_EQ(h.store->visibleTabsForActiveSpace().size(), 4u); }},
        {"add-split-view", [](StoreHarness& h) { EXPECT_TRUE(h.store->isSplitViewDisplayed()); }},
        {"privacy-report",
         [](StoreHarness& h) { EXPECT_TRUE(h.window->popovers().isPrivacyReportPresented()); }},
        {"show-downloads",
         [](StoreHarness& h) { EXPECT_TRUE(h.window->popovers().isDownloadsPopoverPresented()); }},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps the counts independent. Space "S" starts with three
        // tabs, so closing one leaves 2 and duplicating one gives 4; the tab in "T" is not
        // counted.
        StoreHarness h(workspace().state);
        WindowRecord window;
        auto actions = BrowserCommandBinding::make(*h.window, window.state());
        // Going through the menu by name covers both the step from name to action and the action
        // itself.
        BrowserMenuModel::perform(c.action, &actions);
        c.check(h);
        // None of these may fall back on the window. Closing one of three tabs does not close it,
        // and with the sidebar visible the downloads need no showSidebar first.
        EXPECT_TRUE(window.calls.empty()) << c.action;
    }
}

TEST_F(BrowserCommandBindingTest, WindowRulesAroundTheStore) {
    {
        // The History view takes the close and find commands.
        StoreHarness h(workspace().state);
        WindowRecord window;
        int focusRequests = 0;
        auto observation =
            NotificationCenter::defaultCenter().observe(BrowserCommandBinding::focusHistorySearchNotification,
                                                        [&](const Notification&) { ++focusRequests; });
        // The recorded toggleHistory changes nothing, so the History view still counts as visible
        // for the second and third command.
        auto actions = BrowserCommandBinding::make(*h.window, window.state(/*historyVisible=*/true));
        actions.closeCurrentTab();
        actions.findInPage();
        actions.newTab();
        // The handler refers to a local counter, so it is disconnected before that counter goes
        // out of scope.
        observation.disconnect();
        EXPECT_EQ(window.calls,
                  (std::vector<std::string>{"toggleHistory", "toggleHistory", "openNewTabPalette"}));
        // Find asks the History search for focus once, and showFindBar is missing from the calls
        // above, so the page's find bar stays out of it.
        EXPECT_EQ(focusRequests, 1);
        EXPECT_EQ(h.store->visibleTabsForActiveSpace().size(), 3u);
    }
    {
        // The last tab of a Space closes the window instead.
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "only", {.url = "https://only.example/"});
        w.activate("S", "only");
        StoreHarness h(w.state);
        WindowRecord window;
        BrowserCommandBinding::make(*h.window, window.state()).closeCurrentTab();
        EXPECT_EQ(window.calls, std::vector<std::string>{"closeWindow"});
        // The tab itself stays in the store; only the window is asked to close.
        EXPECT_EQ(h.store->visibleTabsForActiveSpace().size(), 1u);
    }
    {
        // Downloads with the sidebar hidden: the sidebar first, then the popover.
        StoreHarness h(workspace().state);
        WindowRecord window;
        BrowserCommandBinding::make(*h.window, window.state(false, /*sidebarVisible=*/false)).showDownloads();
        EXPECT_EQ(window.calls, std::vector<std::string>{"showSidebar"});
        EXPECT_FALSE(h.window->popovers().isDownloadsPopoverPresented());
        // Until the scheduler runs, only the sidebar has been asked for. The actions object was a
        // temporary and is already gone, so the waiting step cannot depend on it.
        h.scheduler->runDue();
        EXPECT_TRUE(h.window->popovers().isDownloadsPopoverPresented());
        // With the sidebar visible the command acts at once, and because the popover is already
        // open it closes it.
        BrowserCommandBinding::make(*h.window, window.state()).showDownloads();
        EXPECT_FALSE(h.window->popovers().isDownloadsPopoverPresented());
    }
    {
        // Split view already shown: adding leaves it as it is.
        StoreHarness h(workspace().state);
        WindowRecord window;
        BrowserCommandBinding::make(*h.window, window.state()).addSplitView();
        // Taken after the first add, so the second one has to leave the same tabs in the split and
        // not pick a new partner.
        auto split = h.store->splitTabIDs();
        BrowserCommandBinding::make(*h.window, window.state()).addSplitView();
        EXPECT_TRUE(h.store->isSplitViewDisplayed());
        EXPECT_EQ(h.store->splitTabIDs(), split);
    }
}

TEST_F(BrowserCommandBindingTest, FlagsFollowTheWindowState) {
    {
        StoreHarness h(workspace().state, /*isPrivate=*/true);
        WindowRecord window;
        auto actions = BrowserCommandBinding::make(*h.window, window.state());
        EXPECT_FALSE(actions.canClearBrowsingData);
        // Calling the action despite its false flag must do nothing, so the flag is not the only
        // thing holding it back.
        actions.clearBrowsingData();
        EXPECT_TRUE(window.calls.empty());
        // Says only that saving and printing are allowed together, not whether they are.
        EXPECT_EQ(actions.canSaveActiveTab, actions.canPrintActiveTab);
    }
    {
        // No active tab: every tab flag is false and developer mode stays as it is.
        WorkspaceBuilder w;
        w.space("S");
        // Activates the Space without naming a tab, which leaves the window with no active one.
        w.activate("S");
        StoreHarness h(w.state);
        WindowRecord window;
        auto actions = BrowserCommandBinding::make(*h.window, window.state());
        EXPECT_TRUE(actions.canClearBrowsingData);
        auto withoutPrompt = window.state();
        // A missing callback turns the flag off by itself, as this window is not private and had
        // the flag on with the callback present.
        withoutPrompt.presentClearBrowsingData = nullptr;
        EXPECT_FALSE(BrowserCommandBinding::make(*h.window, withoutPrompt).canClearBrowsingData)
            << "a command with nothing to present is disabled, not silent";
        for (bool flag :
             {actions.isActiveTabLoading, actions.isActiveTabPinned, actions.canShowSiteInfo,
              actions.canReloadActiveTab, actions.isDeveloperModeAvailable, actions.isDeveloperModeEnabled,
              actions.canPrintActiveTab, actions.canSaveActiveTab})
            EXPECT_FALSE(flag);
        actions.setDeveloperMode(true);
        // The printTab callback is set, so an empty list shows that printing stops for want of a
        // tab, not for want of a callback.
        actions.printPage();
        EXPECT_TRUE(window.calls.empty());
    }
    {
        // Developer mode: set for the active page's site, read back by the next bridge.
        StoreHarness h(workspace().state);
        WindowRecord window;
        auto before = BrowserCommandBinding::make(*h.window, window.state());
        EXPECT_FALSE(before.isDeveloperModeEnabled);
        BrowserMenuModel::perform("toggle-developer-mode", &before);
        // Both window states are built the same way and say nothing of developer mode, so the new
        // value has to come from what the toggle changed.
        EXPECT_TRUE(BrowserCommandBinding::make(*h.window, window.state()).isDeveloperModeEnabled);
    }
}
