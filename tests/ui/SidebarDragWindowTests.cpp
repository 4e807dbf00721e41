// Tab drags in the program's first window, made with real pointer input on
// the X server: press, a few separate moves, release. And the rows' tooltips,
// for a pointer that rests on one.

#include "app/OrvaneApplication.h"
#include "models/ColorScheme.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SpaceThemeAppearance.h"
#include "platform/GObjectRef.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/InterfaceStyle.h"
#include "views/sidebar/SidebarView.h"
#include "views/sidebar/TabDragController.h"
#include "views/sidebar/TabRowView.h"
#include "views/ui/Tooltip.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SidebarDragWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool moves the pointer";
        skipFirstRun(env);
        // One empty Space: the test makes its own tabs.
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        for (const char* name : {"Bravo", "Charlie", "Delta", "Echo"})
            server.serve(std::string("/") + name,
                         std::string("<title>") + name + "</title><body style='background:#ddd'>" + name);
        openWindow();
        if (HasFatalFailure() || IsSkipped())
            return;

        home = store().activeSpaceID();
        bravo = open("Bravo");
        charlie = open("Charlie");
        delta = open("Delta");
        // Its name field stays open: the drags redraw the sidebar under it.
        folder = store().createFolder("Reading", std::nullopt).id;
        other = store().createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"}).id;
        store().switchSpace(home);
        store().switchTab(delta);
        ASSERT_TRUE(runMainLoopUntil([&] { return store().activeSpaceID() == home; }, 5));
        ASSERT_FALSE(owners().palette().isNewTabPaletteActive());
        runMainLoopFor(0.3);
    }

    BrowserStore& store() { return content->store(); }
    BrowserWindowModel& owners() { return content->windowModel(); }
    TabDragModel& tabDrag() { return content->windowModel().tabDrag(); }

    const BrowserTab& tab(const Uuid& id) {
        const auto& tabs = store().tabs();
        return *std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == id; });
    }

    // A new tab on a served page, titled as the page will title it.
    Uuid open(const std::string& title) {
        const auto url = *Url::parse(server.url("/" + title));
        auto id = store().newTab(url).id;
        store().setURL(url, title, id);
        return id;
    }

    void pointer(const std::string& arguments) {
        const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        runMainLoopFor(0.06);
    }

    void moveTo(int x, int y) {
        pointer("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y));
    }

    // Presses on the named row and moves the pointer by (dx, dy) in one step.
    std::pair<int, int> pressAndNudge(const std::string& row, int dx, int dy) {
        // The sidebar redraws after a switch or a drag; a press before that lands on rows about to go.
        runMainLoopFor(0.4);
        auto* from = named(row);
        EXPECT_TRUE(from) << row;
        if (!from)
            return {0, 0};
        auto [x, y] = onScreen(*from, 40, from->get_height() / 2.0);
        moveTo(x, y);
        pointer("mousedown 1");
        moveTo(x + dx, y + dy);
        return {x + dx, y + dy};
    }

    // Carries the drag from where the pointer is to a point of the target,
    // found once the drag runs (the sidebar redraws when it starts), and
    // releases there. True when the drag has ended in the store.
    bool carryTo(std::pair<int, int> at, const std::function<Gtk::Widget*()>& target,
                 std::function<std::pair<double, double>(Gtk::Widget&)> point = {}) {
        runMainLoopFor(0.2);
        auto* to = target();
        EXPECT_TRUE(to) << "no drop target shown";
        if (!to) {
            pointer("mouseup 1");
            return false;
        }
        auto [tx, ty] = point ? point(*to) : std::pair{to->get_width() / 2.0, to->get_height() / 2.0};
        auto [ex, ey] = onScreen(*to, tx, ty);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            moveTo(at.first + (ex - at.first) * i / steps, at.second + (ey - at.second) * i / steps);
        // The target sees the pointer settle before the release.
        moveTo(ex + 1, ey);
        moveTo(ex, ey);
        runMainLoopFor(0.15);
        pointer("mouseup 1");
        return runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3);
    }

    void waitForPagesToLoad() {
        runMainLoopUntil(
            [&] {
                const auto& tabs = store().tabs();
                return std::none_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) {
                    return owners().pageState().isLoading(t.id);
                });
            },
            10);
        runMainLoopFor(0.3);
    }

    // Right-clicks the middle of the named widget, once no page loads: a
    // split chip or a tile is made again as its page loads, and a click
    // just before that lands on one about to go.
    void rightClick(const std::string& name) {
        waitForPagesToLoad();
        auto* widget = named(name);
        ASSERT_TRUE(widget) << name;
        auto [x, y] = onScreen(*widget, widget->get_width() / 2.0, widget->get_height() / 2.0);
        moveTo(x, y);
        pointer("click 3");
    }

    // Clicks the open menu's entry by title.
    void choose(const std::string& menu, const std::string& title) {
        Gtk::Widget* popover = named(menu);
        ASSERT_TRUE(popover) << menu;
        Gtk::Widget* entry = nullptr;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&w);
                label && label->get_text().raw() == title && !entry)
                entry = label->get_parent();
            for (auto* child = w.get_first_child(); child; child = child->get_next_sibling())
                walk(*child);
        };
        walk(*popover);
        ASSERT_TRUE(entry) << title;
        // On the menu's own surface: it need not sit where the sidebar's coordinates put it.
        click(*entry);
    }

    // Puts the pointer on the named row, once the sidebar has settled.
    void pointAt(const std::string& row) {
        runMainLoopFor(0.4);
        auto* widget = named(row);
        ASSERT_TRUE(widget) << row;
        auto [x, y] = onScreen(*widget, 40, widget->get_height() / 2.0);
        moveTo(x, y);
    }

    // Whether a tooltip with this text is on screen: its label sits on a
    // surface of its own, above the window's.
    bool tooltipShows(const std::string& text) {
        bool found = false;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_mapped() &&
                                                             label->get_text().raw() == text &&
                                                             label->get_native() != window)
                found = true;
            for (auto* child = w.get_first_child(); child && !found; child = child->get_next_sibling())
                walk(*child);
        };
        walk(*window);
        return found;
    }

    LocalHttpServer server;
    Uuid home, other, folder, bravo, charlie, delta;
};

} // namespace

