// The sidebar's popovers whose own action redraws the sidebar from under
// them (the folder menu, the Developer Mode popover of the address pill, the
// Space menu), used with real clicks in the program's window. The redraw
// frees each popover; nothing may touch it afterwards. And the menu bar,
// whose menus change under a resting pointer. The executable runs with fatal
// criticals, and built with AddressSanitizer it reports any use of a freed
// popover or item.

#include "models/DeveloperModeConfiguration.h"
#include "models/SidebarAccessibilitySlug.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FindBarModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"

#include <giomm/simpleaction.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SidebarPopoverWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool clicks";
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        server.serve("/page", "<title>Page</title><body>page");
        openWindow();
    }

    BrowserStore& store() { return content->store(); }

    // Every popover shown in the window, wherever it hangs.
    std::vector<Gtk::Popover*> shownPopovers() {
        std::vector<Gtk::Popover*> found;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (auto* popover = dynamic_cast<Gtk::Popover*>(&widget); popover && popover->get_mapped())
                found.push_back(popover);
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                walk(*child);
        };
        walk(*window);
        return found;
    }

    // The label with the text inside the one popover shown.
    Gtk::Widget* item(const std::string& text) {
        Gtk::Widget* found = nullptr;
        runMainLoopUntil(
            [&] {
                auto popovers = shownPopovers();
                if (popovers.size() != 1)
                    return false;
                std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Widget* {
                    if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
                        label && label->get_mapped() && label->get_text().raw() == text)
                        return label;
                    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                        if (auto* hit = find(*child))
                            return hit;
                    return nullptr;
                };
                return (found = find(*popovers.front())) != nullptr;
            },
            5);
        return found;
    }

    // A secondary click on the named widget, then a click on the item of the
    // popover it opens; the popover's action redraws the sidebar.
    void chooseFrom(const std::string& widget, const std::string& itemText) {
        runMainLoopFor(0.5);
        auto* on = named(widget);
        ASSERT_TRUE(on) << widget;
        rightClick(*on);
        auto* choice = item(itemText);
        ASSERT_TRUE(choice) << itemText;
        click(*choice);
        runMainLoopFor(0.5);
        EXPECT_TRUE(shownPopovers().empty());
    }

    void rightClick(Gtk::Widget& widget) {
        double x = 0, y = 0, sx = 0, sy = 0;
        gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(window->gobj()), widget.get_width() / 2.0,
                                         widget.get_height() / 2.0, &x, &y);
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &sx, &sy);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(int(x + sx)) + " " +
                std::to_string(int(y + sy)) + " click 3");
    }

    LocalHttpServer server;
};

} // namespace

// A new window's pages leave the favorites hint its room from the first
// frame on, before anything has rebuilt them: the hint's wrapped text is only
// as tall as the window's style makes it.
TEST_F(SidebarPopoverWindowTest, ANewWindowsPagesLeaveTheFavoritesHintItsRoom) {
    if (HasFatalFailure() || IsSkipped())
        return;
    runMainLoopFor(0.3);
    auto* hint = findNamed(*content, "favorites-drop-zone");
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(findNamed(*content, "sidebar-page-scroller"));
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(scroller, nullptr);
    EXPECT_GE(scroller->get_margin_top(), hint->get_height());
}

TEST_F(SidebarPopoverWindowTest, EachPopoverGoesWithTheSidebarItsActionRedraws) {
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto page = *Url::parse(server.url("/page"));
    const Uuid tab = store().newTab(page).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab); }, 20));
    const Uuid home = store().activeSpaceID();
    const Uuid folder = store().createFolder("Reading", std::nullopt).id;
    content->windowModel().folderRename().cancelRenamingFolder();
    store().createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"});
    store().switchSpace(home);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab); }, 20));

    {
        SCOPED_TRACE("folder menu");
        chooseFrom("folder-row-" + sidebarAccessibilitySlug("Reading"), "New Subfolder");
        EXPECT_EQ(store().subfolders(folder).size(), 1u);
        content->windowModel().folderRename().cancelRenamingFolder();
        chooseFrom("folder-row-" + sidebarAccessibilitySlug("Reading"), "Delete Folder");
        EXPECT_TRUE(store().rootFolders(home).empty());
    }
    {
        SCOPED_TRACE("Developer Mode popover");
        ASSERT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), page));
        chooseFrom("sidebar-address-pill", "Developer Mode");
        EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), page));
        chooseFrom("sidebar-address-pill", "Developer Mode");
        EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), page));
    }
    {
        SCOPED_TRACE("Space menu");
        auto order = [&] {
            std::vector<std::string> names;
            for (const auto& space : store().spaces())
                names.push_back(space.name);
            return names;
        };
        const auto before = order();
        chooseFrom("space-button-errands", "Move Space Left");
        auto moved = before;
        std::rotate(moved.begin(), moved.end() - 1, moved.end());
        EXPECT_EQ(order(), moved);
        chooseFrom("space-button-errands", "Move Space Right");
        EXPECT_EQ(order(), before);
    }
}

namespace {

// The bar GTK draws for the application's menus, in the window.
GtkWidget* menuBarOf(GtkWidget* widget) {
    if (GTK_IS_POPOVER_MENU_BAR(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = menuBarOf(child))
            return found;
    return nullptr;
}

bool hasLabel(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)))
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (hasLabel(child, text))
            return true;
    return false;
}

} // namespace

