// The split group's rules and operations, moving tabs between sidebar
// sections, and the drag session with its drop feedback.

#include "models/SplitGroupRules.h"
#include "stores/TabDragModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;
using Ratios = std::vector<double>;

namespace {

// A failed ASSERT_EQ leaves this helper but not the calling test, which goes on with its next
// statement. The size check must come first because the loop indexes expected by the length of
// actual. The tolerance is there since shares such as 1/3 or 0.7 / (4/3) have no exact binary
// form.
void expectRatios(const Ratios& actual, const Ratios& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "pane " << i;
}

// The tables below are written in one-letter titles, while the store works with ids. ids() turns
// titles into ids for a call, and group() turns the store's answer back into titles, so a failure
// prints readable lists in pane order.
class BrowserStoreSplitTest : public EnvironmentTest {
protected:
    // Tabs a..e in Space "S" (sidebar order a, b, c, d, e), "x" in "T".
    static WorkspaceBuilder workspace() {
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        // The order counts up from 0, so "a" gets 0 and "e" gets 4, and the sidebar order equals
        // the order of creation.
        double order = 0;
        for (const char* title : {"a", "b", "c", "d", "e"})
            w.tab("S", title, {.sortOrder = order++});
        w.tab("T", "x");
        w.activate("S", "a");
        return w;
    }
    // The titles of the split group of the store.
    static Strings group(const StoreHarness& h) {
        // Goes through titleOf, so an id in the group whose tab is gone shows up as a placeholder
        // title in the comparison instead of being skipped.
        Strings titles;
        for (const auto& id : h.store->splitGroupTabIDs())
            titles.push_back(h.titleOf(id));
        return titles;
    }
    // A "?" becomes a fresh random id that belongs to no tab. Two calls give different ids for it,
    // so it can stand in an input list but not in an expected one.
    static std::vector<Uuid> ids(const WorkspaceBuilder& w, const Strings& titles) {
        std::vector<Uuid> result;
        for (const auto& title : titles)
            result.push_back(title == "?" ? Uuid::random() : w.tabID(title));
        return result;
    }
};

// Both functions are called without a store. They must return either shares that add up to 1 or,
// for fewer than two panes, an empty list; input that can't be used falls back to equal shares
// instead of failing.
TEST_F(BrowserStoreSplitTest, PaneFractionRules) {
    const double nan = std::nan("");
    // The rows scale by the sum: {2, 2} adds up to 4 and gives 0.5 each, while {0.6, 0.2, 0.2}
    // already adds up to 1 and stays. A zero, a NaN or a wrong number of entries spoils the whole
    // list, so {0.5, 0.5, 0} gives three thirds. A count of 1 gives an empty list, not {1}.
    struct Normalise {
        Ratios in;
        std::size_t count;
        Ratios out;
    };
    for (const auto& c :
         {Normalise{{2, 2}, 2, {0.5, 0.5}}, Normalise{{0.5, 0.5, 0}, 3, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
          Normalise{{1}, 2, {0.5, 0.5}}, Normalise{{0.2, nan}, 2, {0.5, 0.5}},
          Normalise{{0.6, 0.2, 0.2}, 3, {0.6, 0.2, 0.2}}, Normalise{{3, 1}, 1, {}}}) {
        // The trace shows the pane count, which several rows share, so the printed values tell
        // which row failed.
        SCOPED_TRACE(c.count);
        expectRatios(SplitGroupRules::normalizedPaneRatios(c.in, c.count), c.out);
    }

    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    // The arguments mirror a change of group: the ids after it, the ids before it and the
    // fractions that belonged to the earlier ids, matched by position.
    struct Carry {
        const char* name;
        std::vector<Uuid> now, before;
        Ratios previous, out;
    };
    // In the first row the new pane enters at 1/3, so the sum is 4/3 and 0.7, 0.3, 1/3 become
    // 0.525, 0.225, 0.25. For the repeated id, 0.6 and 0.2 add up to 0.8 and give 0.75 and 0.25;
    // taking the later 0.1 for "a" would give 1/3 and 2/3 instead.
    const Carry carries[] = {
        {"a new pane starts at 1/n", {a, b, c}, {a, b}, {0.7, 0.3}, {0.525, 0.225, 0.25}},
        {"a removed pane leaves the others' proportions",
         {a, c},
         {a, b, c},
         {0.5, 0.25, 0.25},
         {2.0 / 3, 1.0 / 3}},
        {"lists of different lengths give equal shares", {a, b}, {a, b}, {0.9}, {0.5, 0.5}},
        {"one bad fraction gives equal shares", {a, b}, {a, b}, {0.5, -1}, {0.5, 0.5}},
        {"the first fraction of a repeated id wins", {a, b}, {a, a, b}, {0.6, 0.1, 0.2}, {0.75, 0.25}},
        {"a single pane has none", {a}, {a, b}, {0.5, 0.5}, {}},
    };
    for (const auto& carry : carries) {
        SCOPED_TRACE(carry.name);
        expectRatios(SplitGroupRules::paneRatios(carry.now, carry.before, carry.previous), carry.out);
    }
}

// Covers the two list operations behind a group: filtering a proposed list down to valid members,
// and placing one tab beside another. Both results are compared as ordered lists, since the order
// is the order of the panes.
TEST_F(BrowserStoreSplitTest, GroupValidationAndInsertion) {
    auto w = workspace();
    struct Case {
        const char* name;
        Strings in;
        std::optional<std::string> active;
        bool includeActive;
        Strings out;
    };
    // The last field before the expected list decides whether the active tab may be added. With it
    // off, "a" stays out of {"b", "c"} although it is active; with it on, "a" goes in front of a
    // lone "b", but a list that already holds "a" keeps its order.
    const Case cases[] = {
        {"repeats, strangers and other Spaces drop", {"b", "b", "x", "?", "c"}, "a", false, {"b", "c"}},
        {"at most four", {"a", "b", "c", "d", "e"}, std::nullopt, false, {"a", "b", "c", "d"}},
        {"a lone partner pairs with the active tab", {"b"}, "a", true, {"a", "b"}},
        {"the active tab already in the list stays put", {"b", "a"}, "a", true, {"b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = SplitGroupRules::validSplitGroupIDs(
            ids(w, c.in), c.active ? std::optional(w.tabID(*c.active)) : std::nullopt, w.spaceID("S"),
            w.state.tabs, c.includeActive);
        EXPECT_EQ(result, ids(w, c.out));
    }

    // The group is a, b, c in these rows. A tab that is already a member is taken out before it is
    // placed, so "a" trailing "c" gives b, c, a and not a second "a".
    struct Insert {
        const char* tab;
        const char* target;
        SplitTabDropSide side;
        Strings out;
    };
    // Leading and top insert before the target, trailing and bottom after it: "d" at the bottom of
    // "b" gives a, b, d, c. When the target "e" is not in the group the list comes back unchanged,
    // so "a" must not be taken out before the target is found.
    for (const auto& c : {Insert{"a", "c", SplitTabDropSide::trailing, {"b", "c", "a"}},
                          Insert{"a", "c", SplitTabDropSide::leading, {"b", "a", "c"}},
                          Insert{"d", "b", SplitTabDropSide::bottom, {"a", "b", "d", "c"}},
                          Insert{"a", "e", SplitTabDropSide::top, {"a", "b", "c"}}}) {
        SCOPED_TRACE(std::string(c.tab) + " beside " + c.target);
        EXPECT_EQ(BrowserStore::insertingSplitTab(w.tabID(c.tab), w.tabID(c.target), c.side,
                                                  ids(w, {"a", "b", "c"})),
                  ids(w, c.out));
    }
}

// Runs lists through the store and checks what follows from them: the members, the active tab,
// whether split view is on, and the state left behind when it is off.
TEST_F(BrowserStoreSplitTest, ApplyingAGroup) {
    struct Case {
        const char* name;
        Strings ids;
        std::optional<std::string> activeID;
        bool closeActiveFirst;
        Strings group;
        std::string active;
    };
    // Filtering happens before the group is judged. {"b", "x"} has two ids, but "x" lives in
    // another Space, so one is left and there is no split. Without a requested active id the
    // current tab stays active, even when it is outside the group; it is replaced when it no
    // longer exists, by the surviving id or by no tab, shown as "-".
    const Case cases[] = {
        {"five valid ids keep four",
         {"a", "b", "c", "d", "e"},
         std::nullopt,
         false,
         {"a", "b", "c", "d"},
         "a"},
        {"repeats collapse", {"a", "a", "b"}, std::nullopt, false, {"a", "b"}, "a"},
        {"a tab of another Space turns the split off", {"b", "x"}, std::nullopt, false, {}, "a"},
        {"the background group keeps another active tab", {"b", "c"}, "a", false, {"b", "c"}, "a"},
        {"an active id in the group becomes active", {"b", "c"}, "c", false, {"b", "c"}, "c"},
        {"nothing left while the active tab is gone", {}, std::nullopt, true, {}, "-"},
        {"one id left while the active tab is gone", {"b", "x"}, std::nullopt, true, {}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        // Grid is asked for before the group is applied, while rows that end without a split
        // expect horizontal. A layout choice must not outlive a group that could not be formed.
        h.store->setSplitLayout(SplitViewLayout::grid);
        // Erasing straight from the tabs field goes round the store's close command, which would
        // choose a new active tab itself. That leaves activeTabID pointing at a missing tab, the
        // state applySplitGroup has to settle here.
        if (c.closeActiveFirst)
            modifyField(h.store->tabs, [&](auto& tabs) {
                std::erase_if(tabs, [&](auto& t) { return t.id == w.tabID("a"); });
            });
        h.store->applySplitGroup(ids(w, c.ids),
                                 c.activeID ? std::optional(w.tabID(*c.activeID)) : std::nullopt);
        EXPECT_EQ(group(h), c.group);
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.active);
        // Enabled must agree with the member list: a group with panes means on, an empty one means
        // off.
        EXPECT_EQ(h.store->isSplitViewEnabled(), !c.group.empty());
        // An ended split also gives up its layout and fractions, so the next group doesn't start
        // with those of an earlier one.
        if (c.group.empty()) {
            EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::horizontal);
            EXPECT_TRUE(h.store->splitPaneRatios().empty());
        }
    }
}

// Follows one group through two rounds of leaving and re-entering its Space, with its members
// changed while it is parked. Restoring has to check the parked ids against the tabs of that
// moment, not those of the time of parking.
TEST_F(BrowserStoreSplitTest, SpacesParkAndRestoreTheirGroups) {
    auto w = workspace();
    StoreHarness h(w.state);
    // The group comes first because fractions are accepted when their count matches the panes.
    // Uneven fractions and a vertical layout are chosen so that a restore that fell back to equal
    // shares or horizontal would be noticed.
    h.store->applySplitGroup(ids(w, {"a", "b", "c"}), w.tabID("a"));
    h.store->commitSplitPaneRatios({0.5, 0.25, 0.25});
    h.store->setSplitLayout(SplitViewLayout::vertical);

    h.store->switchSpace(w.spaceID("T"));
    EXPECT_FALSE(h.store->isSplitViewEnabled());
    // An assertion that stops the test, since the restore checked below means nothing if the group
    // was not parked here.
    ASSERT_TRUE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("S")));
    // "b" moves away meanwhile: the rest comes back with its proportions and layout.
    modifyField(h.store->tabs, [&](auto& tabs) {
        for (auto& t : tabs)
            if (t.id == w.tabID("b"))
                t.spaceID = w.spaceID("T");
    });
    // Picking a tab of the parked Space switches back to that Space and restores the group just as
    // switchSpace does.
    h.store->switchTab(w.tabID("a"));
    EXPECT_EQ(group(h), (Strings{"a", "c"}));
    // Without "b", 0.5 and 0.25 remain; divided by their sum 0.75 they give 2/3 and 1/3.
    expectRatios(h.store->splitPaneRatios(), {2.0 / 3, 1.0 / 3});
    EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::vertical);
    // The parked entry is taken out once it is in use again, so a Space doesn't hold a live group
    // and an old copy of it together.
    EXPECT_FALSE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("S")));

    // A parked group that lost all but one tab is dropped.
    h.store->switchSpace(w.spaceID("T"));
    // The pair a, c is parked by now, and losing "c" leaves one member, too few for a split.
    modifyField(h.store->tabs,
                [&](auto& tabs) { std::erase_if(tabs, [&](auto& t) { return t.id == w.tabID("c"); }); });
    h.store->switchSpace(w.spaceID("S"));
    EXPECT_FALSE(h.store->isSplitViewEnabled());
    // The entry must go even though no group came of it; otherwise each later visit would find the
    // same unusable group.
    EXPECT_FALSE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("S")));
}

