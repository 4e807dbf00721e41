// Page state reported by the engine, navigation commands, history visits and
// the http fallback of a typed address.

#include "stores/HoveredLinkModel.h"
#include "stores/PageStateModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// The text has to parse, because the result is dereferenced without a check. Cases that need no
// address pass std::nullopt themselves instead of coming through here.
Url url(const std::string& text) {
    return *Url::parse(text);
}

class BrowserStoreNavigationTest : public EnvironmentTest {
protected:
    // "a" (active, regular), "pinned" and "fav" in Space "S"; "other" in "T".
    static WorkspaceBuilder workspace() {
        // Each call builds a new workspace, so a test or a table row can change it freely. A tab's
        // name is also its first title, which is why tabNamed("a") finds "a" until a report
        // renames it, while tabID("a") keeps working afterwards.
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        w.tab("S", "a", {.url = "https://a.example/start"});
        w.tab("S", "pinned", {.pinned = true, .url = "https://pinned.example/"});
        // The page shown and the saved page start out equal, so the first report for this address
        // already counts as being on the saved page.
        w.tab("S", "fav",
              {.favorite = true, .url = "https://fav.example/home", .savedURL = "https://fav.example/home"});
        w.tab("T", "other");
        w.activate("S", "a");
        return w;
    }
};

// Each row sends one report to "a" and checks the three things derived from it: title, stored
// address and symbol.
TEST_F(BrowserStoreNavigationTest, PageReportsUpdateTheTab) {
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> reportedURL;
        std::string expectedTitle;
        std::optional<std::string> expectedURL;
        std::string expectedSymbol;
    };
    // Mixed-case hosts check that the symbol is found whatever the letters, while the title and
    // address keep them as reported. The placeholder row shows that about:blank outranks a
    // reported title: "Ignored" becomes "New Tab" and no address is stored. With "#x" added the
    // address no longer equals the placeholder, so it is stored and, having no host, serves as the
    // title too.
    const Case cases[] = {
        {"a title as reported", "  Page  ", "https://GitHub.com/x", "  Page  ", "https://GitHub.com/x",
         "chevron.left.forwardslash.chevron.right"},
        {"blank title takes the host, case kept", " \n", "https://Example.ORG/", "Example.ORG",
         "https://Example.ORG/", "globe"},
        {"no host takes the whole address", std::nullopt, "data:text/plain,hi", "data:text/plain,hi",
         "data:text/plain,hi", "globe"},
        {"the blank placeholder", "Ignored", "about:blank", "New Tab", std::nullopt, "globe"},
        {"blank with a fragment is a page", std::nullopt, "about:blank#x", "about:blank#x", "about:blank#x",
         "globe"},
        {"no address keeps the title", std::nullopt, std::nullopt, "a", std::nullopt, "globe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row matters for the last one, which expects the title "a" that the
        // workspace gave the tab, not one left by an earlier report.
        auto w = workspace();
        StoreHarness h(w.state);
        const std::optional<Url> reported = c.reportedURL ? Url::parse(*c.reportedURL) : std::nullopt;
        h.store->updateTabFromWebView(w.tabID("a"), c.title, reported);
        // The tab is found by id because the report has just changed its title. The end of the
        // list is not tested for, so the report must not remove the tab.
        const BrowserTab tab = *std::find_if(h.store->tabs().begin(), h.store->tabs().end(),
                                             [&](const BrowserTab& t) { return t.id == w.tabID("a"); });
        EXPECT_EQ(tab.title, c.expectedTitle);
        // Both sides are optional strings, so one comparison covers a wrong address, an absent one
        // and one that should not be there.
        EXPECT_EQ(tab.url ? std::optional(tab.url->absoluteString()) : std::nullopt, c.expectedURL);
        EXPECT_EQ(tab.faviconSymbol, c.expectedSymbol);
    }
}

// Back and Forward are the shown page's: another tab's report leaves them,
// and a switch reads the new page's from the engine.
TEST_F(BrowserStoreNavigationTest, ReportsForOtherTabsLeaveTheBackForwardFlags) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    // Reporting false for the shown tab first gives a known start. The two reports of true that
    // follow, one for a hidden tab and one for an id no tab has, would otherwise prove nothing.
    pages.reportNavigation(w.tabID("a"), false, false);
    pages.reportNavigation(w.tabID("pinned"), true, true);
    pages.reportNavigation(Uuid::random(), true, true);
    EXPECT_FALSE(pages.canGoBack());
    EXPECT_FALSE(pages.canGoForward());
    pages.reportNavigation(w.tabID("a"), true, true);
    EXPECT_TRUE(pages.canGoBack());
    EXPECT_TRUE(pages.canGoForward());
    // The recording engine goes back in the pages it has; "pinned" has none.
    h.store->switchTab(w.tabID("pinned"));
    // "pinned" was reported as true, true while hidden. Forward still reads false after the
    // switch, so that earlier report was not stored for later use; the flags come from the
    // engine's answer at the time of the switch.
    EXPECT_EQ(pages.canGoBack(), h.engine->hasLoadedWebView(w.tabID("pinned")));
    EXPECT_FALSE(pages.canGoForward());
}