TEST_F(SidebarDragWindowTest, AShortMoveIsAClickAndFourPointsDragATabIntoAFolder) {
    // Under four points the press stays a click on the row.
    pressAndNudge("tab-row-bravo", 2, 2);
    EXPECT_FALSE(tabDrag().draggedTabID());
    pointer("mouseup 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == bravo; }, 3));
    EXPECT_FALSE(tabDrag().draggedTabID());

    // Three points across and three down is past four: the drag is on.
    auto at = pressAndNudge("tab-row-charlie", 3, 3);
    EXPECT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
    // Released on the folder's icon, beside its open name field: the tab
    // goes to the end of the folder.
    ASSERT_TRUE(carryTo(
        at, [&] { return named("folder-row-reading"); },
        [](Gtk::Widget& w) {
            return std::pair{10.0, w.get_height() / 2.0};
        }));
    EXPECT_EQ(tab(charlie).folderID, std::optional<Uuid>(folder));
    EXPECT_TRUE(tab(charlie).isPinned);
    EXPECT_EQ(store().activeTabID(), bravo) << "the drag is not a click";
}

// Where the pointer aims before a drag is where the drop lands: starting a
// drag moves no row, with a folder alone and with pinned tabs above it.
TEST_F(SidebarDragWindowTest, StartingADragMovesNoRowSoADropOnAFolderLandsInIt) {
    const std::vector<std::string> rows = {"folder-row-reading", "sidebar-new-tab-button", "tab-row-charlie",
                                           "tab-row-delta"};
    auto places = [&](std::vector<std::string> names) {
        std::vector<std::pair<std::string, int>> found;
        for (const auto& name : names) {
            auto* widget = named(name);
            EXPECT_TRUE(widget) << name;
            if (!widget)
                continue;
            double x = 0, y = 0;
            EXPECT_TRUE(widget->translate_coordinates(*window, 0, 0, x, y));
            found.emplace_back(name, int(std::lround(y)));
        }
        return found;
    };
    for (const bool withPinnedTab : {false, true}) {
        SCOPED_TRACE(withPinnedTab ? "a pinned tab above the folder" : "the folder alone");
        auto names = rows;
        if (withPinnedTab) {
            store().togglePin(bravo);
            names.push_back("tab-row-bravo");
        }
        runMainLoopFor(0.4);
        const auto before = places(names);
        auto* header = named("folder-row-reading");
        ASSERT_TRUE(header);
        // Aimed at the folder's icon (its name field is open), a quarter down
        // its row, before the drag starts.
        const auto aim = onScreen(*header, 10, header->get_height() / 4.0);

        auto at = pressAndNudge("tab-row-charlie", 0, -6);
        ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
        runMainLoopFor(0.3);
        EXPECT_EQ(places(names), before);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i)
            moveTo(at.first + (aim.first - at.first) * i / steps,
                   at.second + (aim.second - at.second) * i / steps);
        moveTo(aim.first + 1, aim.second);
        moveTo(aim.first, aim.second);
        runMainLoopFor(0.15);
        pointer("mouseup 1");
        ASSERT_TRUE(runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3));
        EXPECT_EQ(tab(charlie).folderID, std::optional<Uuid>(folder));
        // Back among the regular tabs for the next round.
        store().moveTabToPlacement(charlie, SidebarTabDropPlacement::regular(), std::nullopt, BucketEnd::end);
        runMainLoopFor(0.3);
    }
}

