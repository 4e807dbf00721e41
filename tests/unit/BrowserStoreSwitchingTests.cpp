/*
 * Checks which tab and Space the store makes active after a switch, a step through the sidebar, a
 * close command or a change of section, and what happens to the tabs on the way. A test describes
 * its starting state with the workspace builder, opens a store on it through the harness, runs
 * commands and looks tabs up by title. Table rows get a fresh store, except in the last test,
 * whose rows share one and depend on their order. Preferences live outside the store, so the close
 * tests set the value they need before building it.
 */
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

class BrowserStoreSwitchingTest : public EnvironmentTest {};

// One store goes through a chain of switches, and later steps rely on earlier ones: Home's split
// must be parked before it can return, and Far is empty at the end because its tab was taken along
// to Work.
TEST_F(BrowserStoreSwitchingTest, SwitchingTabsAndSpaces) {
    WorkspaceBuilder w;
    w.space("Home");
    w.space("Work", "Home");
    w.space("Far");
    // Both Home tabs carry the time 5 on purpose, so the return to Home has a tie to settle.
    w.tab("Home", "h1", {.sortOrder = 0, .accessedAt = 5});
    w.tab("Home", "h2", {.sortOrder = 1, .accessedAt = 5});
    w.tab("Work", "w1", {.sortOrder = 0, .accessedAt = 1});
    w.tab("Work", "w2", {.sortOrder = 1, .pinned = true, .accessedAt = 9});
    w.tab("Far", "favFar", {.sortOrder = 0, .favorite = true, .accessedAt = 2});
    w.activate("Home", "h2");
    w.state.isSplitViewEnabled = true;
    w.state.splitTabIDs = {w.tabID("h1"), w.tabID("h2")};
    StoreHarness h(w.state);
    // Moves the clock past the access times given above, so a refreshed time can't be mistaken for
    // an old one.
    h.scheduler->advance(Seconds(100));

    // A regular tab of another Space switches the Space; Home's split is kept aside.
    h.store->switchTab(h.idOf("w1"));
    EXPECT_EQ(h.store->activeSpaceID(), w.spaceID("Work"));
    EXPECT_FALSE(h.store->isSplitViewEnabled());
    // Switching stamps the tab with the current time unless told to keep the old one, as the
    // favorite's switch below does.
    EXPECT_EQ(h.tabNamed("w1").lastAccessedAt, h.scheduler->now());
    ASSERT_TRUE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("Home")));

    // A favorite last used elsewhere joins the active Space; the Space stays.
    h.engine->load(*Url::parse("https://favFar.example/"), h.idOf("favFar"));
    h.store->switchTab(h.idOf("favFar"), AccessTime::keep);
    EXPECT_EQ(h.store->activeSpaceID(), w.spaceID("Work"));
    EXPECT_EQ(h.tabNamed("favFar").spaceID, w.spaceID("Work"));
    EXPECT_EQ(h.tabNamed("favFar").lastAccessedAt, h.at(2));
    EXPECT_FALSE(h.engine->hasLoadedWebView(h.idOf("favFar"))); // Far had another data store

    // Back home: the most recent tab (ties keep list order) and the split returns.
    h.store->switchSpace(w.spaceID("Home"));
    // "h2" was active when Home was left, yet "h1" is chosen: the choice goes by access time, both
    // have 5, and the first in the list wins. It belongs to the parked pair, so the split is
    // displayed and not just enabled.
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "h1");
    EXPECT_TRUE(h.store->isSplitViewDisplayed());

    // An empty Space leaves no tab selected.
    h.store->switchSpace(w.spaceID("Far"));
    // The favorite was Far's single tab and now belongs to Work, so there is nothing to select.
    EXPECT_EQ(h.store->activeTabID(), std::nullopt);
}