// A page's report is an edit of its tab alone: the tab list tells which tab
// and which stored fields, its load goes to the page state's record, the
// store's other fields change only for what else changed (the back flag),
// and a report that repeats the tab's state tells nothing.
TEST_F(BrowserStoreNavigationTest, AReportTellsItsTabsChangedFieldsOrNothing) {
    auto w = workspace();
    StoreHarness h(w.state);
    auto& s = *h.store;
    PageStateModel& pages = h.window->pageState();
    // Both flags are set to false beforehand so that the count of the first step is exact: its
    // report of true, false changes the back flag and leaves the forward flag alone, which makes
    // one announcement.
    setField(pages.canGoBack, false);
    setField(pages.canGoForward, false);
    // These are the fields a page report could disturb by accident. The tab list and the page
    // records are left out because their changes are collected in detail below.
    FieldChangeCounter others(pages.canGoBack, pages.canGoForward, s.spaces, s.folders, s.activeSpaceID,
                              s.activeTabID, s.splitTabIDs, s.isSplitViewEnabled);
    // One entry is kept per signal, not per tab, so the expectations also fix how many times
    // listeners are called and in what order.
    std::vector<ItemChanges> told, toldPages;
    auto items = h.store->tabs.signalItemsChanged().connect([&](const ItemChanges& c) { told.push_back(c); });
    auto pageItems =
        pages.pages.signalItemsChanged().connect([&](const ItemChanges& c) { toldPages.push_back(c); });
    const auto progress = fieldBit(PageField::loadingProgress);
    const auto changed = ItemChange::Kind::changed, inserted = ItemChange::Kind::inserted;
    // The steps run in order on one store, so each expectation depends on the steps before it.
    // Moving or removing a step changes what counts as new for the later ones.
    struct Step {
        const char* name;
        Uuid tab;
        std::string title;
        double progress;
        std::vector<ItemChanges> expectedItems, expectedPages;
        int expectedAnnouncements;
    };
    const Uuid a = w.tabID("a"), fav = w.tabID("fav");
    // The first report for a tab creates its page record, told as inserted with an empty field
    // mask; later ones are told as changed with the fields that differ. For "a", progress going
    // from 0.3 to 0.5 under the same title therefore touches only the page record. The favorite
    // gives two tab signals, because its own title changes first and the saved title and symbol
    // follow in a second write. Its report leaves the back flag alone since it is not the shown
    // tab.
    const Step steps[] = {
        {"a new title and progress",
         a,
         "Loading",
         0.3,
         {{{changed, a, fieldBit(TabField::title)}}},
         {{{inserted, a, 0}}},
         1}, // the back flag
        {"progress alone: no tab changes", a, "Loading", 0.5, {}, {{{changed, a, progress}}}, 0},
        {"the same again", a, "Loading", 0.5, {}, {}, 0},
        {"a favorite on its saved page",
         fav,
         "Home",
         0.5,
         {{{changed, fav, fieldBit(TabField::title)}},
          {{changed, fav, fieldMask({TabField::favoriteTitle, TabField::favoriteFaviconSymbol})}}},
         {{{inserted, fav, 0}}},
         0}, // the tab, then its snapshot
        {"the favorite's same report", fav, "Home", 0.5, {}, {}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        others.reset();
        told.clear();
        toldPages.clear();
        // The address is copied from the tab as it stands, so the report changes no address and
        // the title is the one reported value that can differ in the tab.
        const auto address =
            std::find_if(h.store->tabs().begin(), h.store->tabs().end(), [&](const BrowserTab& t) {
                return t.id == step.tab;
            })->url;
        // What the engine adapter does with one report.
        h.store->updateTabFromWebView(step.tab, step.title, address);
        pages.reportLoading(step.tab, true, step.progress);
        pages.reportNavigation(step.tab, true, false);
        EXPECT_EQ(told, step.expectedItems);
        EXPECT_EQ(toldPages, step.expectedPages);
        // Step one expects 1 and the others 0: once the back flag is true, the same report for "a"
        // changes nothing, and reports for "fav" do not reach the flags.
        EXPECT_EQ(others.count(), step.expectedAnnouncements);
    }
    // The favorite's reports came last, yet the record of "a" still holds its own values: loading
    // state and progress are kept per tab.
    EXPECT_TRUE(pages.isLoading(a));
    EXPECT_EQ(pages.loadingProgress(a), 0.5);
    // The harness is declared before the vectors and so is destroyed after them. Disconnecting
    // here keeps a signal sent during its teardown from writing into vectors that are already
    // gone.
    items.disconnect();
    pageItems.disconnect();
}

// A write of the whole list names what it did to each tab: the closed one
// went, the new one came, the one moved to another Space changed its Space
// and its place, and the tabs that only kept their order are left unnamed.
TEST_F(BrowserStoreNavigationTest, TheTabListTellsWhatEachWriteDidToItsTabs) {
    auto w = workspace();
    StoreHarness h(w.state);
    auto& store = *h.store;
    std::vector<ItemChanges> told;
    auto items = store.tabs.signalItemsChanged().connect([&](const ItemChanges& c) { told.push_back(c); });
    using Kind = ItemChange::Kind;
    // Gathers the ids of one kind over all signals since the last clear. The set ignores repeats
    // and order, so these checks hold whether the store made its change in one write or in
    // several.
    auto kinds = [&](Kind kind) {
        std::set<Uuid> ids;
        for (const auto& changes : told)
            for (const auto& change : changes)
                if (change.kind == kind)
                    ids.insert(change.id);
        return ids;
    };

    // "other" is in the Space that is not active, and closing it must not report the remaining
    // tabs as moved.
    store.closeTab(w.tabID("other"));
    EXPECT_EQ(kinds(Kind::removed), std::set<Uuid>{w.tabID("other")});
    EXPECT_TRUE(kinds(Kind::inserted).empty());
    EXPECT_TRUE(kinds(Kind::moved).empty());

    // Without this the removal of "other" would still be in the list and the check for no removals
    // below would fail.
    told.clear();
    const auto opened = store.newTab(url("https://new.example/"));
    EXPECT_EQ(kinds(Kind::inserted), std::set<Uuid>{opened.id});
    EXPECT_TRUE(kinds(Kind::removed).empty());
    EXPECT_TRUE(kinds(Kind::moved).empty());

    // A write that leaves the list as it was tells no one, either way it is written.
    {
        // Counts signals for three lists together. The two equal values and the empty edit must
        // add nothing, so the total of 1 belongs to the rotation alone.
        FieldChangeCounter lists(store.tabs, store.folders, store.spaces);
        told.clear();
        setField(store.tabs, store.tabs());
        setField(store.folders, store.folders());
        modifyField(store.spaces, [](auto&) {});
        // A rotation keeps the same tabs and changes only their order: w, x, y, z becomes x, y, z,
        // w.
        modifyField(store.tabs, [](auto& tabs) { std::rotate(tabs.begin(), tabs.begin() + 1, tabs.end()); });
        EXPECT_EQ(lists.count(), 1);
        lists.reset();
        // Rotating through reverse iterators takes the last tab back to the front, which undoes
        // the step above. The self-assignment after it leaves the list equal, so again only one
        // signal is counted.
        modifyField(store.tabs,
                    [](auto& tabs) { std::rotate(tabs.rbegin(), tabs.rbegin() + 1, tabs.rend()); });
        modifyField(store.tabs, [](auto& tabs) { tabs.front() = tabs.front(); });
        EXPECT_EQ(lists.count(), 1);
        // One signal for each of the two rotations; the four writes that changed nothing left no
        // entry.
        EXPECT_EQ(told.size(), 2u);
    }
    // From here on the test compares plain lists with listChanges and no longer uses the store.
    items.disconnect();

    // The fewest moves that explain a new order, and each field named once.
    auto tab = [](const char* title) {
        BrowserTab t;
        t.title = title;
        return t;
    };
    const std::vector<BrowserTab> before{tab("0"), tab("1"), tab("2"), tab("3")};
    auto order = [&](std::initializer_list<int> places) {
        // Tabs are copied out of before, ids included, because the ids are what ties an entry of
        // the old list to one of the new. Newly made tabs would show up as removals and insertions
        // instead of moves.
        std::vector<BrowserTab> list;
        for (int place : places)
            list.push_back(before[place]);
        return list;
    };
    auto listed = [](const std::vector<BrowserTab>& from, const std::vector<BrowserTab>& to) {
        return listChanges(from, to,
                           [](const BrowserTab& x, const BrowserTab& y) { return changedFields(x, y); });
    };
    // Tabs 1, 2 and 3 keep their order among themselves, so moving 0 explains the whole change.
    // Comparing positions would name all four.
    EXPECT_EQ(listed(before, order({1, 2, 3, 0})), (ItemChanges{{Kind::moved, before[0].id, 0}}));
    // The same in the other direction: 0, 1 and 2 keep their order, so 3 is the single move,
    // although 1 and 2 each stand one place later.
    EXPECT_EQ(listed(before, order({0, 3, 1, 2})), (ItemChanges{{Kind::moved, before[3].id, 0}}));
    EXPECT_EQ(listed(before, order({0, 1, 2, 3})), ItemChanges{});
    // Tabs 2 and 3 shift up by two places, but only because others went, so they are not told as
    // moved.
    EXPECT_EQ(listed(before, order({2, 3})),
              (ItemChanges{{Kind::removed, before[0].id, 0}, {Kind::removed, before[1].id, 0}}));
    // The order stays the same here and two fields of one tab change; they must come as one entry
    // with both bits set, not as two entries.
    auto renamed = order({0, 1, 2, 3});
    renamed[2].title = "two";
    renamed[2].isPinned = true;
    EXPECT_EQ(listed(before, renamed),
              (ItemChanges{{Kind::changed, before[2].id, fieldMask({TabField::title, TabField::isPinned})}}));
}

// The steps build on one another: on the saved page, away from it, and back again. A favorite has
// its current title and icon and a saved copy of each, and the copies change only while the tab is
// on its saved address.
TEST_F(BrowserStoreNavigationTest, AFavoriteSnapshotFollowsOnlyItsSavedAddress) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid fav = w.tabID("fav");
    h.store->updateTabFromWebView(fav, "Home v2", url("https://fav.example/home"));
    EXPECT_EQ(h.tabNamed("Home v2").favoriteTitle, "Home v2");
    h.store->updateFavicon(fav, Bytes{1});
    EXPECT_EQ(h.tabNamed("Home v2").favoriteFaviconData, Bytes{1});

    // Same host but another path, so this is not the saved page: the tab's own title and icon
    // change, and the saved ones keep "Home v2" and the icon from before.
    h.store->updateTabFromWebView(fav, "Elsewhere", url("https://fav.example/other"));
    h.store->updateFavicon(fav, Bytes{2});
    const BrowserTab& away = h.tabNamed("Elsewhere");
    EXPECT_EQ(away.favoriteTitle, "Home v2");
    EXPECT_EQ(away.faviconData, Bytes{2});
    EXPECT_EQ(away.favoriteFaviconData, Bytes{1});

    // No new icon is sent here. The host has not changed, so the tab still has icon 2, and the
    // report on the saved address copies it over the saved icon 1 together with the title.
    h.store->updateTabFromWebView(fav, "Back home", url("https://fav.example/home"));
    EXPECT_EQ(h.tabNamed("Back home").favoriteTitle, "Back home");
    EXPECT_EQ(h.tabNamed("Back home").favoriteFaviconData, Bytes{2}); // the page's icon again

    // A favorite without a saved page takes its first page as one.
    modifyField(h.store->tabs, [&](auto& tabs) {
        // Only the saved address is cleared, while the tab remains a favorite. That is the state
        // in which the next report has to supply the address.
        for (auto& t : tabs)
            if (t.id == fav)
                t.favoriteURL = std::nullopt;
    });
    h.store->updateTabFromWebView(fav, "First", url("https://fav.example/first"));
    EXPECT_EQ(h.tabNamed("First").favoriteURL->absoluteString(), "https://fav.example/first");
}