// The line at the end of the pinned tabs shows in its own strip: the folder
// and the tabs below stay where the pointer aims, so a drag that passes over
// the pinned tabs' end still drops into the folder.
TEST_F(SidebarDragWindowTest, TheLineAfterThePinnedTabsMovesNoFolderAwayFromThePointer) {
    store().togglePin(bravo);
    runMainLoopFor(0.4);
    auto top = [&](const std::string& name) {
        auto* widget = named(name);
        EXPECT_TRUE(widget) << name;
        double x = 0, y = 0;
        if (widget)
            EXPECT_TRUE(widget->translate_coordinates(*window, 0, 0, x, y));
        return y;
    };
    const double folderBefore = top("folder-row-reading");
    const double newTabBefore = top("sidebar-new-tab-button");

    auto at = pressAndNudge("tab-row-charlie", 0, -6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
    auto* strip = named("sidebar-pinned-drop-strip");
    ASSERT_TRUE(strip);
    auto over = onScreen(*strip, 40, strip->get_height() / 2.0);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i)
        moveTo(at.first + (over.first - at.first) * i / steps,
               at.second + (over.second - at.second) * i / steps);
    moveTo(over.first + 1, over.second);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return tabDrag().activeSidebarDropIndicator() ==
                   SidebarTabDropIndicator{SidebarTabDropPlacement::pinned(), std::nullopt,
                                           SidebarTabDropEdge::after};
        },
        2));
    runMainLoopFor(0.3);
    // The line takes a few points, not the sidebar's free height.
    EXPECT_LT(top("folder-row-reading") - folderBefore, 12);
    EXPECT_LT(top("sidebar-new-tab-button") - newTabBefore, 12);

    ASSERT_TRUE(carryTo(
        {over.first + 1, over.second}, [&] { return named("folder-row-reading"); },
        [](Gtk::Widget& w) {
            return std::pair{10.0, w.get_height() / 2.0};
        }));
    EXPECT_EQ(tab(charlie).folderID, std::optional<Uuid>(folder));
}

// A tab dropped on a page leaves a page under the pointer as the drop ends;
// that page takes no part in the next drag, which goes down the sidebar and
// is let go where nothing takes it.
TEST_F(SidebarDragWindowTest, ADragAfterADropOnThePageLeavesThatPageAlone) {
    store().openSplitView(charlie);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return content->coordinator().existingWebView(delta) &&
                   content->coordinator().existingWebView(charlie) &&
                   !owners().pageState().isLoading(delta) && !owners().pageState().isLoading(charlie);
        },
        20));
    // Onto the trailing side: its own page lies under the pointer as the drop ends.
    auto at = pressAndNudge("tab-row-bravo", 6, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == bravo; }, 2));
    ASSERT_TRUE(carryTo(
        at, [&] { return named("split-drop-surface"); },
        [](Gtk::Widget& w) {
            return std::pair{w.get_width() - 20.0, w.get_height() / 2.0};
        }));
    ASSERT_EQ(store().splitGroupTabIDs().size(), 3u);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return content->coordinator().existingWebView(bravo) && !owners().pageState().isLoading(bravo);
        },
        20));
    runMainLoopFor(0.5);

    // Then a regular row, carried down the sidebar and let go over nothing.
    const Uuid echo = open("Echo");
    store().switchTab(store().splitGroupTabIDs().front());
    runMainLoopFor(0.5);
    auto start = pressAndNudge("tab-row-echo", 0, 6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == echo; }, 2));
    for (int i = 1; i <= 8; ++i)
        moveTo(start.first - i * 6, start.second + i * 29);
    runMainLoopFor(0.3);
    pointer("mouseup 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3));
    EXPECT_EQ(store().splitGroupTabIDs().size(), 3u);
    EXPECT_FALSE(tab(echo).isPinned);
}

TEST_F(SidebarDragWindowTest, ATabDroppedOnTheFavoritesHintBecomesTheFirstFavorite) {
    auto at = pressAndNudge("tab-row-bravo", 0, 6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == bravo; }, 2));
    ASSERT_TRUE(carryTo(at, [&] { return named("favorites-drop-zone"); }));
    EXPECT_TRUE(tab(bravo).isFavorite);
    ASSERT_EQ(store().favoriteTabs().size(), 1u);
    EXPECT_TRUE(named("favorite-tile-bravo"));
}

TEST_F(SidebarDragWindowTest, ATabDroppedOnThePageOpensInSplitViewBesideIt) {
    auto at = pressAndNudge("tab-row-bravo", 6, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == bravo; }, 2));
    // The right side of the page area.
    ASSERT_TRUE(carryTo(
        at, [&] { return named("split-drop-surface"); },
        [](Gtk::Widget& w) {
            return std::pair{w.get_width() * 0.85, w.get_height() / 2.0};
        }));
    EXPECT_TRUE(store().isSplitViewEnabled());
    EXPECT_EQ(store().splitTabIDs(), (std::vector<Uuid>{delta, bravo}));
    EXPECT_TRUE(named("split-chip-bravo"));
}