TEST_F(BrowserStoreSwitchingTest, NextPreviousAndNumberKeysFollowTheSidebar) {
    struct Case {
        const char* name;
        std::optional<std::string> active;
        int offset;
        const char* expected;
    };
    // The sidebar order is fav, p, r1, r2, and offsets wrap at both ends. Without an active tab
    // the count starts as if the first one were active: +1 lands on "p" and -1 on "r2".
    const Case cases[] = {
        {"next wraps to the first", "r2", 1, "fav"},
        {"previous wraps to the last", "fav", -1, "r2"},
        {"next from pinned", "p", 1, "r1"},
        {"no active tab: next is the second", std::nullopt, 1, "p"},
        {"no active tab: previous is the last", std::nullopt, -1, "r2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        // The tabs are created in nearly the reverse of their sidebar order, so walking the raw
        // list instead of the sections would give other results.
        w.tab("S", "r2", {.sortOrder = 1});
        w.tab("S", "r1", {.sortOrder = 0});
        w.tab("S", "p", {.pinned = true});
        w.tab("S", "fav", {.favorite = true});
        StoreHarness h(w.state);
        // Set on the field directly, which also allows the state with tabs but none active.
        setField(h.store->activeTabID, c.active ? std::optional<Uuid>(h.idOf(*c.active)) : std::nullopt);
        h.store->switchTab(c.offset);
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.expected);
    }

    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    w.tab("S", "one", {.sortOrder = 0});
    w.tab("S", "two", {.sortOrder = 1});
    w.activate("S", "one");
    StoreHarness h(w.state);
    // Number keys count from 1, so with two tabs both 0 and 3 are out of range and change nothing.
    for (int outside : {0, 3})
        h.store->switchToTab(outside);
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "one");
    h.store->switchToTab(2);
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "two");
    h.store->switchToSpace(2);
    EXPECT_EQ(h.store->activeSpaceID(), w.spaceID("T"));
}

// What the close command does to the active pinned tab "p" (saved address
// https://saved.example/, now elsewhere) between "above" and "below".
TEST_F(BrowserStoreSwitchingTest, CloseShortcutOnPinnedAndFavoriteTabs) {
    // An unset setting is kept apart from an unknown text, though both must end in the default
    // behaviour.
    struct Case {
        std::optional<std::string> setting;
        const char* expectedActive;
        const char* expectedURL;
        bool expectLive;
        bool expectClosed;
    };
    // The setting reads as a list of steps: reset brings back the saved address, unload drops the
    // web view, switch moves to the next tab in the sidebar. A step that isn't named must not
    // happen, so "unload-switch" keeps the address it was at. The comparison is case-sensitive, as
    // "Reset" shows.
    const Case cases[] = {
        {std::nullopt, "below", "https://saved.example/", false, false},
        {"reset-unload-switch", "below", "https://saved.example/", false, false},
        {"unload-switch", "below", "https://elsewhere.example/", false, false},
        {"reset-switch", "below", "https://saved.example/", true, false},
        {"switch", "below", "https://elsewhere.example/", true, false},
        {"reset", "p", "https://saved.example/", true, false},
        {"close", "above", "", false, true}, // a real close follows the recently-used setting
        {"Reset", "below", "https://saved.example/", false, false}, // unknown text: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        auto& preferences = Preferences::standard();
        const char* key = "Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior";
        // Preferences are shared between rows, so the unset case has to remove the key or it would
        // see the value of the row before.
        if (c.setting)
            preferences.setString(key, *c.setting);
        else
            preferences.remove(key);
        // The recently-used setting must not change the sidebar neighbour.
        preferences.setBool("Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose", true);

        // "above" has the most recent access time and "below" is the next in the sidebar, so the
        // two ways of choosing a successor give different tabs.
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "above", {.sortOrder = 0, .pinned = true, .accessedAt = 50});
        w.tab("S", "p",
              {.sortOrder = 1,
               .pinned = true,
               .url = "https://elsewhere.example/",
               .savedURL = "https://saved.example/"});
        w.tab("S", "below", {.sortOrder = 0});
        w.activate("S", "p");
        StoreHarness h(w.state);
        // Starts "p" with a live web view, so a missing one afterwards means it was unloaded.
        h.engine->load(*Url::parse("https://elsewhere.example/"), h.idOf("p"));
        // The id is taken before the close, because the title can no longer be looked up once the
        // tab is gone.
        const Uuid p = h.idOf("p");

        h.store->closeCurrentTab();
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.expectedActive);
        // After a real close there is no tab "p" to inspect, so the row ends here; its id now
        // resolves to "?".
        if (c.expectClosed) {
            EXPECT_EQ(h.titleOf(p), "?");
            EXPECT_EQ(h.store->recentlyClosedTabs().size(), 1u);
            continue;
        }
        EXPECT_TRUE(h.store->recentlyClosedTabs().empty());
        EXPECT_EQ(h.tabNamed("p").url->absoluteString(), c.expectedURL);
        EXPECT_EQ(h.engine->hasLoadedWebView(p), c.expectLive);
    }
}