// A link from a site with an icon to a page that declares none: the row
// must not go on showing the first site's icon beside the second's address.
TEST_F(BrowserStoreNavigationTest, AnIconStaysWithItsSiteWhenTheTabMovesOn) {
    const struct {
        const char* name;
        const char* next;
        bool keepsIcon;
    } cases[] = {
        {"another page of the same site", "https://a.example/deeper", true},
        {"the same host in other letters", "https://A.Example/x", true},
        {"another site", "https://b.example/plain", false},
        {"the blank placeholder", "about:blank", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        const Uuid a = w.tabID("a");
        // The icon is given while the tab is on a.example, which makes that the site it belongs to
        // in every row.
        h.store->updateFavicon(a, Bytes{7, 7});
        h.store->updateTabFromWebView(a, "Next", url(c.next));
        // The page's own look-up found nothing: that keeps what the tab shows.
        h.store->updateFavicon(a, std::nullopt);
        // A look-up without a result leaves the icon alone in the rows that keep it, so where the
        // icon is gone it was the address change that dropped it. Sites are told apart by host
        // without regard to case.
        const std::optional<Bytes> expected = c.keepsIcon ? std::optional(Bytes{7, 7}) : std::nullopt;
        EXPECT_EQ(h.store->activeTab()->faviconData, expected);
    }
}

// A pinned or favorite tab stays on its host, and an address on another host opens beside it.
// Within the host the tab navigates itself, even to a different path.
TEST_F(BrowserStoreNavigationTest, NavigationKeepsPinnedAndFavoriteTabsOnTheirSite) {
    struct Case {
        const char* name;
        const char* active;
        const char* target;
        bool opensNewTab;
    };
    const Case cases[] = {
        {"regular tab navigates in place", "a", "https://elsewhere.example/", false},
        {"pinned tab to another host opens a tab", "pinned", "https://elsewhere.example/", true},
        {"pinned tab on its host, any case", "pinned", "https://PINNED.example/deeper", false},
        {"favorite to another host opens a tab", "fav", "https://elsewhere.example/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        h.store->switchTab(w.tabID(c.active));
        const std::size_t count = h.store->tabs().size();
        // Cleared after the switch, so that whatever the switch asked of the engine is not counted
        // and the single load expected below is the navigation's.
        h.engine->clearCalls();
        h.store->navigateActiveTab(url(c.target));
        EXPECT_EQ(h.store->tabs().size(), count + (c.opensNewTab ? 1 : 0));
        auto loads = h.engine->callsNamed("load");
        ASSERT_EQ(loads.size(), 1u);
        // The load must go to the chosen tab exactly when no tab was opened; otherwise it belongs
        // to the new one. This catches a new tab being added while the old one is loaded.
        EXPECT_EQ(loads[0].id == w.tabID(c.active), !c.opensNewTab);
        if (!c.opensNewTab) {
            // The test sends no page report before these checks, so the address, the loading state
            // and the first progress of 0.05 have to be in place when navigateActiveTab returns.
            EXPECT_EQ(h.store->activeTab()->url, url(c.target));
            EXPECT_TRUE(h.window->pageState().isLoading(w.tabID(c.active)));
            EXPECT_EQ(h.window->pageState().loadingProgress(w.tabID(c.active)), 0.05);
        }
    }
}

// An address the engine refuses (an about: page other than blank) or that
// belongs to another program, typed or asked for a new tab: the page shown
// keeps its address, title and icon; the engine's refusal is told in that
// tab, and another program's address goes to the desktop instead.
TEST_F(BrowserStoreNavigationTest, AnAddressTheEngineRefusesLeavesTheShownPageAsItIs) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid a = w.tabID("a");
    // With an icon set, a navigation that wrongly moved the tab to the refused address would also
    // show up as a lost icon.
    h.store->updateFavicon(a, Bytes{1, 2, 3});
    const BrowserTab before = *h.store->activeTab();
    const std::size_t count = h.store->tabs().size();
    // Both ways of asking go through the same rows, since a request for a new tab must not leave
    // an empty one behind when nothing can be shown in it.
    const std::function<void(const char*)> asks[] = {
        [&](const char* address) { h.store->navigateActiveTab(url(address)); },
        [&](const char* address) { h.store->navigateNewTab(url(address)); },
    };
    const struct {
        const char* address;
        const char* call;
    } cases[] = {
        {"about:config", "load"},
        {"ftp://files.example/x", "openInAnotherProgram"},
        {"mailto:someone@example.com", "openInAnotherProgram"},
    };
    // All six combinations share one store. That works because each has to leave the tab and the
    // count as they were, so an earlier one cannot prepare the state for the next.
    for (const auto& c : cases)
        for (const auto& ask : asks) {
            SCOPED_TRACE(c.address);
            h.engine->clearCalls();
            ask(c.address);
            const BrowserTab tab = *h.store->activeTab();
            EXPECT_EQ(tab.id, a);
            EXPECT_EQ(tab.url, before.url);
            EXPECT_EQ(tab.title, before.title);
            EXPECT_EQ(tab.faviconData, before.faviconData);
            EXPECT_EQ(h.store->tabs().size(), count);
            // Exactly one call: an address for another program must not also be loaded, and a
            // refused one must not also be handed to the desktop. The call carries the id of the
            // shown tab even when a new tab was asked for.
            ASSERT_EQ(h.engine->calls.size(), 1u);
            EXPECT_EQ(h.engine->calls[0].name, c.call);
            EXPECT_EQ(h.engine->calls[0].id, a);
            EXPECT_EQ(h.engine->calls[0].url, c.address);
        }
    // Typed, the same.
    h.store->navigateNewTab(std::string_view("about:config"));
    EXPECT_EQ(h.store->activeTab()->url, before.url);
    EXPECT_EQ(h.store->tabs().size(), count);
}

// The engine shows an inline data: page the user asks for: asked for a new
// tab it gets one, and a pinned tab keeps its page as for any other address.
TEST_F(BrowserStoreNavigationTest, AnInlineDataPageOpensLikeAnyPage) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Url data = url("data:text/html,inline");
    // The counts below are all measured from this one, so they add up: one more after the new tab,
    // two after the pinned tab's request, and still two after the regular tab's.
    const std::size_t count = h.store->tabs().size();

    h.store->navigateNewTab(data);
    EXPECT_EQ(h.store->tabs().size(), count + 1);
    EXPECT_NE(h.store->activeTabID(), w.tabID("a"));
    EXPECT_EQ(h.store->activeTab()->url, data);
    EXPECT_EQ(h.store->tab(w.tabID("a"))->url, url("https://a.example/start"));

    // A data: address has no host, so it cannot match the pinned tab's host and opens in a tab of
    // its own.
    h.store->switchTab(w.tabID("pinned"));
    h.store->navigateActiveTab(data);
    EXPECT_EQ(h.store->tabs().size(), count + 2);
    EXPECT_EQ(h.store->activeTab()->url, data);
    EXPECT_EQ(h.store->tab(w.tabID("pinned"))->url, url("https://pinned.example/"));

    // A regular tab goes there itself.
    h.store->switchTab(w.tabID("a"));
    h.store->navigateActiveTab(data);
    EXPECT_EQ(h.store->tabs().size(), count + 2);
    EXPECT_EQ(h.store->activeTab()->url, data);
}