TEST_F(SidebarDragWindowTest, ATabLetGoOutsideEveryTargetStaysAndOneDroppedOnASpaceMovesThere) {
    // Over the address pill nothing takes the tab: the drag still ends.
    auto at = pressAndNudge("tab-row-charlie", 0, 6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
    ASSERT_TRUE(carryTo(at, [&] { return named("sidebar-address-pill"); }));
    EXPECT_EQ(tab(charlie).spaceID, home);
    EXPECT_FALSE(tab(charlie).isPinned || tab(charlie).isFavorite || tab(charlie).folderID);

    at = pressAndNudge("tab-row-charlie", 0, 6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
    ASSERT_TRUE(carryTo(at, [&] { return named("space-button-errands"); }));
    EXPECT_EQ(tab(charlie).spaceID, other);
}

// Tabs carried one after another onto the button of a Space whose page
// waits out of sight: that Space then shows one tab as its own, not each
// that was the latest to come.
TEST_F(SidebarDragWindowTest, TabsDroppedOnAnotherSpaceOneAfterAnotherLeaveOneRowActiveThere) {
    // Two Spaces away, so its page is kept but not laid beside this one.
    const Uuid far =
        store().createSpace(BrowserStore::SpaceDesign{.name = "Chores", .symbolName = "house"}).id;
    const Uuid echo = open("Echo");
    store().moveTab(echo, far);
    store().switchSpace(far);
    ASSERT_TRUE(runMainLoopUntil([&] { return named("tab-row-echo", 0.1); }, 5));
    store().switchSpace(home);
    // Bravo, then Charlie, is the latest of them to have been looked at.
    for (const auto& id : {bravo, charlie, delta})
        store().switchTab(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeSpaceID() == home; }, 5));
    for (const auto& [row, id] : {std::pair{"tab-row-bravo", bravo}, {"tab-row-charlie", charlie}}) {
        SCOPED_TRACE(row);
        auto at = pressAndNudge(row, 0, 6);
        ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == id; }, 2));
        ASSERT_TRUE(carryTo(at, [&] { return named("space-button-chores"); }));
        ASSERT_EQ(tab(id).spaceID, far);
        runMainLoopFor(0.6);
    }
    store().switchSpace(far);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeSpaceID() == far; }, 5));
    runMainLoopFor(0.6);
    auto activeRows = [&] {
        std::vector<std::string> names;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
            if (auto* row = dynamic_cast<views::TabRowView*>(&w);
                row && row->get_mapped() && row->has_css_class("active"))
                names.push_back(row->get_name());
            for (auto* child = w.get_first_child(); child; child = child->get_next_sibling())
                walk(*child);
        };
        walk(*window);
        return names;
    };
    ASSERT_EQ(store().activeTabID(), std::optional<Uuid>(charlie));
    EXPECT_EQ(activeRows(), std::vector<std::string>{"tab-row-charlie"});
}

// The two points between rows belong to no row: a pointer that slips into
// them keeps the line it showed, and a drop there lands on that line, not
// at the end of the list or of the pinned tabs. In the regular list and
// between the rows of a folder.
TEST_F(SidebarDragWindowTest, TheGapBetweenTwoRowsKeepsTheLineOfTheRowAbove) {
    open("Echo");
    // Rows named by their pages' titles.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto tabs = store().regularTabs(home);
            return std::all_of(tabs.begin(), tabs.end(), [](const BrowserTab& t) {
                return t.title == "Bravo" || t.title == "Charlie" || t.title == "Delta" || t.title == "Echo";
            });
        },
        20));
    const auto inFolder = SidebarTabDropPlacement::folder(folder);
    struct Case {
        const char* name;
        SidebarTabDropPlacement placement;
        std::function<std::vector<BrowserTab>()> listed;
    };
    const std::vector<Case> cases = {
        {"regular rows", SidebarTabDropPlacement::regular(), [&] { return store().regularTabs(home); }},
        {"rows of a folder", inFolder, [&] { return store().tabsInFolder(folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.placement == inFolder)
            for (const auto& id : {bravo, charlie})
                store().moveTabToPlacement(id, inFolder, std::nullopt, BucketEnd::end);
        runMainLoopFor(0.5);
        const auto listed = c.listed();
        ASSERT_GE(listed.size(), 2u);
        const Uuid first = listed[0].id;
        const Uuid dragged = c.placement == inFolder ? delta : listed.back().id;
        auto rowName = [](const BrowserTab& t) { return "tab-row-" + sidebarAccessibilitySlug(t.title); };
        const std::string draggedRow = dragged == delta ? "tab-row-delta" : rowName(listed.back());

        auto at = pressAndNudge(draggedRow, 0, -6);
        ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == dragged; }, 2));
        runMainLoopFor(0.2);
        // The holders of the rows take the drops; their list sets them 2 points apart.
        auto* upperRow = named(rowName(listed[0]));
        auto* lowerRow = named(rowName(listed[1]));
        ASSERT_TRUE(upperRow && lowerRow && upperRow->get_parent() && lowerRow->get_parent());
        auto* upper = upperRow->get_parent();
        double x = 0, upperBottom = 0, lowerTop = 0;
        ASSERT_TRUE(upper->translate_coordinates(*window, 0, upper->get_height(), x, upperBottom));
        ASSERT_TRUE(lowerRow->get_parent()->translate_coordinates(*window, 0, 0, x, lowerTop));
        ASSERT_GE(lowerTop - upperBottom, 1.5) << "no gap between the rows";
        // Over the first row's lower band, then a point into the gap.
        auto [bx, by] = onScreen(*upper, 40, upper->get_height() - 4);
        for (int i = 1; i <= 8; ++i)
            moveTo(at.first + (bx - at.first) * i / 8, at.second + (by - at.second) * i / 8);
        const SidebarTabDropIndicator afterFirst{c.placement, first, SidebarTabDropEdge::after};
        ASSERT_TRUE(
            runMainLoopUntil([&] { return tabDrag().activeSidebarDropIndicator() == afterFirst; }, 2));
        auto [gx, gy] = onScreen(*upper, 40, upper->get_height() + (lowerTop - upperBottom) / 2);
        moveTo(gx, gy);
        runMainLoopFor(0.3);
        EXPECT_EQ(tabDrag().activeSidebarDropIndicator(), std::optional(afterFirst));

        pointer("mouseup 1");
        ASSERT_TRUE(runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3));
        const auto after = c.listed();
        ASSERT_GE(after.size(), 2u);
        EXPECT_EQ(after[1].id, dragged) << "the tab went to the end or out of the list";
    }
}