// Opening needs a partner for the active tab. These blocks check where the partner comes from,
// that the active tab keeps the focus, and what happens to a group that is already there.
TEST_F(BrowserStoreSplitTest, OpeningTogglingAndClosing) {
    {
        SCOPED_TRACE("the only tab gets a blank partner at the top of the regular tabs");
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "only");
        w.activate("S", "only");
        StoreHarness h(w.state);
        h.store->toggleSplitView();
        EXPECT_EQ(group(h), (Strings{"only", "New Tab"}));
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), "only");
        EXPECT_FALSE(h.tabNamed("New Tab").url);
        // A lower sortOrder stands higher in the sidebar, so the blank tab is placed above "only"
        // although it is the second pane.
        EXPECT_LT(h.tabNamed("New Tab").sortOrder, h.tabNamed("only").sortOrder);
        // The active tab is now in the displayed group, so the same command turns the split off.
        h.store->toggleSplitView();
        EXPECT_FALSE(h.store->isSplitViewEnabled());
    }
    struct Case {
        const char* name;
        std::optional<std::string> partner;
        Strings group;
    };
    // A partner that can't be used is replaced by a blank tab, not refused, so the command ends in
    // a pair in these rows. The active tab stays first and the partner comes second.
    const Case cases[] = {
        {"the active tab's own id makes a blank one", "a", {"a", "New Tab"}},
        {"no partner makes a blank one", std::nullopt, {"a", "New Tab"}},
        {"a tab of another Space makes a blank one", "x", {"a", "New Tab"}},
        {"a named partner joins last", "d", {"a", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        h.store->openSplitView(c.partner ? std::optional(w.tabID(*c.partner)) : std::nullopt);
        EXPECT_EQ(group(h), c.group);
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), "a");
    }
    {
        // At four panes the extra partner is ignored; it neither replaces a member nor starts a
        // new pair.
        SCOPED_TRACE("a full group stays as it was");
        auto w = workspace();
        StoreHarness h(w.state);
        h.store->applySplitGroup(ids(w, {"a", "b", "c", "d"}), w.tabID("a"));
        h.store->openSplitView(w.tabID("e"));
        EXPECT_EQ(group(h), (Strings{"a", "b", "c", "d"}));
    }
    {
        SCOPED_TRACE("toggling beside a background group replaces it with a pair of a new tab");
        auto w = workspace();
        StoreHarness h(w.state);
        // With no active id given, "a" stays active outside the group b, c: split view is enabled
        // but not displayed. Toggling therefore opens a split for "a" instead of turning the
        // hidden one off.
        h.store->applySplitGroup(ids(w, {"b", "c"}), std::nullopt);
        h.store->commitSplitPaneRatios({0.8, 0.2});
        h.store->toggleSplitView();
        EXPECT_EQ(group(h), (Strings{"a", "New Tab"}));
        // Neither "a" nor the new tab had a fraction in the old group, so 0.8 and 0.2 must not
        // pass to them by position.
        expectRatios(h.store->splitPaneRatios(), {0.5, 0.5});
    }
}