// Pinned by the user, the tab keeps the page it was pinned at: the close
// command takes it back there after it went elsewhere, and unpinning forgets it.
TEST_F(BrowserStoreSwitchingTest, APinnedTabGoesBackToThePageItWasPinnedAt) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "page", {.sortOrder = 0, .url = "https://pinned-at.example/"});
    w.tab("S", "other", {.sortOrder = 1});
    w.activate("S", "page");
    StoreHarness h(w.state);
    const Uuid id = h.idOf("page");
    // Pinning records the current address as the saved one. It has to happen before the navigation
    // below, or the tab would be pinned at the other page.
    h.store->togglePinForActiveTab();
    h.store->updateTabFromWebView(id, "Elsewhere", Url::parse("https://elsewhere.example/"));
    h.store->closeCurrentTab(); // "Reset, unload, switch" by default
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "other");
    EXPECT_EQ(h.tabNamed("page").url->absoluteString(), "https://pinned-at.example/");
    EXPECT_TRUE(h.tabNamed("page").isPinned);

    h.store->togglePin(id);
    EXPECT_EQ(h.tabNamed("page").favoriteURL, std::nullopt) << "a regular tab keeps no saved page";
}

TEST_F(BrowserStoreSwitchingTest, CloseShortcutEdgeCases) {
    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    w.folder("T", "F");
    w.tab("S", "alone", {.pinned = true});
    w.tab("T", "inFolder", {.folder = "F"});
    w.tab("T", "regular");
    w.activate("S", "alone");
    // The plain switch neither resets nor closes, which leaves the return value and the active tab
    // as what there is to observe.
    Preferences::standard().setString("Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior", "switch");
    StoreHarness h(w.state);

    // True means the command was dealt with, even when there is no tab to switch to; the pinned
    // tab then stays active instead of being closed.
    EXPECT_TRUE(h.store->performPinnedCloseShortcutIfNeeded(h.idOf("alone")));
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "alone"); // nothing else in its Space
    // A folder tab gets the same treatment as a pinned one. Regular tabs and unknown ids give
    // false, which leaves them to the ordinary close.
    EXPECT_TRUE(h.store->performPinnedCloseShortcutIfNeeded(h.idOf("inFolder")));
    EXPECT_FALSE(h.store->performPinnedCloseShortcutIfNeeded(h.idOf("regular")));
    EXPECT_FALSE(h.store->performPinnedCloseShortcutIfNeeded(Uuid::random()));
}