TEST_F(SidebarDragWindowTest, EscapeMidDragPutsTheTabBackWhereItWas) {
    auto order = [&] {
        std::vector<Uuid> ids;
        for (const auto& t : store().regularTabs(home))
            ids.push_back(t.id);
        return ids;
    };
    const auto before = order();
    auto at = pressAndNudge("tab-row-bravo", 0, 6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == bravo; }, 2));
    runMainLoopFor(0.2);
    // Held over the top of the first row: its line shows where the tab would land.
    auto* first = named("tab-row-delta");
    ASSERT_TRUE(first);
    auto [ex, ey] = onScreen(*first, 40, 3);
    for (int i = 1; i <= 8; ++i)
        moveTo(at.first + (ex - at.first) * i / 8, at.second + (ey - at.second) * i / 8);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().activeSidebarDropIndicator().has_value(); }, 2));

    pointer("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3));
    EXPECT_FALSE(tabDrag().sidebarDropIndicator());
    // The button let go over the row afterwards drops nothing.
    pointer("mouseup 1");
    runMainLoopFor(0.6);
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(tabDrag().draggedTabID());
}

// A list longer than the sidebar: held at the list's top edge, the dragged
// tab scrolls it up to the folder out of sight, and drops into it.
TEST_F(SidebarDragWindowTest, ATabHeldAtTheListsEdgeScrollsItToAFolderOutOfSight) {
    std::vector<BrowserTab> fillers;
    for (int i = 1; i <= 30; ++i)
        fillers.emplace_back(BrowserTab::Fields{.title = "Filler " + std::to_string(i),
                                                .url = Url::parse("about:blank"),
                                                .spaceID = home,
                                                .hasBeenActivated = false});
    const Uuid last = fillers.back().id;
    store().insertTabs({}, std::move(fillers));
    // Found anew each time: the page is made again as the list changes.
    auto adjustment = [&] {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(named("sidebar-page-scroller"));
        return scroller ? scroller->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
    };
    auto overflow = [&] {
        auto a = adjustment();
        return a ? a->get_upper() - a->get_page_size() : 0.0;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return overflow() > 400; }, 10));
    // Once the list has settled: a page made again after the scroll would start at its top.
    runMainLoopFor(0.5);
    adjustment()->set_value(overflow());
    const std::string lastRow = "tab-row-" + sidebarAccessibilitySlug("Filler 30");
    ASSERT_TRUE(runMainLoopUntil([&] { return named(lastRow) && named(lastRow)->get_mapped(); }, 5));
    runMainLoopFor(0.5);
    ASSERT_TRUE(named(lastRow) && named(lastRow)->get_mapped()) << "at " << adjustment()->get_value();

    auto at = pressAndNudge(lastRow, 0, -6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == last; }, 2));
    runMainLoopFor(0.2);
    ASSERT_GT(adjustment()->get_value(), 400);
    auto [ex, ey] = onScreen(*named("sidebar-page-scroller"), 40, 6);
    for (int i = 1; i <= 8; ++i)
        moveTo(at.first + (ex - at.first) * i / 8, at.second + (ey - at.second) * i / 8);
    EXPECT_TRUE(runMainLoopUntil([&] { return adjustment()->get_value() <= adjustment()->get_lower(); }, 5))
        << "the list stands at " << adjustment()->get_value();

    // Now in sight: the folder at the top of the list, dropped on its icon beside the open name field.
    runMainLoopFor(0.2);
    ASSERT_TRUE(carryTo(
        {ex, ey}, [&] { return named("folder-row-reading"); },
        [](Gtk::Widget& w) {
            return std::pair{10.0, w.get_height() / 2.0};
        }));
    EXPECT_EQ(tab(last).folderID, folder);
}

// A text field under a dragged tab is no place for it: the tab's id is
// never typed into the field, and the folder around the field takes the tab.
TEST_F(SidebarDragWindowTest, ATabDroppedOnAnOpenFolderNameGoesIntoTheFolderAndLeavesTheNameAlone) {
    auto nameField = [&]() -> Gtk::Entry* {
        auto* header = named("folder-row-reading");
        if (!header)
            return nullptr;
        Gtk::Entry* found = nullptr;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
            if (auto* entry = dynamic_cast<Gtk::Entry*>(&w); entry && !found)
                found = entry;
            for (auto* child = w.get_first_child(); child; child = child->get_next_sibling())
                walk(*child);
        };
        walk(*header);
        return found;
    };
    runMainLoopFor(0.4);
    ASSERT_TRUE(nameField());
    const std::string name = nameField()->get_text();

    auto at = pressAndNudge("tab-row-charlie", 0, -6);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == charlie; }, 2));
    ASSERT_TRUE(carryTo(at, [&]() -> Gtk::Widget* { return nameField(); }));
    runMainLoopFor(0.3);
    ASSERT_TRUE(nameField());
    EXPECT_EQ(nameField()->get_text().raw(), name);
    EXPECT_EQ(tab(charlie).folderID, std::optional<Uuid>(folder));
}