// A drop has to settle three things together: the order of the panes, the layout and the active
// tab. A refused drop must leave the group and layout as they were.
TEST_F(BrowserStoreSplitTest, DroppingOntoAPane) {
    struct Case {
        const char* name;
        Strings before; // displayed group, empty for none
        const char* dragged;
        const char* target;
        SplitTabDropSide side;
        Strings after;
        SplitViewLayout layout;
    };
    // A drop on a single page makes a pair, and the side picks both order and layout: bottom and
    // leading give vertical and horizontal. With a group already shown the side sets the order
    // alone and the grid stays. The refused rows expect the same group as before, which is also
    // how the loop recognises them.
    const Case cases[] = {
        {"bottom of a single page",
         {},
         "b",
         "a",
         SplitTabDropSide::bottom,
         {"a", "b"},
         SplitViewLayout::vertical},
        {"leading of a single page",
         {},
         "b",
         "a",
         SplitTabDropSide::leading,
         {"b", "a"},
         SplitViewLayout::horizontal},
        {"trailing of a pane grows the group",
         {"a", "b", "c"},
         "d",
         "c",
         SplitTabDropSide::trailing,
         {"a", "b", "c", "d"},
         SplitViewLayout::grid},
        {"a fifth tab onto four changes nothing",
         {"a", "b", "c", "d"},
         "e",
         "b",
         SplitTabDropSide::top,
         {"a", "b", "c", "d"},
         SplitViewLayout::grid},
        {"a member moves",
         {"a", "b", "c"},
         "a",
         "c",
         SplitTabDropSide::trailing,
         {"b", "c", "a"},
         SplitViewLayout::grid},
        {"onto itself changes nothing", {}, "a", "a", SplitTabDropSide::top, {}, SplitViewLayout::horizontal},
        {"tabs of different Spaces change nothing",
         {},
         "x",
         "a",
         SplitTabDropSide::top,
         {},
         SplitViewLayout::horizontal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace();
        StoreHarness h(w.state);
        // Grid is set after the group exists, so rows that start from a group show whether the
        // drop kept the layout or chose one from the side.
        if (!c.before.empty()) {
            h.store->applySplitGroup(ids(w, c.before), w.tabID("a"));
            h.store->setSplitLayout(SplitViewLayout::grid);
        }
        h.store->splitTab(w.tabID(c.dragged), w.tabID(c.target), c.side);
        EXPECT_EQ(group(h), c.after);
        EXPECT_EQ(h.store->splitLayout(), c.layout);
        const bool changed = c.after != c.before;
        // The dragged tab takes the focus when the drop did something. For refused drops the focus
        // is not checked.
        if (changed) {
            EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.dragged);
        }
    }
    // A new pane starts at a quarter before normalising: 1/3, 1/3, 1/3, 1/4.
    auto w = workspace();
    StoreHarness h(w.state);
    h.store->applySplitGroup(ids(w, {"a", "b", "c"}), w.tabID("a"));
    h.store->splitTab(w.tabID("d"), w.tabID("c"), SplitTabDropSide::trailing);
    // The sum before normalising is 5/4, so each 1/3 becomes 4/15 and the 1/4 becomes 3/15.
    expectRatios(h.store->splitPaneRatios(), {4.0 / 15, 4.0 / 15, 4.0 / 15, 3.0 / 15});
}