TEST_F(BrowserStoreNavigationTest, NewTabNavigationReusesEmptyTabsAndTypedTextResolves) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "empty");
    // Clears the address of the tab just added, since having no page is what makes a tab free for
    // reuse. It has to happen before the harness takes the state.
    w.state.tabs.back().url = std::nullopt;
    w.activate("S", "empty");
    StoreHarness h(w.state);

    // Blank text is no request at all: it neither opens a tab nor uses up the empty one, which the
    // next call still finds.
    h.store->navigateNewTab(std::string_view("   "));
    EXPECT_EQ(h.store->tabs().size(), 1u);
    // The typed host resolves to an address and fills the empty tab, so the count stays at 1. That
    // tab now has a page, and the next request therefore adds a second.
    h.store->navigateNewTab(std::string_view("example.com"));
    EXPECT_EQ(h.store->tabs().size(), 1u);
    EXPECT_EQ(h.store->activeTab()->url->host(), "example.com");
    h.store->navigateNewTab(url("https://second.example/"));
    EXPECT_EQ(h.store->tabs().size(), 2u);

    // The scheme is accepted in capitals. The two addresses after it are neither http nor https
    // and add no tab.
    h.store->openExternalURL(url("HTTPS://third.example/"));
    EXPECT_EQ(h.store->tabs().size(), 3u);
    for (const char* ignored : {"mailto:someone@example.com", "file:///tmp/x"})
        h.store->openExternalURL(url(ignored));
    EXPECT_EQ(h.store->tabs().size(), 3u);
}