TEST_F(SidebarDragWindowTest, RowAndSplitChipMenusActOnTheirTab) {
    rightClick("tab-row-bravo");
    choose("tab-row-menu", "Open in Split View");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return store().splitTabIDs() == std::vector<Uuid>{delta, bravo};
        },
        3));

    // The split group's chip menu takes its tab out of the split.
    rightClick("split-chip-bravo");
    choose("split-chip-menu", "Remove from Split View");
    EXPECT_TRUE(runMainLoopUntil([&] { return !store().isSplitViewEnabled(); }, 3));

    // A favorite's tile menu moves it to the pinned tabs.
    store().toggleFavorite(charlie);
    rightClick("favorite-tile-charlie");
    choose("favorite-tile-menu", "Move to Pinned Tabs");
    EXPECT_TRUE(runMainLoopUntil([&] { return tab(charlie).isPinned && !tab(charlie).isFavorite; }, 3));

    // Its copy is a regular tab, and the favorite keeps its tile and saved
    // address past the repair every start makes.
    store().toggleFavorite(charlie);
    const std::size_t before = store().tabs().size();
    rightClick("favorite-tile-charlie");
    choose("favorite-tile-menu", "Duplicate Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs().size() == before + 1; }, 3));
    const BrowserTab copy = *store().activeTab();
    EXPECT_NE(copy.id, charlie);
    EXPECT_FALSE(copy.isFavorite || copy.isPinned);
    store().repairSessionState();
    EXPECT_TRUE(tab(charlie).isFavorite);
    EXPECT_TRUE(tab(charlie).favoriteURL.has_value());
}

// A private window shows no favorites, so its rows offer none: a tab made
// one went from the sidebar to nowhere.
TEST_F(SidebarDragWindowTest, APrivateWindowsRowMenuOffersNoFavorite) {
    app->activate_action("new-private-window");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (auto* w : app->browserWindows())
                if (auto* c = dynamic_cast<views::ContentView*>(w->get_child());
                    c && c->isPrivate() && c->get_mapped() && c->get_width() > 0) {
                    window = w;
                    content = c;
                }
            return content->isPrivate();
        },
        10));
    xid = gdk_x11_surface_get_xid(window->get_surface()->gobj());
    const Uuid shown = open("Echo");
    ASSERT_TRUE(named("tab-row-echo"));
    rightClick("tab-row-echo");
    Gtk::Widget* menu = named("tab-row-menu");
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w))
            titles.push_back(label->get_text());
        for (auto* child = w.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(*menu);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Add to Favorites"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Pin Tab"), 1);
    choose("tab-row-menu", "Pin Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return tab(shown).isPinned; }, 3));
    EXPECT_FALSE(tab(shown).isFavorite);
}

TEST_F(SidebarDragWindowTest, APressAndAMenuOnARowOutlastAChangeOfTheList) {
    // A favorite made while the row is held down redraws the list; the
    // release still reaches the row.
    ASSERT_NO_FATAL_FAILURE(pointAt("tab-row-bravo"));
    pointer("mousedown 1");
    store().toggleFavorite(charlie);
    runMainLoopFor(0.3);
    pointer("mouseup 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == bravo; }, 3));
    // The list catches up once the press is over.
    EXPECT_TRUE(runMainLoopUntil([&] { return named("favorite-tile-charlie") != nullptr; }, 3));

    // A row's menu stays open while the list changes, and still acts.
    rightClick("tab-row-delta");
    store().toggleFavorite(charlie);
    runMainLoopFor(0.3);
    choose("tab-row-menu", "Pin Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return tab(delta).isPinned; }, 3));
    EXPECT_TRUE(runMainLoopUntil([&] { return named("favorite-tile-charlie") == nullptr; }, 3));
}

TEST_F(SidebarDragWindowTest, APointerRestingOnARowShowsItsTitleAndTheNewOneAfterItChanges) {
    ASSERT_NO_FATAL_FAILURE(pointAt("tab-row-bravo"));
    EXPECT_TRUE(runMainLoopUntil([&] { return tooltipShows("Bravo"); }, 5)) << "no tooltip with the title";
    // The tooltip on screen takes the new title without the pointer moving.
    store().setURL(*Url::parse(server.url("/Echo")), "Echo", bravo);
    EXPECT_TRUE(runMainLoopUntil([&] { return tooltipShows("Echo"); }, 5))
        << "the tooltip kept the old title";
}

// A split pane's page changes: its chip in the sidebar names the new page.
TEST_F(SidebarDragWindowTest, ASplitChipFollowsItsTabsNewTitle) {
    store().openSplitView(bravo);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !owners().pageState().isLoading(bravo) && !owners().pageState().isLoading(delta); },
        20));
    ASSERT_TRUE(named("split-chip-bravo"));
    store().setURL(*Url::parse(server.url("/Echo")), "Echo", bravo);
    ASSERT_TRUE(named("split-chip-echo")) << "the chip kept the old title";
    ASSERT_NO_FATAL_FAILURE(pointAt("split-chip-echo"));
    EXPECT_TRUE(runMainLoopUntil([&] { return tooltipShows("Echo"); }, 5)) << "no tooltip with the new title";
}