// The steps share one store and build on each other, so their order matters; setUp() marks the
// points where a known group is needed again.
TEST_F(BrowserStoreSplitTest, PaneMovesRemovalsFocusAndFractions) {
    auto w = workspace();
    StoreHarness h(w.state);
    // Puts back a, b, c with "a" active and a fraction for "a" that differs from the others, so it
    // can be seen travelling with its pane. The group must be applied before the fractions, whose
    // count is checked against it.
    auto setUp = [&] {
        h.store->applySplitGroup(ids(w, {"a", "b", "c"}), w.tabID("a"));
        h.store->commitSplitPaneRatios({0.5, 0.25, 0.25});
    };
    setUp();
    // The second index is the place the pane ends up at: moving 0 to 2 in a, b, c gives b, c, a,
    // and the 0.5 of "a" moves to the end with it.
    h.store->moveSplitPane(0, 2);
    EXPECT_EQ(group(h), (Strings{"b", "c", "a"}));
    expectRatios(h.store->splitPaneRatios(), {0.25, 0.25, 0.5});
    // Moving a pane to its own place and moving it to index 3 of a three-pane group both do
    // nothing; the valid indexes are 0 to 2.
    h.store->moveSplitPane(1, 1);
    h.store->moveSplitPane(0, 3);
    EXPECT_EQ(group(h), (Strings{"b", "c", "a"}));

    // The form with a side names the moved pane first and the target pane last. Here both are pane
    // 2, so no order can change, yet the top side still switches to vertical.
    h.store->moveSplitPane(2, SplitTabDropSide::top, 2); // only the arrangement
    EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::vertical);
    EXPECT_EQ(group(h), (Strings{"b", "c", "a"}));
    // Pane 2 is "a"; put before pane 0 it restores a, b, c, and the leading side makes the layout
    // horizontal again.
    h.store->moveSplitPane(2, SplitTabDropSide::leading, 0);
    EXPECT_EQ(group(h), (Strings{"a", "b", "c"}));
    EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::horizontal);
    expectRatios(h.store->splitPaneRatios(), {0.5, 0.25, 0.25});

    // Two fractions for three panes are ignored as a whole, and the earlier ones stay; they are
    // not turned into equal shares.
    h.store->commitSplitPaneRatios({0.6, 0.6}); // wrong count
    expectRatios(h.store->splitPaneRatios(), {0.5, 0.25, 0.25});
    h.store->resetSplitPaneRatios();
    expectRatios(h.store->splitPaneRatios(), {1.0 / 3, 1.0 / 3, 1.0 / 3});

    // Removing pane B from A, B, C with 0.5, 0.25, 0.25 leaves A, C with 2/3 and 1/3.
    setUp();
    h.store->removeTabFromSplit(w.tabID("b"), BrowserStore::RemovedTabFocus::keepFocusInGroup);
    EXPECT_EQ(group(h), (Strings{"a", "c"}));
    expectRatios(h.store->splitPaneRatios(), {2.0 / 3, 1.0 / 3});

    // This time the removed pane is the active one. Focus has to pass to a pane that remains, here
    // "b", or the group would stay enabled without being displayed.
    setUp();
    h.store->removeTabFromSplit(w.tabID("a"), BrowserStore::RemovedTabFocus::keepFocusInGroup);
    EXPECT_EQ(group(h), (Strings{"b", "c"}));
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "b");
    EXPECT_TRUE(h.store->isSplitViewDisplayed());

    h.store->focusSplitTab(w.tabID("c"));
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "c");
    EXPECT_EQ(group(h), (Strings{"b", "c"}));
    // Taking "c" out of the pair leaves one pane, which ends the split. The other focus choice
    // keeps the removed tab active instead of passing to "b".
    h.store->removeTabFromSplit(w.tabID("c"), BrowserStore::RemovedTabFocus::focusRemovedTab);
    EXPECT_FALSE(h.store->isSplitViewEnabled());
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "c");
    h.store->focusSplitTab(w.tabID("e")); // outside any group: a plain switch
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "e");
}