// Reader on and off retitles View's item under a pointer resting on the bar,
// then Ctrl+F opens the find bar and the pointer leaves the bar. GTK's bar
// keeps the item the pointer entered last: the bar's items must stay alive.
TEST_F(SidebarPopoverWindowTest, TheMenuBarKeepsItsItemsWhenAMenuChangesUnderThePointer) {
    std::string paragraphs;
    for (int i = 0; i < 6; ++i)
        paragraphs += "<p>" + std::string(200, char('a' + i)) + "</p>";
    server.serve("/article",
                 "<title>Article</title><body><article><h1>Article</h1>" + paragraphs + "</article>");
    store().navigateActiveTab(*Url::parse(server.url("/article")));
    auto readerAction = [&] {
        return std::dynamic_pointer_cast<Gio::SimpleAction>(window->lookup_action("toggle-reader"));
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return readerAction() && readerAction()->get_enabled(); }, 15));

    GtkWidget* bar = menuBarOf(GTK_WIDGET(window->gobj()));
    ASSERT_TRUE(bar);
    auto items = [&] {
        std::vector<GtkWidget*> found;
        for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
             item = gtk_widget_get_next_sibling(item))
            found.push_back(item);
        return found;
    };
    const auto before = items();
    auto view =
        std::find_if(before.begin(), before.end(), [](GtkWidget* item) { return hasLabel(item, "View"); });
    ASSERT_NE(view, before.end());
    auto point = [&](Gtk::Widget& widget) {
        auto [x, y] = onScreen(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y));
    };
    point(*Glib::wrap(*view));

    xdotool("key ctrl+shift+r");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return content->windowModel().pageState().isReaderActiveForActiveTab(); }, 10));
    xdotool("key ctrl+shift+r");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !content->windowModel().pageState().isReaderActiveForActiveTab(); }, 10));
    runMainLoopFor(0.3);
    EXPECT_EQ(items(), before) << "the bar's items were made anew";

    xdotool("key ctrl+f");
    EXPECT_TRUE(runMainLoopUntil([&] { return content->windowModel().findBar().isFindBarPresented(); }, 5));
    auto* page = named("active-web-view-host");
    ASSERT_TRUE(page);
    point(*page);
    runMainLoopFor(0.3);
    EXPECT_TRUE(content->windowModel().findBar().isFindBarPresented());
}

// With a popover or menu open, the window's shortcuts still do their job
// once: the popover closes and the key acts in the window, as in other
// browsers. The popover has its own keyboard focus, so without passing them
// on the keys went nowhere.
TEST_F(SidebarPopoverWindowTest, AShortcutPressedInAnOpenPopoverClosesItAndActsOnce) {
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto page = *Url::parse(server.url("/page"));
    store().newTab(page);
    const Uuid tab = store().newTab(*Url::parse(server.url("/page?two"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab); }, 20));
    auto& palette = content->windowModel().palette();

    {
        SCOPED_TRACE("downloads popover, Ctrl+T");
        clickOn("space-strip-downloads");
        ASSERT_TRUE(runMainLoopUntil([&] { return shownPopovers().size() == 1; }, 5));
        xdotool("key ctrl+t");
        EXPECT_TRUE(runMainLoopUntil([&] { return palette.isCommandPalettePresented(); }, 5));
        EXPECT_TRUE(shownPopovers().empty());
        xdotool("key Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !palette.isCommandPalettePresented(); }, 5));
    }
    {
        SCOPED_TRACE("tab menu, Ctrl+W");
        const auto before = store().regularTabsForActiveSpace().size();
        runMainLoopFor(0.5);
        auto* row = named("tab-row-" + orvaneAccessibilitySlug("Page"));
        ASSERT_TRUE(row);
        rightClick(*row);
        ASSERT_TRUE(runMainLoopUntil([&] { return shownPopovers().size() == 1; }, 5));
        xdotool("key ctrl+w");
        runMainLoopFor(0.5);
        EXPECT_TRUE(shownPopovers().empty());
        EXPECT_EQ(store().regularTabsForActiveSpace().size(), before - 1);
    }
}

// A menu opened from the sidebar shown at the window's edge keeps it there
// while the pointer goes on over the page; once the menu is gone, the sidebar
// slides away as before.
TEST_F(SidebarPopoverWindowTest, ARevealedSidebarStaysWhileAMenuFromItIsOpen) {
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid tab = store().newTab(*Url::parse(server.url("/page"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab); }, 20));
    auto* sidebar = named("sidebar");
    ASSERT_TRUE(sidebar);
    auto sidebarX = [&] {
        graphene_point_t origin{0, 0}, out{0, 0};
        gtk_widget_compute_point(sidebar->gobj(), GTK_WIDGET(window->gobj()), &origin, &out);
        return out.x;
    };
    auto pointerTo = [&](int x, int y) {
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &sx, &sy);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(int(x + sx)) + " " +
                std::to_string(int(y + sy)));
    };
    content->toggleSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebarX() <= -234; }, 5));
    pointerTo(600, 400);
    pointerTo(2, 400);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->state().isSidebarHoverRevealed && sidebarX() == 0; }, 5));

    auto* row = named("tab-row-" + orvaneAccessibilitySlug("Page"));
    ASSERT_TRUE(row);
    rightClick(*row);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPopovers().size() == 1; }, 5));
    pointerTo(700, 400);
    pointerTo(720, 420);
    runMainLoopFor(0.5);
    EXPECT_TRUE(content->state().isSidebarHoverRevealed);
    EXPECT_EQ(sidebarX(), 0);
    EXPECT_EQ(shownPopovers().size(), 1u);

    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPopovers().empty(); }, 5));
    pointerTo(730, 400);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !content->state().isSidebarHoverRevealed && sidebarX() <= -234; }, 5));
}