// A click that folds a folder or closes a row makes the rows anew under the
// resting pointer; the next click there reaches what is under it now, as
// folding and closing one after another from the same place asks.
TEST_F(SidebarDragWindowTest, ClicksOneAfterAnotherFromARestingPointerEachReachTheRowUnderIt) {
    owners().folderRename().cancelRenamingFolder();
    auto expanded = [&] {
        for (const auto& f : store().folders())
            if (f.id == folder)
                return f.isExpanded;
        return false;
    };
    const bool wasExpanded = expanded();
    ASSERT_NO_FATAL_FAILURE(pointAt("folder-row-reading"));
    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        pointer("click 1");
        const bool wanted = click % 2 ? !wasExpanded : wasExpanded;
        EXPECT_TRUE(runMainLoopUntil([&] { return expanded() == wanted; }, 2));
        runMainLoopFor(0.5);
    }

    // The top row's close button, clicked twice: the row that moved up under
    // it closes too.
    const std::string top = "tab-row-" + sidebarAccessibilitySlug(store().regularTabs(home).front().title);
    ASSERT_NO_FATAL_FAILURE(pointAt(top));
    auto* row = named(top);
    ASSERT_TRUE(row);
    auto* close = findNamed(*row, "tab-row-close-button");
    ASSERT_TRUE(close);
    runMainLoopFor(0.3);
    auto [x, y] = onScreen(*close, close->get_width() / 2.0, close->get_height() / 2.0);
    moveTo(x, y);
    runMainLoopFor(0.3);
    const auto count = store().regularTabs(home).size();
    pointer("click 1");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().regularTabs(home).size() == count - 1; }, 3));
    runMainLoopFor(0.5);
    pointer("click 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().regularTabs(home).size() == count - 2; }, 3))
        << "the second click was lost";
}

// Four panes give four chips in one row: all of them, close buttons
// included, stay within the sidebar, where the pointer can reach them.
TEST_F(SidebarDragWindowTest, FourSplitChipsFitTheSidebarCloseButtonsAndAll) {
    const Uuid echo = open("Echo");
    store().applySplitGroup({bravo, charlie, delta, echo}, delta);
    waitForPagesToLoad();
    auto* group = named("sidebar-split-group");
    auto* sidebar = named("sidebar-view");
    auto* newTab = named("sidebar-new-tab-button");
    ASSERT_TRUE(group && sidebar && newTab);
    auto rightEdge = [&](Gtk::Widget& w) {
        double x = 0, y = 0;
        EXPECT_TRUE(w.translate_coordinates(*window, w.get_width(), 0, x, y));
        return x;
    };
    const double end = rightEdge(*sidebar);
    int chips = 0;
    for (auto* chip = group->get_first_child(); chip; chip = chip->get_next_sibling()) {
        ++chips;
        auto* close = chip->get_last_child();
        ASSERT_TRUE(close && close->has_css_class("sidebar-split-chip-close"));
        EXPECT_LE(rightEdge(*close), end) << "chip " << chips << "'s close button is cut off";
    }
    EXPECT_EQ(chips, 4);
    // Nor does the group widen the rest of the page past the sidebar.
    EXPECT_LE(rightEdge(*newTab), end);
}

TEST_F(SidebarDragWindowTest, ARowMadeAgainUnderARestingPointerShowsItsNewTitle) {
    ASSERT_NO_FATAL_FAILURE(pointAt("tab-row-bravo"));
    auto* before = named("tab-row-bravo");
    ASSERT_TRUE(before);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (before->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; },
        5))
        << "the pointer never reached the row";
    // A folder in place of the other makes the list again, its rows where
    // they were, before the tooltip's delay is up.
    store().createFolder("Later", std::nullopt);
    store().deleteFolder(folder);
    auto* sidebar = dynamic_cast<views::SidebarView*>(findNamed(*window, "sidebar-view"));
    ASSERT_TRUE(sidebar);
    sidebar->rebuildNow();
    auto* remade = named("tab-row-bravo");
    ASSERT_TRUE(remade && remade != before) << "the row was kept";
    EXPECT_TRUE(runMainLoopUntil([&] { return tooltipShows("Bravo"); }, 5)) << "no tooltip with the title";
    store().setURL(*Url::parse(server.url("/Echo")), "Echo", bravo);
    EXPECT_TRUE(runMainLoopUntil([&] { return tooltipShows("Echo"); }, 5))
        << "the tooltip kept the old title";
}