TEST_F(BrowserStoreNavigationTest, WebViewCommandsAndStopping) {
    auto w = workspace();
    StoreHarness h(w.state);
    h.engine->clearCalls();
    h.store->goBack();
    h.store->goForward();
    h.store->reloadActiveTab();
    h.store->reloadActiveTabFromOrigin();
    PageStateModel& pages = h.window->pageState();
    // Nothing is loading yet, so this returns false and must not reach the engine. The list of
    // names at the end contains stopLoading once, from the second call.
    EXPECT_FALSE(pages.stopLoadingActiveTabIfLoading());
    pages.setLoading(true, w.tabID("a"));
    EXPECT_TRUE(pages.stopLoadingActiveTabIfLoading());
    EXPECT_FALSE(pages.isLoading(w.tabID("a"))); // also without a web view
    Strings names;
    for (const auto& call : h.engine->calls)
        names.push_back(call.name);
    EXPECT_EQ(names, (Strings{"goBack", "goForward", "reload", "reloadFromOrigin", "stopLoading"}));
}

TEST_F(BrowserStoreNavigationTest, HoveredLinksComeFromShownPagesAndPublishChangesOnly) {
    auto w = workspace();
    StoreHarness h(w.state);
    auto& hover = h.window->hoveredLink();
    int published = 0;
    auto counting = hover.hoveredLinkHref.signalChanged().connect([&] { ++published; });
    // Three updates but one announcement: the second repeats the value, and the third comes from a
    // tab that is not shown. Clearing the link afterwards is a change too and makes the count 2.
    hover.updateHoveredLink(w.tabID("a"), "https://a.example/link");
    hover.updateHoveredLink(w.tabID("a"), "https://a.example/link");
    hover.updateHoveredLink(w.tabID("pinned"), "https://hidden.example/"); // not shown
    EXPECT_EQ(published, 1);
    EXPECT_EQ(hover.hoveredLinkHref(), "https://a.example/link");
    hover.updateHoveredLink(w.tabID("a"), std::nullopt);
    EXPECT_EQ(published, 2);
    counting.disconnect();
}