// --- moving between sidebar sections --------------------------------------

TEST_F(BrowserStoreSplitTest, MovingTabsBetweenSections) {
    using Kind = SidebarTabDropPlacement::Kind;
    // The before tab gives the exact place in the section; the end value is what counts when there
    // is no before tab or it isn't in that section. The check function holds what differs from row
    // to row.
    struct Case {
        const char* name;
        const char* tab;
        SidebarTabDropPlacement::Kind section;
        std::optional<std::string> folder;
        std::optional<std::string> before;
        BucketEnd end;
        std::function<void(const StoreHarness&, const WorkspaceBuilder&)> check;
    };
    // Packs the three section marks into one string, such as "F--" for a favorite or "-PD" for a
    // folder tab, so one comparison also shows that the old section's marks were cleared. A tab in
    // a folder counts as pinned too.
    auto flags = [](const BrowserTab& t) {
        return std::string(t.isFavorite ? "F" : "-") + (t.isPinned ? "P" : "-") + (t.folderID ? "D" : "-");
    };
    // Besides position, the rows follow the side effects of a move: the saved page, the owning
    // Space, the web view and the split group. The last row puts "r1" before "r2", where it
    // already is, so the order can't change, but the pair r1, r3 still loses a member and ends.
    const Case cases[] = {
        {"regular before a favorite", "r1", Kind::favorites, std::nullopt, "fav2", BucketEnd::start,
         [&](const StoreHarness& h, const WorkspaceBuilder& w) {
             EXPECT_EQ(StoreHarness::titles(h.store->favoriteTabs()),
                       (Strings{"fav1", "r1", "fav2", "favT"}));
             EXPECT_EQ(flags(h.tabNamed("r1")), "F--");
             EXPECT_EQ(h.tabNamed("r1").spaceID, w.spaceID("S"));
             EXPECT_EQ(h.tabNamed("r1").favoriteURL, h.tabNamed("r1").url);
             EXPECT_EQ(h.tabNamed("r2").sortOrder, 1); // the bucket it left keeps its gap at 0
         }},
        {"a favorite of another Space into a folder", "favT", Kind::folder, "F", std::nullopt, BucketEnd::end,
         [&](const StoreHarness& h, const WorkspaceBuilder& w) {
             EXPECT_EQ(flags(h.tabNamed("favT")), "-PD");
             EXPECT_EQ(h.tabNamed("favT").spaceID, w.spaceID("S"));
             // Its saved page as a favorite goes; the page it has becomes the folder tab's.
             EXPECT_EQ(h.tabNamed("favT").favoriteURL, h.tabNamed("favT").url);
             auto removed = h.engine->callsNamed("removeWebView");
             EXPECT_EQ(removed.size(), 1u); // the Spaces use different data stores
         }},
        {"a folder of another Space counts as none", "r1", Kind::folder, "G", std::nullopt, BucketEnd::end,
         [&](const StoreHarness& h, const WorkspaceBuilder&) { EXPECT_EQ(flags(h.tabNamed("r1")), "-P-"); }},
        {"a before tab of another section: start of the bucket", "r2", Kind::pinned, std::nullopt, "r1",
         BucketEnd::start,
         [&](const StoreHarness& h, const WorkspaceBuilder& w) {
             EXPECT_EQ(StoreHarness::titles(h.store->pinnedTabs(w.spaceID("S"))), (Strings{"r2", "p1"}));
             EXPECT_EQ(h.tabNamed("r2").sortOrder, 0); // every bucket renumbered
             EXPECT_EQ(h.tabNamed("r1").sortOrder, 0);
         }},
        {"a pinned tab into favorites", "p1", Kind::favorites, std::nullopt, std::nullopt, BucketEnd::end,
         [&](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_EQ(flags(h.tabNamed("p1")), "F--");
             EXPECT_EQ(StoreHarness::titles(h.store->favoriteTabs()),
                       (Strings{"fav1", "fav2", "favT", "p1"}));
         }},
        {"a split member reordered in place leaves the group", "r1", Kind::regular, std::nullopt, "r2",
         BucketEnd::start,
         [&](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_FALSE(h.store->isSplitViewEnabled());
             EXPECT_EQ(StoreHarness::titles(h.store->regularTabs(h.store->activeSpaceID())),
                       (Strings{"r1", "r2", "r3"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sort orders start from 0 in each section and favorites run on across both Spaces, so
        // "favT" with 2 follows "fav2". A fresh workspace for each row keeps one move from
        // shifting the next row's start.
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        w.folder("S", "F");
        w.folder("T", "G");
        w.tab("S", "fav1", {.sortOrder = 0, .favorite = true});
        w.tab("S", "fav2", {.sortOrder = 1, .favorite = true});
        w.tab("T", "favT", {.sortOrder = 2, .favorite = true});
        w.tab("S", "p1", {.sortOrder = 0, .pinned = true});
        w.tab("S", "r1", {.sortOrder = 0});
        w.tab("S", "r2", {.sortOrder = 1});
        w.tab("S", "r3", {.sortOrder = 2});
        w.activate("S", "r1");
        // The split is written into the starting state, so the store begins with it and the moves
        // below act on a group already in place.
        w.state.isSplitViewEnabled = true;
        w.state.splitTabIDs = {w.tabID("r1"), w.tabID("r3")};
        StoreHarness h(w.state);
        // Calls made while the store was being built are forgotten here, so the count of removed
        // web views covers the move alone.
        h.engine->clearCalls();
        // The folder name is read for the folder section alone, and those are the rows that set
        // it; another section with this order of tests never touches the empty optional.
        const auto placement = c.section == Kind::favorites ? SidebarTabDropPlacement::favorites()
                               : c.section == Kind::pinned  ? SidebarTabDropPlacement::pinned()
                               : c.section == Kind::folder
                                   ? SidebarTabDropPlacement::folder(w.folderID(*c.folder))
                                   : SidebarTabDropPlacement::regular();
        h.store->moveTabToPlacement(w.tabID(c.tab), placement,
                                    c.before ? std::optional(w.tabID(*c.before)) : std::nullopt, c.end);
        c.check(h, w);
    }
}

// --- drag session ------------------------------------------------------------

TEST_F(BrowserStoreSplitTest, ADragReleasedOutsideEveryTargetEndsByItself) {
    // A drag that ends outside the window's targets brings no drop call, so the session watches
    // the mouse button and closes itself. The steps go through held, released over a target, and
    // released over nothing.
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid a = w.tabID("a");
    // beginTabDrag returns the id as text for the drag, and it has to parse back to the same tab.
    EXPECT_EQ(Uuid::parse(h.window->tabDrag().beginTabDrag(a)), a);
    EXPECT_TRUE(h.window->tabDrag().shouldHideSidebarTab(a, SidebarTabDropPlacement::regular()));

    // One second is longer than the 0.55 s that ends a released drag below, so elapsed time alone
    // must not end it.
    h.scheduler->advance(Seconds(1)); // button held: the drag goes on
    EXPECT_EQ(h.window->tabDrag().draggedTabID(), a);
    h.window->tabDrag().setTabDragButtonPressed(false);
    // The indicator is set after the release to stand for a pointer over a target. While it is
    // present the session waits for the drop to arrive.
    h.window->tabDrag().updateSidebarDropIndicator(SidebarTabDropPlacement::pinned(), std::nullopt,
                                                   SidebarTabDropEdge::after);
    // Up to 0.1 s passes until the release is noticed, then 0.45 s are left for a late drop.
    h.scheduler->advance(Seconds(0.1 + 0.45));
    EXPECT_EQ(h.window->tabDrag().draggedTabID(), a); // released over a target whose drop has not come yet
    // With the indicator gone nothing holds the drag any longer. The check has to run again after
    // its first pass found a target, or the drag would stay for good.
    h.window->tabDrag().clearSidebarDropIndicator();
    h.scheduler->advance(Seconds(0.1 + 0.45));
    EXPECT_FALSE(h.window->tabDrag().draggedTabID());
    EXPECT_FALSE(h.window->tabDrag().sidebarDropIndicator());
    // Nothing was dropped, so no row may be left marked as settling.
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
}

// After a drop the row stays hidden for a short time while the sidebar changes. The test checks
// how long the marks last and that timers left from earlier drags and drops don't touch later
// ones.
TEST_F(BrowserStoreSplitTest, DroppedRowsSettleFor480ms) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "F");
    w.tab("S", "p", {.pinned = true});
    w.tab("S", "q");
    StoreHarness h(w.state);
    const Uuid p = w.tabID("p");
    const auto pinned = SidebarTabDropPlacement::pinned();
    const auto folder = SidebarTabDropPlacement::folder(w.folderID("F"));

    h.window->tabDrag().beginTabDrag(p);
    h.window->tabDrag().setTabDragButtonPressed(false);
    h.scheduler->advance(Seconds(0.1)); // the release is seen, the 0.45 s check pending
    // The placement is read before the move, because afterwards the store would answer with the
    // folder and the source would be lost.
    EXPECT_EQ(h.store->sidebarPlacement(p), pinned);
    h.store->moveTabToFolder(p, w.folderID("F"), std::nullopt, BucketEnd::end);
    // Finishing comes after the store's move and is told both sections, since the tab itself no
    // longer shows where it came from.
    h.window->tabDrag().finishTabDrop(p, pinned, folder);
    EXPECT_FALSE(h.window->tabDrag().draggedTabID());
    EXPECT_EQ(h.window->tabDrag().settlingDroppedTabSource(), (SidebarDroppedTabSource{p, pinned}));
    // While it settles, the row is hidden in the section it left, the one it joined and even one
    // it was not part of.
    for (const auto& section : {pinned, folder, SidebarTabDropPlacement::regular()})
        EXPECT_TRUE(h.window->tabDrag().shouldHideSidebarTab(p, section));
    // The pending 0.45 s check falls due within this wait. The mark is still there afterwards, so
    // that check must leave a finished drop alone.
    h.scheduler->advance(Seconds(0.47));
    EXPECT_TRUE(h.window->tabDrag().settlingDroppedTabID());
    h.scheduler->advance(Seconds(0.01));
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabSource());
    EXPECT_FALSE(h.window->tabDrag().shouldHideSidebarTab(p, pinned));

    // Two drops in a row: only the second one's marks clear, 480 ms after it;
    // a drop within its section sets no source.
    const Uuid q = w.tabID("q");
    h.window->tabDrag().finishTabDrop(q, SidebarTabDropPlacement::regular(),
                                      SidebarTabDropPlacement::regular());
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabSource());
    // Twice 0.3 s puts the first drop 0.6 s back, past its 480 ms, while the second is 0.3 s old.
    // The mark of "p" would be gone if the first timer still worked.
    h.scheduler->advance(Seconds(0.3));
    h.window->tabDrag().finishTabDrop(p, folder, folder);
    h.scheduler->advance(Seconds(0.3));
    EXPECT_EQ(h.window->tabDrag().settlingDroppedTabID(), p);
    // A new drag clears the marks at once, and the old task clears nothing later.
    h.window->tabDrag().beginTabDrag(q);
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
    h.window->tabDrag().finishTabDrop(q, std::nullopt, SidebarTabDropPlacement::regular());
    // The drop of "p" would have expired 0.18 s into this wait, so the mark of "q" surviving 0.2 s
    // shows that the older timer no longer acts.
    h.scheduler->advance(Seconds(0.2));
    EXPECT_EQ(h.window->tabDrag().settlingDroppedTabID(), q);
}

// Views redraw when these fields announce a change, and a drag repeats the same feedback many
// times as the pointer moves. The second half checks which pane a drop at an edge of the page area
// would refer to.
TEST_F(BrowserStoreSplitTest, FeedbackPublishesRealChangesOnlyAndSplitTargets) {
    auto w = workspace();
    StoreHarness h(w.state);
    {
        auto& drag = h.window->tabDrag();
        FieldChangeCounter published(drag.draggedTabID, drag.sidebarDropIndicator, drag.splitDropPreview);
        drag.updateSplitDropPreview(w.tabID("a"), SplitTabDropSide::leading);
        drag.updateSplitDropPreview(w.tabID("a"), SplitTabDropSide::leading);
        drag.clearSidebarDropIndicator();
        drag.clearSplitDropPreview();
        drag.clearSplitDropPreview();
        // The two announcements are the first preview and the first clear. The repeated preview,
        // the clear of an indicator that was not set and the second clear add none.
        EXPECT_EQ(published.count(), 2);
    }

    const Uuid a = w.tabID("a"), b = w.tabID("b"), e = w.tabID("e");
    // Without a split the target is the active tab, provided it isn't the one being dragged, as a
    // tab can't be split with itself.
    EXPECT_EQ(h.store->splitDropTargetTabID(SplitTabDropSide::top, b), a);
    EXPECT_FALSE(
        h.store->splitDropTargetTabID(SplitTabDropSide::top, a)); // no split, the active tab is dragged
    h.store->applySplitGroup(ids(w, {"a", "b", "c", "d"}), a);
    for (auto side : {SplitTabDropSide::leading, SplitTabDropSide::trailing, SplitTabDropSide::top,
                      SplitTabDropSide::bottom})
        EXPECT_FALSE(h.store->splitDropTargetTabID(side, e)); // no fifth pane
    // A member may still be moved in a full group, since that adds no pane. The dragged pane is
    // passed over: of a, b, c, d, dragging "a" gives "b" at the leading edge and "d" at the
    // bottom.
    EXPECT_EQ(h.store->splitDropTargetTabID(SplitTabDropSide::leading, a), b);
    EXPECT_EQ(h.store->splitDropTargetTabID(SplitTabDropSide::bottom, a), w.tabID("d"));
}

TEST_F(BrowserStoreSplitTest, SidebarPlacementOfAFavoriteInAFolderIsTheFavorites) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "F");
    w.tab("S", "t", {.folder = "F"});
    StoreHarness h(w.state);
    // The flag is set directly on a tab that already has a folder, giving a mix that moving the
    // tab through the store would have tidied up. The favorite mark has to win over the folder.
    modifyField(h.store->tabs, [](auto& tabs) { tabs[0].isFavorite = true; });
    EXPECT_EQ(h.store->sidebarPlacement(w.tabID("t")), SidebarTabDropPlacement::favorites());
    EXPECT_FALSE(h.store->sidebarPlacement(Uuid::random()));
}

} // namespace