namespace {

// A pixel of a shot, straight, and a colour drawn over another.
std::array<double, 3> pixelAt(const Glib::RefPtr<Gdk::Texture>& shot, int x, int y) {
    auto [r, g, b] = orvane::testing::pixel(shot, x, y);
    return {r / 255.0, g / 255.0, b / 255.0};
}

std::array<double, 3> drawnOver(const Gdk::RGBA& top, const Gdk::RGBA& under) {
    const double a = top.get_alpha();
    return {top.get_red() * a + under.get_red() * (1 - a), top.get_green() * a + under.get_green() * (1 - a),
            top.get_blue() * a + under.get_blue() * (1 - a)};
}

double luminance(const std::array<double, 3>& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

} // namespace

TEST_F(SidebarDragWindowTest, TheDragCardIsDrawnInTheWindowsSchemeOnItsOwnDragIcon) {
    for (auto [appearance, scheme] : {std::pair{SpaceThemeAppearance::light, ColorScheme::light},
                                      {SpaceThemeAppearance::dark, ColorScheme::dark}}) {
        const char* schemeClass = views::InterfaceStyle::schemeClass(scheme);
        SCOPED_TRACE(schemeClass);
        owners().spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class(schemeClass); }, 5));
        pressAndNudge("tab-row-bravo", 0, 6);
        ASSERT_TRUE(runMainLoopUntil([&] { return tabDrag().draggedTabID() == bravo; }, 2));
        auto drag = views::TabDragController::dragInProgress();
        ASSERT_TRUE(drag);
        // The drag icon is a surface of its own, outside the window.
        auto* icon = Gtk::DragIcon::get_for_drag(drag);
        EXPECT_TRUE(icon->has_css_class(schemeClass));
        auto shot = screenshot(*icon);
        ASSERT_TRUE(shot);
        EXPECT_EQ(std::pair(shot->get_width(), shot->get_height()), std::pair(168, 112));

        auto colour = [&](const char* name, double opacity = 1) {
            Gdk::RGBA c = views::InterfaceStyle::color(scheme, name);
            c.set_alpha(c.get_alpha() * opacity);
            return c;
        };
        const Gdk::RGBA card = colour("surfaceFill");
        auto onCard = [&](const char* name, double opacity = 1) {
            return drawnOver(colour(name, opacity), card);
        };
        const auto header = onCard("secondaryLabel", 0.08), bar = onCard("secondaryLabel", 0.18);
        const std::array<double, 3> body{card.get_red(), card.get_green(), card.get_blue()};
        struct Spot {
            const char* what;
            int x, y;
            std::array<double, 3> expected;
        } spots[] = {
            {"the outline", 84, 0, onCard("separator")},
            {"the header band", 150, 14, header},
            {"the header's divider", 150, 27, onCard("separator")},
            {"the page", 84, 95, body},
            // Bars 5 points high at 38, 49 and 60, from 10 points in, 121, 82 and 103 long.
            {"the first bar", 12, 40, bar},
            {"the first bar's end", 128, 40, bar},
            {"past the first bar", 134, 40, body},
            {"the second bar's end", 89, 51, bar},
            {"past the second bar", 95, 51, body},
            {"the third bar's end", 110, 62, bar},
            {"between the bars", 40, 46, body},
        };
        for (const auto& spot : spots) {
            const auto seen = pixelAt(shot, spot.x, spot.y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(seen[i], spot.expected[i], 3.0 / 255) << spot.what << ", channel " << i;
        }
        // The title reads on the header band.
        Gtk::Label* title = nullptr;
        std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&w))
                title = label;
            for (auto* child = w.get_first_child(); child && !title; child = child->get_next_sibling())
                find(*child);
        };
        find(*icon);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->get_text(), "Bravo");
        const auto text =
            drawnOver(title->get_style_context()->get_color(), Gdk::RGBA(header[0], header[1], header[2]));
        const double lt = luminance(text), lh = luminance(header);
        EXPECT_GE((std::max(lt, lh) + 0.05) / (std::min(lt, lh) + 0.05), 4.5);

        pointer("mouseup 1");
        ASSERT_TRUE(runMainLoopUntil([&] { return !tabDrag().draggedTabID(); }, 3));
    }
    owners().spaceSetup().clearSpaceThemePreview();
}

// The split group's hover look, with its chips' close buttons, follows the
// pointer: a group made again away from a resting pointer does not keep it.
TEST_F(SidebarDragWindowTest, ASplitGroupMadeAgainAwayFromARestingPointerDropsItsHoverLook) {
    store().openSplitView(bravo);
    auto group = [&] { return named("sidebar-split-group"); };
    ASSERT_TRUE(runMainLoopUntil([&] { return group() && group()->get_mapped(); }, 5));
    // Its chips are made again as their pages load.
    waitForPagesToLoad();
    auto* before = group();
    auto [x, y] = onScreen(*before, 20, 2);
    moveTo(x, y);
    ASSERT_TRUE(runMainLoopUntil([&] { return group()->has_css_class("hovered"); }, 5))
        << "the pointer never reached the group";
    // The folder above goes: the page is made again, its group higher up,
    // out from under the pointer.
    store().deleteFolder(folder);
    auto* sidebar = dynamic_cast<views::SidebarView*>(findNamed(*window, "sidebar-view"));
    ASSERT_TRUE(sidebar);
    sidebar->rebuildNow();
    ASSERT_TRUE(group() && group() != before);
    // Held, for a later redraw of the sidebar would hide what this one shows.
    const auto made = GObjectRef<GtkWidget>::ref(group()->gobj());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return gtk_widget_get_mapped(made.get()) && gtk_widget_get_width(made.get()) > 0; }, 5));
    ASSERT_FALSE(views::pointerRestsWithin(*Glib::wrap(made.get())));
    EXPECT_TRUE(runMainLoopUntil([&] { return !gtk_widget_has_css_class(made.get(), "hovered"); }, 2))
        << "the group kept the look of the pointer over it";
    GtkWidget* close = gtk_widget_get_last_child(gtk_widget_get_first_child(made.get()));
    ASSERT_TRUE(close);
    EXPECT_EQ(gtk_widget_get_opacity(close), 0.0) << "the chip's close button still shows";
}