TEST_F(BrowserStoreNavigationTest, AHoveredLinkGoesWithThePageThatShowedIt) {
    struct Case {
        const char* name;
        std::function<void(BrowserStore&, const WorkspaceBuilder&)> leave;
    };
    // Choosing the tab that is already active drops the link as well, so clearing it cannot depend
    // on the active tab's id having changed.
    const Case cases[] = {
        {"another tab",
         [](BrowserStore& store, const WorkspaceBuilder& w) { store.switchTab(w.tabID("pinned")); }},
        {"the same tab chosen again",
         [](BrowserStore& store, const WorkspaceBuilder& w) { store.switchTab(w.tabID("a")); }},
        {"another Space",
         [](BrowserStore& store, const WorkspaceBuilder& w) { store.switchSpace(w.spaceID("T")); }},
        {"the next tab", [](BrowserStore& store, const WorkspaceBuilder&) { store.switchTab(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        auto& hover = h.window->hoveredLink();
        hover.updateHoveredLink(w.tabID("a"), "https://a.example/link");
        // Without a link in place first, finding none after the change would prove nothing.
        ASSERT_EQ(hover.hoveredLinkHref(), "https://a.example/link");
        c.leave(*h.store, w);
        EXPECT_EQ(hover.hoveredLinkHref(), std::nullopt);
    }
}

// In a split, a link may come from a pane that is not active. What decides whether it stays is
// whether its page is still shown after the change, not that the split changed.
TEST_F(BrowserStoreNavigationTest, AHoveredLinkInAPaneGoesWithThePaneAndStaysWithAShownOne) {
    struct Case {
        const char* name;
        const char* hovered;
        std::function<void(BrowserStore&, const WorkspaceBuilder&)> change;
        bool kept;
    };
    // Closing the split appears twice with opposite results: the link from "pinned" goes because
    // its pane goes, and the one from "a" stays because the active page remains on show.
    const Case cases[] = {
        {"the split closed", "pinned",
         [](BrowserStore& store, const WorkspaceBuilder&) { store.closeSplitView(); }, false},
        {"its pane removed", "pinned",
         [](BrowserStore& store, const WorkspaceBuilder& w) {
             store.removeTabFromSplit(w.tabID("pinned"), BrowserStore::RemovedTabFocus::keepFocusInGroup);
         },
         false},
        {"the split closed around the active page", "a",
         [](BrowserStore& store, const WorkspaceBuilder&) { store.closeSplitView(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        // The active tab "a" is now shown together with "pinned", so a link reported by "pinned"
        // is accepted here, unlike in a window without a split.
        h.store->openSplitView(w.tabID("pinned"));
        ASSERT_TRUE(h.store->displayedSplitTabIDs().contains(w.tabID("pinned")));
        auto& hover = h.window->hoveredLink();
        hover.updateHoveredLink(w.tabID(c.hovered), "https://x.example/link");
        ASSERT_EQ(hover.hoveredLinkHref(), "https://x.example/link");
        c.change(*h.store, w);
        EXPECT_EQ(hover.hoveredLinkHref().has_value(), c.kept);
    }
}

TEST_F(BrowserStoreNavigationTest, FinishedPagesRecordVisits) {
    auto w = workspace();
    StoreHarness h(w.state);
    // Moves the clock away from the time the tab was set up. Otherwise an access time wrongly
    // renewed by one of the ignored visits could equal the old one and go unnoticed.
    h.scheduler->advance(Seconds(5));
    const Date before = h.tabNamed("a").lastAccessedAt;
    // Three visits that must leave no trace: the blank placeholder, no address, and a tab the
    // store does not have. The first two must not renew the tab's access time either.
    h.store->recordHistoryVisit(w.tabID("a"), "about", url("about:blank"));
    h.store->recordHistoryVisit(w.tabID("a"), "none", std::nullopt);
    h.store->recordHistoryVisit(Uuid::random(), "unknown", url("https://x.example/"));
    EXPECT_TRUE(h.history->all().empty());
    EXPECT_EQ(h.tabNamed("a").lastAccessedAt, before);

    // A blank title is replaced by the host with its letters kept, the same rule as for tab
    // titles. The visit takes its Space from the tab and its time from the scheduler, and the
    // tab's access time is renewed to that same moment.
    h.store->recordHistoryVisit(w.tabID("a"), " ", url("https://Visited.example/p"));
    ASSERT_EQ(h.history->all().size(), 1u);
    const HistoryVisit visit = h.history->all()[0];
    EXPECT_EQ(visit.title(), "Visited.example");
    EXPECT_EQ(visit.spaceID(), w.spaceID("S"));
    EXPECT_EQ(visit.visitedAt(), h.scheduler->now());
    EXPECT_EQ(h.tabNamed("a").lastAccessedAt, h.scheduler->now());
}

// The title often comes after the load finished: the visit then takes it,
// once, and only for the page it was recorded for.
TEST_F(BrowserStoreNavigationTest, AVisitTakesThePagesTitleWhenItArrivesLate) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid a = w.tabID("a");
    const Uuid pinned = w.tabID("pinned");
    // A null title stands for none reported, which is different from the empty string used below,
    // a title that was reported but is blank.
    auto report = [&](const Uuid& tab, const char* title, const char* address) {
        h.store->updateTabFromWebView(tab, title ? std::optional<std::string>(title) : std::nullopt,
                                      url(address));
    };
    // Sorted so that the checks do not depend on the order in which history returns its visits.
    // Capitals sort before small letters, hence "Known" before "late.example".
    auto storedTitles = [&] {
        Strings out;
        for (const auto& visit : h.history->all())
            out.push_back(visit.title());
        std::sort(out.begin(), out.end());
        return out;
    };

    // Recorded without a title, this visit is stored under its host and waits for one. The visit
    // for "pinned" has its title from the start and is not waiting.
    h.store->recordHistoryVisit(a, std::nullopt, url("https://late.example/p"));
    h.store->recordHistoryVisit(pinned, "Known", url("https://known.example/"));
    report(a, "", "https://late.example/p");                   // still no title
    report(a, "Elsewhere", "https://other.example/");          // another page
    report(pinned, "Changed later", "https://known.example/"); // its visit had its title
    EXPECT_EQ(storedTitles(), (Strings{"Known", "late.example"}));

    // The visit was still waiting although the tab had reported another page in between. The first
    // real title for its address fills it, and "Later Still" comes too late to replace that.
    report(a, "Late Title", "https://late.example/p");
    report(a, "Later Still", "https://late.example/p");
    EXPECT_EQ(storedTitles(), (Strings{"Known", "Late Title"}));
    EXPECT_EQ(h.history->all().size(), 2u); // one visit per load
}

// --- the http fallback of a typed address ---------------------------------

LoadError resolverError() {
    // The domain and the code together identify an error, as in GLib, since the same code number
    // can occur in several domains.
    return {LoadError::resolverDomain, G_RESOLVER_ERROR_NOT_FOUND, "no host"};
}
LoadError cancelledError() {
    return {LoadError::webKitNetworkDomain, LoadError::webKitNetworkCancelled, "stop"};
}

// A host typed without a scheme goes to https first; when that server cannot
// be reached the tab goes to http instead of showing the failure.
TEST_F(BrowserStoreNavigationTest, ATypedHostWhoseHTTPSCannotConnectFallsBackToHTTP) {
    // Both mean that the host was found but could not be talked to over https: one turned the
    // connection down, the other did not manage TLS. These are the failures after which http is
    // tried.
    const LoadError refused{LoadError::ioDomain, G_IO_ERROR_CONNECTION_REFUSED, "refused"};
    const LoadError handshake{LoadError::tlsDomain, G_TLS_ERROR_MISC, "not TLS"};
    struct Case {
        const char* name;
        const char* typed;
        LoadError error;
        const char* failedURL;
        bool committedFirst;
        const char* expectedLoad; // after the first; empty when the failure shows
    };
    const Case cases[] = {
        {"refused", "shop.example:8080/a", refused, "https://shop.example:8080/a", false,
         "http://shop.example:8080/a"},
        {"no TLS, a final slash added", "Shop.example", handshake, "https://shop.example/", false,
         "http://Shop.example"},
        {"a host that is not found", "shop.example", resolverError(), "https://shop.example/", false, ""},
        {"typed with its scheme", "https://shop.example", refused, "https://shop.example/", false, ""},
        {"another server failed", "shop.example", refused, "https://cdn.example/", false, ""},
        {"the page had reached its server", "shop.example", refused, "https://shop.example/", true, ""},
        {"cancelled", "shop.example", cancelledError(), "https://shop.example/", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        const Uuid a = w.tabID("a");
        h.engine->clearCalls();
        h.store->navigateActiveTab(std::string_view(c.typed));
        // Clearing the failure is how this test says that the page reached its server; after it, a
        // later failure no longer leads to http.
        if (c.committedFirst)
            h.window->pageState().clearLoadFailure(a);
        h.window->pageState().reportLoadFailure(a, c.error, url(c.failedURL));
        // The fallback is put on the scheduler and does not run inside the report, so without this
        // step no second load would be seen.
        h.scheduler->runDue();
        Strings loads;
        for (const auto& call : h.engine->callsNamed("load"))
            loads.push_back(call.url);
        ASSERT_FALSE(loads.empty());
        if (*c.expectedLoad) {
            // The first load is compared with itself, so this checks the address of the second and
            // that there are exactly two.
            EXPECT_EQ(loads, (Strings{loads[0], c.expectedLoad}));
            EXPECT_EQ(h.store->activeTab()->url->absoluteString(), c.expectedLoad);
            EXPECT_FALSE(h.window->pageState().loadFailure(a).has_value());
            // The http page failing too shows its failure.
            h.window->pageState().reportLoadFailure(a, refused, url(c.expectedLoad));
            h.scheduler->runDue();
            // Still two loads: the fallback is used up after one try, so a failing http page
            // cannot start another round.
            EXPECT_EQ(h.engine->callsNamed("load").size(), 2u);
        } else {
            EXPECT_EQ(loads.size(), 1u);
        }
        // With a fallback, the failure expected here is that of the http page reported just above.
        // Without one, each error leaves its failure on show except a cancelled load, which shows
        // none.
        EXPECT_EQ(h.window->pageState().loadFailure(a).has_value(),
                  *c.expectedLoad ? true : c.error != cancelledError());
    }

    // A tab sent elsewhere before the fallback ran stays where it was sent.
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid a = w.tabID("a");
    h.store->navigateActiveTab(std::string_view("shop.example"));
    h.window->pageState().reportLoadFailure(a, refused, url("https://shop.example/"));
    // Sent between the failure and the scheduler's turn, while the fallback is still waiting. The
    // fallback has to notice that the tab has a new target when it runs.
    h.store->navigateActiveTab(url("https://elsewhere.example/"));
    // Drops the calls of the two navigations, so any load found after runDue would be the
    // fallback's.
    h.engine->clearCalls();
    h.scheduler->runDue();
    EXPECT_TRUE(h.engine->callsNamed("load").empty());
    EXPECT_EQ(h.store->activeTab()->url->absoluteString(), "https://elsewhere.example/");
}

} // namespace