TEST_F(BrowserStoreSwitchingTest, PinAndFavoriteTogglesMoveBetweenSections) {
    struct Case {
        const char* name;
        const char* tab;
        bool favoriteToggle;
        bool expectFavorite;
        bool expectPinned;
        bool expectSaved;
    };
    // A saved address goes with the pinned and favorite sections: it is recorded on entering from
    // the regular tabs, kept when moving between the two, and cleared on leaving for the regular
    // ones.
    const Case cases[] = {
        {"pin a regular tab records its page", "r3", false, false, true, true},
        {"unpin a folder tab", "inFolder", false, false, false, false},
        {"favorite a pinned tab", "p", true, true, false, true},
        {"pin a favorite keeps its saved address", "fav", false, false, true, true},
        {"unfavorite clears the saved address", "fav", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        w.space("Other");
        w.folder("S", "F");
        // "r3" starts last with 2 and the favorite starts in another Space, so ending first in a
        // section of S takes a real change of place and owner.
        w.tab("S", "r1", {.sortOrder = 0});
        w.tab("S", "r2", {.sortOrder = 1});
        w.tab("S", "r3", {.sortOrder = 2});
        w.tab("S", "p", {.sortOrder = 0, .pinned = true});
        w.tab("S", "inFolder", {.folder = "F"});
        w.tab("Other", "fav", {.favorite = true, .savedURL = "https://saved.example/"});
        StoreHarness h(w.state);

        const Uuid id = h.idOf(c.tab);
        if (c.favoriteToggle)
            h.store->toggleFavorite(id);
        else
            h.store->togglePin(id);
        const BrowserTab& tab = h.tabNamed(c.tab);
        EXPECT_EQ(tab.isFavorite, c.expectFavorite);
        EXPECT_EQ(tab.isPinned, c.expectPinned);
        EXPECT_EQ(tab.folderID, std::nullopt);
        EXPECT_EQ(tab.favoriteURL.has_value(), c.expectSaved);
        EXPECT_EQ(tab.spaceID, w.spaceID("S")); // a favorite joins the active Space
        EXPECT_EQ(tab.sortOrder, 0);            // first in its new section, renumbered
        const auto section = c.expectFavorite ? h.store->favoriteTabs()
                             : c.expectPinned ? h.store->pinnedTabs(w.spaceID("S"))
                                              : h.store->regularTabs(w.spaceID("S"));
        EXPECT_EQ(section.front().title, c.tab);
        // The whole section is numbered 0, 1, 2 and so on. Unpinning the folder tab, for instance,
        // puts it at 0 and moves r1, r2 and r3 to 1, 2 and 3.
        for (std::size_t i = 0; i < section.size(); ++i)
            EXPECT_EQ(section[i].sortOrder, static_cast<double>(i));
    }
}

// A field announces only a value that changed: views that follow it redraw,
// and the session is saved, for changes only.
TEST_F(BrowserStoreSwitchingTest, AFieldLeftAsItWasAnnouncesNothing) {
    WorkspaceBuilder w;
    w.space("Home");
    w.space("Work", "Home");
    w.tab("Home", "h1", {.sortOrder = 0, .accessedAt = 5});
    w.tab("Home", "h2", {.sortOrder = 1, .accessedAt = 6});
    w.tab("Work", "w1", {.sortOrder = 0, .accessedAt = 1});
    w.activate("Home", "h2");
    StoreHarness h(w.state);
    auto& store = *h.store;
    // One counter watches both fields, so a switch of tab within a Space adds 1 and a switch of
    // Space adds 2.
    FieldChangeCounter active(store.activeTabID, store.activeSpaceID);
    FieldChangeCounter notices(store.storageNotices);

    struct Case {
        const char* what;
        std::function<void()> act;
        int announced;
    };
    // The first three rows need "h2" and Home still active, so they come before the rows that
    // change something. The last row expects exactly two announcements: the new Space and its tab,
    // with no value published in between.
    const std::vector<Case> cases{
        {"the shown tab switched to", [&] { store.switchTab(h.idOf("h2"), AccessTime::keep); }, 0},
        {"the shown Space switched to", [&] { store.switchSpace(w.spaceID("Home")); }, 0},
        {"the same tab assigned", [&] { setField(store.activeTabID, h.idOf("h2")); }, 0},
        {"an edit that changes nothing", [&] { modifyField(store.storageNotices, [](auto&) {}); }, 0},
        {"another tab", [&] { setField(store.activeTabID, h.idOf("h1")); }, 1},
        {"an edit that adds",
         [&] { modifyField(store.storageNotices, [](auto& notices) { notices.push_back("Full"); }); }, 1},
        {"another Space", [&] { store.switchSpace(w.spaceID("Work")); }, 2},
    };
    for (const auto& c : cases) {
        // Both counters go back to zero, so a row is measured by its own action alone.
        active.reset();
        notices.reset();
        c.act();
        EXPECT_EQ(active.count() + notices.count(), c.announced) << c.what;
    }
    EXPECT_EQ(h.titleOf(store.activeTabID()), "w1");
}

} // namespace
