#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "support/LocalHttpServer.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"

#include "models/SidebarAccessibilitySlug.h"
#include "services/fixtures/LaunchFixtures.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "views/sidebar/SidebarView.h"
#include "views/sidebar/SpacePager.h"
#include "views/sidebar/TabDragGhost.h"
#include "views/sidebar/TabRowView.h"
#include "views/sidebar/WindowControlsView.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"
#include "web/BrowserStoreEngineAccess.h"

#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace orvane;
using namespace orvane::views;
using namespace orvane::testing;

namespace {

class SidebarViewTest : public EnvironmentTest {};

// Mapped widgets by name, in tree order.
std::vector<Gtk::Widget*> named(Gtk::Widget& root, const std::string& prefix) {
    std::vector<Gtk::Widget*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (widget.get_mapped() && widget.get_name().raw().rfind(prefix, 0) == 0)
            found.push_back(&widget);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return found;
}

// A mark on a widget: a widget made anew is one without it.
void mark(Gtk::Widget* widget) {
    g_object_set_data(G_OBJECT(widget->gobj()), "kept", widget);
}
bool kept(Gtk::Widget* widget) {
    return widget && g_object_get_data(G_OBJECT(widget->gobj()), "kept") == widget;
}

// Shows the sidebar alone in a sidebar-wide window; true once it has its height.
bool showIn(Gtk::Window& window, SidebarView& sidebar, int height) {
    window.set_default_size(234, height);
    window.set_child(sidebar);
    window.present();
    return runMainLoopUntil([&] { return sidebar.get_mapped() && sidebar.get_height() > 100; }, 5);
}

// A sidebar over a workspace of its own, with a window to show it in.
struct ShownSidebar {
    explicit ShownSidebar(const BrowserWindowState& state) : harness(state), sidebar(*harness.window, {}) {}
    StoreHarness harness;
    SidebarView sidebar;
    Gtk::Window window;
};

// A click's release through the widget's own click gesture for that button, as the pointer's would.
void releaseOn(Gtk::Widget& widget, guint button = GDK_BUTTON_PRIMARY) {
    auto* controllers = gtk_widget_observe_controllers(widget.gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller) &&
            gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == button)
            g_signal_emit_by_name(controller, "released", 1, 10.0, 10.0);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
}

// The widget's picture as its window's renderer draws it, or null.
Glib::RefPtr<Gdk::Texture> renderedPicture(Gtk::Widget& widget) {
    // A widget waiting for its next frame has no picture yet: the sidebar
    // lays out the pages it makes ahead in frames of their own.
    GskRenderNode* node = nullptr;
    runMainLoopUntil(
        [&] {
            auto paintable = Gtk::WidgetPaintable::create(widget);
            auto snapshot = Gtk::Snapshot::create();
            paintable->snapshot(snapshot, widget.get_width(), widget.get_height());
            node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
            return node != nullptr;
        },
        5);
    if (!node)
        return {};
    auto* renderer = gtk_native_get_renderer(GTK_NATIVE(widget.get_root()->gobj()));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(widget.get_width()), float(widget.get_height()));
    auto texture = Glib::wrap(gsk_renderer_render_texture(renderer, node, &bounds));
    gsk_render_node_unref(node);
    return texture;
}

void saveScreenshot(Gtk::Widget& widget, const std::string& path) {
    auto texture = renderedPicture(widget);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(gdk_texture_save_to_png(texture->gobj(), path.c_str()));
}

TEST_F(SidebarViewTest, ShowsTheFixtureWorkspaceAndSwitchesOnAClick) {
    auto state = LaunchFixtures::testingBotFixtureState(true);
    StoreHarness h(state);
    auto& store = *h.store;
    // A second Space, so the strip and the swipe have somewhere to go.
    store.createSpace(BrowserStore::SpaceDesign{.name = "Reading", .symbolName = "leaf"});
    store.switchSpace(state.activeSpaceID);
    store.newTab(*Url::parse("https://second.example/"));
    store.setURL(*Url::parse("https://second.example/"), "Second Page", store.activeTabID().value());

    bool toggled = false;
    SidebarView sidebar(*h.window, {.onToggleSidebar = [&] { toggled = true; }});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    runMainLoopFor(0.2);

    // Spaces in the strip, the folders, the pinned and the regular tabs.
    for (const auto& space : store.spaces())
        EXPECT_EQ(named(sidebar, "space-button-" + sidebarAccessibilitySlug(space.name)).size(), 1u)
            << space.name;
    for (const auto& folder : store.rootFolders(store.activeSpaceID()))
        EXPECT_EQ(named(sidebar, "folder-row-" + sidebarAccessibilitySlug(folder.name)).size(), 1u)
            << folder.name;
    auto pinned = store.pinnedTabs(store.activeSpaceID());
    auto regular = store.regularTabs(store.activeSpaceID());
    ASSERT_FALSE(pinned.empty());
    ASSERT_GE(regular.size(), 2u);
    for (const auto& tab : pinned)
        EXPECT_FALSE(named(sidebar, "tab-row-" + orvaneAccessibilitySlug(tab.title)).empty()) << tab.title;
    for (const auto& tab : regular)
        EXPECT_FALSE(named(sidebar, "tab-row-" + orvaneAccessibilitySlug(tab.title)).empty()) << tab.title;
    EXPECT_EQ(named(sidebar, "sidebar-new-tab-button").size(), 1u);
    EXPECT_EQ(named(sidebar, "sidebar-window-controls").size(), 1u);

    saveScreenshot(window, (env.root() / "sidebar-fixture.png").string());

    // A click on a row that is not the active tab switches the page.
    auto target = std::find_if(regular.begin(), regular.end(),
                               [&](const BrowserTab& tab) { return tab.id != store.activeTabID(); });
    ASSERT_NE(target, regular.end());
    releaseOn(*named(sidebar, "tab-row-" + orvaneAccessibilitySlug(target->title)).front());
    EXPECT_EQ(store.activeTabID(), target->id);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto rows = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(target->title));
            return !rows.empty() && rows.front()->has_css_class("active");
        },
        5));

    // The header's toggle reaches the window root; a Space pick switches.
    auto toggles = named(sidebar, "sidebar-toggle-button");
    ASSERT_EQ(toggles.size(), 1u);
    g_signal_emit_by_name(toggles.front()->gobj(), "clicked");
    EXPECT_TRUE(toggled);
    auto reading = named(sidebar, "space-button-reading");
    ASSERT_EQ(reading.size(), 1u);
    g_signal_emit_by_name(reading.front()->gobj(), "clicked");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeSpace()->name == "Reading"; }, 5));
    window.destroy();
}

TEST_F(SidebarViewTest, AMiddleClickOnARowClosesItsTab) {
    ShownSidebar shown(LaunchFixtures::testingBotFixtureState(true));
    auto& store = *shown.harness.store;
    auto& sidebar = shown.sidebar;
    store.newTab(*Url::parse("https://second.example/"));
    ASSERT_TRUE(showIn(shown.window, sidebar, 640));
    runMainLoopFor(0.2);

    auto pinned = store.pinnedTabs(store.activeSpaceID());
    ASSERT_FALSE(pinned.empty());
    struct Case {
        const char* what;
        BrowserTab tab;
    };
    for (const Case& c : {Case{"regular", *store.activeTab()}, Case{"pinned", pinned.front()}}) {
        auto rows = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(c.tab.title));
        ASSERT_FALSE(rows.empty()) << c.what;
        releaseOn(*rows.front(), GDK_BUTTON_MIDDLE);
        EXPECT_FALSE(store.tab(c.tab.id)) << c.what;
        runMainLoopFor(0.1);
        EXPECT_TRUE(named(sidebar, "tab-row-" + orvaneAccessibilitySlug(c.tab.title)).empty()) << c.what;
    }
    // Closed like the close button closes: it comes back with Shift+Ctrl+T.
    store.reopenLastClosedTab();
    EXPECT_EQ(store.activeTab()->url, pinned.front().url);
    EXPECT_TRUE(store.activeTab()->isPinned);
}

// The widget's own controllers of one kind, in the order it holds them.
template <typename Controller> std::vector<Controller*> controllersOf(Gtk::Widget& widget, GType type) {
    std::vector<Controller*> found;
    auto* controllers = gtk_widget_observe_controllers(widget.gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = g_list_model_get_item(controllers, i);
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type))
            found.push_back(static_cast<Controller*>(controller));
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

TEST_F(SidebarViewTest, RowsLoseTheirHoverLookWhenTheirMenuCloses) {
    ShownSidebar shown(LaunchFixtures::testingBotFixtureState(true));
    auto& store = *shown.harness.store;
    store.newTab(*Url::parse("https://second.example/"));
    const auto folders = store.rootFolders(store.activeSpaceID());
    ASSERT_FALSE(folders.empty());
    ASSERT_TRUE(showIn(shown.window, shown.sidebar, 640));
    runMainLoopFor(0.2);

    struct Case {
        std::string row;
    };
    for (const Case& c : {Case{"tab-row-" + orvaneAccessibilitySlug(store.activeTab()->title)},
                          Case{"folder-row-" + sidebarAccessibilitySlug(folders.front().name)}}) {
        auto rows = named(shown.sidebar, c.row);
        ASSERT_FALSE(rows.empty()) << c.row;
        auto& row = *rows.front();
        for (auto* motion : controllersOf<GtkEventController>(row, GTK_TYPE_EVENT_CONTROLLER_MOTION))
            g_signal_emit_by_name(motion, "enter", 10.0, 10.0);
        ASSERT_TRUE(row.has_css_class("hovered")) << c.row;
        for (auto* click : controllersOf<GtkGestureSingle>(row, GTK_TYPE_GESTURE_CLICK)) {
            if (gtk_gesture_single_get_button(click) == GDK_BUTTON_SECONDARY)
                g_signal_emit_by_name(click, "pressed", 1, 10.0, 10.0);
        }
        Gtk::Popover* menu = nullptr;
        for (auto* child = row.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* popover = dynamic_cast<Gtk::Popover*>(child); popover && popover->get_visible())
                menu = popover;
        }
        ASSERT_NE(menu, nullptr) << c.row;
        // Escape closes it with the pointer where it was; GTK tells the row nothing more.
        menu->popdown();
        EXPECT_TRUE(runMainLoopUntil([&] { return !row.has_css_class("hovered"); }, 5)) << c.row;
        for (auto* close : named(row, "tab-row-close-button"))
            EXPECT_FALSE(close->get_can_target()) << c.row;
    }
}

TEST(SidebarPieces, RowMediaLookWindowControlsAndGhost) {
    struct Media {
        TabMediaMarks state;
        std::optional<std::string> icon;
        std::optional<std::string> muteItem;
    };
    auto report = [](bool hasMedia, bool isPlaying, bool isMuted) {
        TabMediaState state;
        state.hasMedia = hasMedia;
        state.isPlaying = isPlaying;
        state.isMuted = isMuted;
        return TabMediaMarks::of(state);
    };
    const Media media[] = {
        {TabMediaMarks{}, std::nullopt, std::nullopt},
        {report(false, false, true), std::nullopt, std::nullopt},
        {report(true, false, false), std::nullopt, "Mute Tab"},
        {report(true, true, false), "speaker.wave.2.fill", "Mute Tab"},
        {report(true, true, true), "speaker.slash.fill", "Unmute Tab"},
    };
    BrowserTab tab(BrowserTab::Fields{.title = "T", .isPinned = true});
    for (const auto& m : media) {
        EXPECT_EQ(TabRowView::audioIndicatorIcon(m.state), m.icon);
        auto titles = TabRowView::menuTitles(tab, m.state);
        std::vector<std::string> expected;
        if (m.muteItem)
            expected.push_back(*m.muteItem);
        for (const char* title :
             {"Add to Favorites", "Unpin Tab", "Duplicate Tab", "Open in Split View", "Close Tab"})
            expected.push_back(title);
        EXPECT_EQ(titles, expected);
    }

    // The live buttons only at full reveal and without a swipe.
    const std::tuple<double, bool, bool> reveal[] = {
        {1, false, true},   {0.9999, false, true}, {0.99989, false, false}, {0.0001, false, false},
        {1.5, false, true}, {-1, false, false},    {1, true, false},
    };
    for (auto [progress, suppressed, live] : reveal) {
        WindowControlsView controls(true);
        controls.setSuppressed(suppressed);
        controls.setRevealProgress(progress);
        EXPECT_EQ(controls.areLiveControlsShown(), live) << progress << " " << suppressed;
        EXPECT_EQ(controls.liveControls()->get_can_target(), live);
    }

    EXPECT_EQ(TabDragGhost::displayTitle(
                  BrowserTab(BrowserTab::Fields{.url = Url::parse("https://host.example/a")})),
              "host.example");
    EXPECT_EQ(TabDragGhost::displayTitle(BrowserTab(BrowserTab::Fields{.url = Url::parse("about:blank")})),
              "New Tab");
    EXPECT_EQ(TabDragGhost::displayTitle(BrowserTab(BrowserTab::Fields{.title = "  "})), "  ");
    EXPECT_EQ(TabDragGhost::barWidth(0.82, 49), 24);
    EXPECT_EQ(TabDragGhost::barWidth(0.82, 120), 82);
    EXPECT_EQ(TabDragGhost::barWidth(0.56, 120), 56);
}

// The window's buttons follow the desktop's layout for their side, each
// acting on its own window; a window that starts maximized is offered a restore.
TEST(SidebarPieces, WindowButtonsFollowTheLayoutAndActOnTheirWindow) {
    auto settings = Gtk::Settings::get_default();
    const Glib::ustring previous = settings->property_gtk_decoration_layout();
    settings->property_gtk_decoration_layout() = "icon:minimize,maximize,close";
    struct Shown {
        std::string name, symbol;
    };
    auto buttonsOf = [](WindowControlsView& controls) {
        std::vector<Shown> shown;
        for (auto* child = controls.liveControls()->get_first_child(); child;
             child = child->get_next_sibling()) {
            auto* button = dynamic_cast<Gtk::Button*>(child);
            auto* image = button ? dynamic_cast<SymbolImage*>(button->get_child()) : nullptr;
            std::string name;
            for (const char* candidate : {"close", "minimize", "maximize"})
                if (button && button->has_css_class(candidate))
                    name = candidate;
            shown.push_back({name, image ? image->symbolName() : ""});
        }
        return shown;
    };
    for (bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        auto* window = new Gtk::Window();
        auto* start = Gtk::make_managed<WindowControlsView>(true, Gtk::PackType::START);
        auto* end = Gtk::make_managed<WindowControlsView>(true, Gtk::PackType::END);
        auto* row = Gtk::make_managed<Gtk::Box>();
        row->append(*start);
        row->append(*end);
        window->set_child(*row);
        if (maximized)
            window->maximize();
        window->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return end->get_mapped(); }, 5));
        runMainLoopFor(0.1);

        // The window's icon has no place here, and the start side is empty.
        EXPECT_FALSE(start->get_visible());
        auto shown = buttonsOf(*end);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].name, "minimize");
        EXPECT_EQ(shown[0].symbol, "minus");
        EXPECT_EQ(shown[1].name, "maximize");
        EXPECT_EQ(shown[1].symbol, window->is_maximized() ? "square.on.square" : "square");
        EXPECT_EQ(shown[2].name, "close");
        EXPECT_EQ(shown[2].symbol, "xmark");
        if (maximized)
            EXPECT_TRUE(window->is_maximized()) << "the window started maximized";

        // Close asks the window itself to close.
        bool asked = false;
        window->signal_close_request().connect(
            [&] {
                asked = true;
                return false;
            },
            false);
        auto* close = dynamic_cast<Gtk::Button*>(end->liveControls()->get_last_child());
        ASSERT_NE(close, nullptr);
        g_signal_emit_by_name(close->gobj(), "clicked");
        EXPECT_TRUE(runMainLoopUntil([&] { return asked && !window->gobj(); }, 5)) << "the window closed";
        delete window;
        runMainLoopFor(0.1);
    }

    // A new layout moves the buttons.
    settings->property_gtk_decoration_layout() = "close:";
    WindowControlsView start(true, Gtk::PackType::START);
    auto shown = buttonsOf(start);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "close");
    settings->property_gtk_decoration_layout() = previous;
}

// The spinner turns only while spinning and shown, drawn in its text colour.
TEST(SidebarPieces, TheSpinnerDrawsAndAsksForFramesOnlyWhileSpinning) {
    auto* window = new Gtk::Window();
    window->set_default_size(48, 48);
    auto* spinner = Gtk::make_managed<Spinner>();
    spinner->set_size_request(16, 16);
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->set_valign(Gtk::Align::CENTER);
    window->set_child(*spinner);
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return spinner->get_mapped(); }, 5));

    // The pixels of the spinner's arc in the window as a frame drew it.
    auto drawnPixels = [&] {
        auto shot = screenshot(*window);
        if (!shot)
            return -1;
        const int width = shot->get_width(), height = shot->get_height();
        std::vector<guint32> pixels(std::size_t(width) * std::size_t(height));
        shot->download(reinterpret_cast<guchar*>(pixels.data()), std::size_t(width) * 4);
        // The arc is in the text colour, which stands apart from the window's
        // background (its corner) in either scheme.
        const guint32 background = pixels.front();
        const auto red = [](guint32 argb) { return int((argb >> 16) & 0xff); };
        return int(std::count_if(pixels.begin(), pixels.end(),
                                 [&](guint32 argb) { return std::abs(red(argb) - red(background)) > 64; }));
    };
    auto framesIn = [&](double seconds) {
        int frames = 0;
        auto clock = window->get_frame_clock();
        auto counted = g_signal_connect_swapped(clock->gobj(), "paint",
                                                G_CALLBACK(+[](int* count) { ++*count; }), &frames);
        runMainLoopFor(seconds);
        g_signal_handler_disconnect(clock->gobj(), counted);
        return frames;
    };

    EXPECT_EQ(drawnPixels(), 0) << "nothing shows while stopped";
    runMainLoopFor(0.2);
    EXPECT_LE(framesIn(0.3), 1);
    spinner->start();
    EXPECT_GT(drawnPixels(), 10);
    EXPECT_GE(framesIn(0.3), 3) << "it turns";
    spinner->set_visible(false);
    runMainLoopFor(0.1);
    EXPECT_LE(framesIn(0.3), 1) << "a hidden spinner asks for no frames";
    spinner->set_visible(true);
    spinner->stop();
    runMainLoopFor(0.1);
    EXPECT_LE(framesIn(0.3), 1);
    window->destroy();
    delete window;
}

// A tab row draws its favicon, title and close mark itself: laid out as a box
// of them would be, mirrored in a right-to-left interface, the close button
// at the far end and the title drawn between it and the favicon.
TEST(SidebarPieces, ATabRowPlacesItsPartsForTheInterfacesDirection) {
    for (const auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL}) {
        const bool rtl = direction == Gtk::TextDirection::RTL;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        auto* window = new Gtk::Window();
        window->set_default_size(240, 40);
        BrowserTab tab(BrowserTab::Fields{.title = "Wide Title Wide Title Wide Title Wide Title"});
        auto* row =
            Gtk::make_managed<TabRowView>(tab, true, false, TabMediaMarks{}, false, TabRowView::Actions{});
        row->set_direction(direction);
        window->set_child(*row);
        window->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return row->get_mapped() && row->get_width() > 100; }, 5));
        runMainLoopFor(0.1);

        auto& close = row->closeButton();
        double closeX = 0, closeY = 0;
        ASSERT_TRUE(close.translate_coordinates(*row, 0, 0, closeX, closeY));
        const int width = row->get_width();
        if (rtl)
            EXPECT_LT(closeX + close.get_width(), width / 4);
        else
            EXPECT_GT(closeX, width * 3 / 4);
        EXPECT_EQ(row->shownTitle(), tab.title);
        // The ellipsized title fits between the favicon and the close button.
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        row->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        EXPECT_GT(natural, width) << "the whole title asks for more than the row has";
        EXPECT_LT(minimum, 100);

        // The title's ink in the row's middle.
        auto shot = screenshot(*window);
        ASSERT_TRUE(shot);
        const int shotWidth = shot->get_width(), shotHeight = shot->get_height();
        std::vector<guint32> pixels(std::size_t(shotWidth) * std::size_t(shotHeight));
        shot->download(reinterpret_cast<guchar*>(pixels.data()), std::size_t(shotWidth) * 4);
        double rowX = 0, rowY = 0;
        ASSERT_TRUE(row->translate_coordinates(*window, 0, 0, rowX, rowY));
        auto inkBetween = [&](int from, int to) {
            int ink = 0;
            const guint32 background =
                pixels[std::size_t(rowY + row->get_height() / 2) * shotWidth + int(rowX) + 2];
            for (int y = int(rowY); y < int(rowY) + row->get_height() && y < shotHeight; ++y)
                for (int x = int(rowX) + from; x < int(rowX) + to && x < shotWidth; ++x)
                    if (std::abs(int(pixels[std::size_t(y) * shotWidth + x] & 0xff) -
                                 int(background & 0xff)) > 64)
                        ++ink;
            return ink;
        };
        EXPECT_GT(inkBetween(width * 2 / 5, width * 3 / 5), 20);
        window->destroy();
        delete window;
    }
}

} // namespace

// The pager holds its pages: one out of every slot stays, unmapped, until
// placed again; a removed page and, when the pager goes, the rest are
// finalised, not left behind.
TEST(SidebarPieces, SpacePagerKeepsHiddenPagesAndFreesRemovedOnesAndItsOwn) {
    GObject* first = nullptr;
    GObject* second = nullptr;
    GObject* neighbour = nullptr;
    auto page = [](GObject*& watch) {
        auto box = std::make_unique<Gtk::Box>();
        box->set_size_request(50, 50);
        watch = G_OBJECT(box->gobj());
        g_object_add_weak_pointer(watch, reinterpret_cast<gpointer*>(&watch));
        return box;
    };
    {
        Gtk::Window window;
        auto* pager = Gtk::make_managed<SpacePager>();
        window.set_child(*pager);
        auto& firstPage = pager->add(page(first));
        auto& neighbourPage = pager->add(page(neighbour));
        pager->place(0, &firstPage);
        pager->place(1, &neighbourPage);
        window.present();
        ASSERT_TRUE(runMainLoopUntil([&] { return firstPage.get_mapped(); }, 5));
        EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(first)), GTK_WIDGET(pager->gobj()));
        EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(first)));
        EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(neighbour)));

        auto& secondPage = pager->add(page(second));
        pager->place(0, &secondPage);
        ASSERT_TRUE(runMainLoopUntil([&] { return secondPage.get_mapped(); }, 5));
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(firstPage.get_mapped());
        EXPECT_EQ(pager->pageAt(0), &secondPage);

        // Back again: the same page, no other made.
        pager->place(0, &firstPage);
        ASSERT_TRUE(runMainLoopUntil([&] { return firstPage.get_mapped(); }, 5));
        EXPECT_FALSE(secondPage.get_mapped());
        pager->remove(neighbourPage);
        EXPECT_EQ(neighbour, nullptr);
        EXPECT_EQ(pager->pageAt(1), nullptr);
        EXPECT_EQ(pager->pageCount(), 2u);
        window.destroy();
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

namespace {

Gtk::Widget* firstNamed(Gtk::Widget& root, const std::string& name) {
    auto found = named(root, name);
    return found.empty() ? nullptr : found.front();
}

// The text of the address pill's address button.
std::string addressShown(Gtk::Widget& sidebar) {
    std::string text;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
            text += label->get_text();
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    if (auto* address = findNamed(sidebar, "sidebar-address-button"))
        walk(*address);
    return text;
}

TEST_F(SidebarViewTest, ASpaceMadeInTheComposerIsSwitchedToFromTheStrip) {
    auto state = LaunchFixtures::testingBotFixtureState(true);
    StoreHarness h(state);
    auto& store = *h.store;
    BrowserWindowModel& owners = *h.window;
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 700));

    // "+", then "Create Space": the composer takes the sidebar's place.
    auto* add = firstNamed(sidebar, "space-strip-add");
    ASSERT_NE(add, nullptr);
    g_signal_emit_by_name(add->gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return firstNamed(*add, "space-action-create") != nullptr; }, 5));
    g_signal_emit_by_name(firstNamed(*add, "space-action-create")->gobj(), "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return firstNamed(sidebar, "space-name-field") != nullptr; }, 5));
    auto* field = dynamic_cast<Gtk::Entry*>(firstNamed(sidebar, "space-name-field"));
    ASSERT_NE(field, nullptr);
    auto* primary = firstNamed(sidebar, "space-primary-button");
    EXPECT_FALSE(primary->get_sensitive());
    field->set_text(std::string(30, 'w'));
    EXPECT_EQ(std::string(field->get_text()), std::string(24, 'w'));
    field->set_text("Writing");
    EXPECT_TRUE(primary->get_sensitive());
    g_signal_emit_by_name(primary->gobj(), "clicked");
    EXPECT_EQ(store.spaces().back().name, "Writing");
    EXPECT_EQ(store.activeSpaceID(), store.spaces().back().id);
    EXPECT_FALSE(owners.spaceSetup().isSpaceSetupPresented());
    owners.palette().dismissCommandPalette();

    // Back to the first Space and forward again through the strip's buttons.
    const Uuid first = store.spaces().front().id;
    // The strip shows the new Space as active once the sidebar has caught up.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* writing = firstNamed(sidebar, "space-button-writing");
            return writing && writing->has_css_class("active");
        },
        5));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return firstNamed(sidebar,
                              "space-button-" + sidebarAccessibilitySlug(store.spaces().front().name));
        },
        5));
    // Picks right after a switch land: the switch's redraw no longer undoes them.
    g_signal_emit_by_name(
        firstNamed(sidebar, "space-button-" + sidebarAccessibilitySlug(store.spaces().front().name))->gobj(),
        "clicked");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeSpaceID() == first; }, 5));
    g_signal_emit_by_name(firstNamed(sidebar, "space-button-writing")->gobj(), "clicked");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeSpace()->name == "Writing"; }, 5));
    window.destroy();
}

// A page's reports redraw only what they change: progress nothing, a title or
// the loading look the tab's own row, a moved or closed tab the whole list.
TEST_F(SidebarViewTest, PageReportsRedrawOnlyTheRowsTheyChange) {
    auto state = LaunchFixtures::testingBotFixtureState(true);
    StoreHarness h(state);
    auto& store = *h.store;
    // The pages report as the engine does, through the window's one adapter.
    BrowserStoreEngineAccess engine(store);
    engine.setPageState(&h.window->pageState());
    store.newTab(*Url::parse("https://second.example/"));
    store.setURL(*Url::parse("https://second.example/"), "Second Page", store.activeTabID().value());
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    runMainLoopFor(0.2);

    auto regular = store.regularTabs(store.activeSpaceID());
    ASSERT_GE(regular.size(), 2u);
    const BrowserTab loading = regular[0], other = regular[1];
    auto rowOf = [&](const std::string& title) -> Gtk::Widget* {
        auto rows = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(title));
        return rows.empty() ? nullptr : rows.front();
    };
    ASSERT_NE(rowOf(loading.title), nullptr);
    mark(rowOf(loading.title));
    mark(rowOf(other.title));
    auto spinnerIn = [](Gtk::Widget* row) {
        std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Widget* {
            if (dynamic_cast<Spinner*>(&widget))
                return &widget;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                if (auto* found = find(*child))
                    return found;
            return nullptr;
        };
        return find(*row);
    };

    struct Report {
        const char* what;
        std::string title;
        bool isLoading;
        double progress;
    };
    const std::vector<Report> reports{
        {"starts loading", loading.title, true, 0.1},
        {"makes progress", loading.title, true, 0.6},
        {"retitles", "Renamed Page", true, 0.8},
        {"finishes", "Renamed Page", false, 1.0},
    };
    for (const auto& report : reports) {
        engine.updateTabFromWebView(loading.id, report.title, loading.url, report.isLoading, report.progress,
                                    false, false);
        runMainLoopFor(0.1);
        auto* row = rowOf(report.title);
        ASSERT_NE(row, nullptr) << report.what;
        EXPECT_TRUE(kept(row)) << report.what;
        EXPECT_TRUE(kept(rowOf(other.title))) << report.what;
        auto* spinner = spinnerIn(row);
        EXPECT_EQ(spinner != nullptr, report.isLoading) << report.what;
        // Within one load the row keeps its spinner: a new one each report
        // would lay the row out and draw it again many times a second.
        if (spinner && report.progress > 0.1)
            EXPECT_TRUE(kept(spinner)) << report.what;
        if (spinner)
            mark(spinner);
    }

    // An address shows only in the pill of the tab shown: a background page's
    // new address leaves every row, the shown tab's reaches the pill.
    auto pillText = [&] { return addressShown(sidebar); };
    ASSERT_EQ(store.activeTabID(), loading.id);
    const std::string shownAddress = pillText();
    engine.updateTabFromWebView(other.id, other.title, *Url::parse("https://moved.example/"), false, 1.0,
                                false, false);
    runMainLoopFor(0.1);
    EXPECT_TRUE(kept(rowOf(other.title)));
    EXPECT_TRUE(kept(rowOf("Renamed Page")));
    EXPECT_EQ(pillText(), shownAddress);
    engine.updateTabFromWebView(loading.id, "Renamed Page", *Url::parse("https://third.example/"), false, 1.0,
                                false, false);
    runMainLoopFor(0.1);
    EXPECT_EQ(pillText(), "third.example");

    // A playing page reports its time every second: its row and sound button
    // stay, and only a change of what they show (muted, ended) redraws them.
    {
        auto* row = rowOf("Renamed Page");
        ASSERT_NE(row, nullptr);
        mark(row);
        struct Media {
            const char* what;
            TabMediaState state;
            const char* symbol; // shown on the sound button, or none
            bool keepsButton;
        };
        const TabMediaState playing{.hasMedia = true, .isPlaying = true, .currentTime = 1, .duration = 60};
        auto at = [](TabMediaState state, double time) {
            state.currentTime = time;
            return state;
        };
        auto muted = playing;
        muted.isMuted = true;
        const std::vector<Media> steps{
            {"starts playing", playing, "speaker.wave.2.fill", false},
            {"plays on", at(playing, 2), "speaker.wave.2.fill", true},
            {"plays on again", at(playing, 3), "speaker.wave.2.fill", true},
            {"muted", at(muted, 4), "speaker.slash.fill", true},
            {"no media", TabMediaState{}, nullptr, false},
        };
        for (const auto& step : steps) {
            // As the engine reports it: the marks to the page state, the whole report to the mini player.
            h.window->pageState().reportMedia(loading.id, step.state);
            h.window->miniPlayer().reportMedia(loading.id, step.state);
            runMainLoopFor(0.1);
            EXPECT_TRUE(kept(rowOf("Renamed Page"))) << step.what;
            EXPECT_TRUE(kept(rowOf(other.title))) << step.what;
            auto* sound = firstNamed(*rowOf("Renamed Page"), "tab-row-sound-button");
            ASSERT_EQ(sound != nullptr, step.symbol != nullptr) << step.what;
            if (!sound)
                continue;
            EXPECT_EQ(kept(sound), step.keepsButton) << step.what;
            mark(sound);
            auto* symbol = dynamic_cast<SymbolImage*>(sound->get_first_child());
            ASSERT_NE(symbol, nullptr) << step.what;
            EXPECT_EQ(symbol->symbolName(), step.symbol) << step.what;
        }
    }

    // A favorite's page reports leave its tile as it is: a rebuild would take
    // a menu open on the tile with it.
    if (store.favoriteTabs().empty())
        store.toggleFavorite(other.id);
    runMainLoopFor(0.1);
    const BrowserTab favorite = store.favoriteTabs().front();
    auto tileOf = [&] {
        auto tiles =
            named(sidebar, "favorite-tile-" + sidebarAccessibilitySlug(favorite.favoriteDisplayTitle()));
        return tiles.empty() ? nullptr : tiles.front();
    };
    ASSERT_NE(tileOf(), nullptr);
    mark(tileOf());
    for (const double progress : {0.2, 0.7}) {
        engine.updateTabFromWebView(favorite.id, favorite.title, favorite.url, true, progress, false, false);
        runMainLoopFor(0.1);
        EXPECT_TRUE(kept(tileOf())) << progress;
    }

    // A tab closed takes its row; the others stay.
    store.closeTab(other.id);
    runMainLoopFor(0.1);
    EXPECT_EQ(rowOf(other.title), nullptr);
    ASSERT_NE(rowOf("Renamed Page"), nullptr);
    EXPECT_TRUE(kept(rowOf("Renamed Page")));
    window.destroy();
}

// The sidebar finds a changed tab where it built it from: through switches
// the tabs keep their places, and a close and an open between two builds
// move the tabs after them, the list's length the same. A tab moved to
// another Space then still leaves the page of the one it was in.
TEST_F(SidebarViewTest, ChangesAfterSwitchesFindTheirTabsWhereTheyAre) {
    WorkspaceBuilder w;
    w.space("One");
    w.space("Two");
    w.space("Three");
    w.tab("One", "Alpha");
    w.tab("Two", "Gamma");
    w.tab("Two", "Zeta", {.sortOrder = 1});
    w.activate("One", "Alpha");
    StoreHarness h(w.state);
    auto& store = *h.store;
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    runMainLoopFor(0.2);
    auto rowOf = [&](const std::string& title) {
        return firstNamed(sidebar, "tab-row-" + orvaneAccessibilitySlug(title));
    };
    const Uuid one = w.spaceID("One"), two = w.spaceID("Two"), three = w.spaceID("Three");
    const Uuid alpha = w.tabID("Alpha");
    auto switchTo = [&](const Uuid& space) {
        store.switchSpace(space);
        runMainLoopFor(0.1);
    };
    auto rename = [&](const Uuid& id, const std::string& title) {
        store.updateTabFromWebView(id, title, store.tab(id)->url);
        runMainLoopFor(0.1);
    };
    rename(alpha, "Alpha Renamed");
    switchTo(two);
    switchTo(one);
    rename(alpha, "Alpha Again");
    EXPECT_NE(rowOf("Alpha Again"), nullptr);

    // Zeta goes and a tab comes in Two in the same turn; Alpha then moves
    // to Three, out of One's kept page.
    switchTo(two);
    store.closeTab(w.tabID("Zeta"));
    store.newTab(*Url::parse("https://epsilon.example/"));
    runMainLoopFor(0.1);
    store.moveTab(alpha, three);
    runMainLoopFor(0.1);
    switchTo(one);
    EXPECT_EQ(rowOf("Alpha Again"), nullptr) << "the moved tab's row stayed in the page it left";
    switchTo(three);
    EXPECT_NE(rowOf("Alpha Again"), nullptr);
    window.destroy();
}

// A rename redraws its own row or button and nothing else; a swipe's steps
// leave the three pages as they are; a Space switch rebuilds them.
TEST_F(SidebarViewTest, RenamesSwipeStepsAndSwitchesRedrawInPlace) {
    auto state = LaunchFixtures::testingBotFixtureState(true);
    StoreHarness h(state);
    auto& store = *h.store;
    auto& renaming = h.window->folderRename();
    const Uuid home = store.activeSpaceID();
    const Uuid folder = store.createFolder("Reading", std::nullopt).id;
    renaming.cancelRenamingFolder();
    store.createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"});
    store.switchSpace(home);
    // Where a swipe to the next page leads.
    const auto& spaces = store.spaces();
    const auto homeAt =
        std::find_if(spaces.begin(), spaces.end(), [&](const auto& s) { return s.id == home; });
    ASSERT_NE(homeAt, spaces.end());
    const BrowserSpace next = spaces[std::size_t(homeAt - spaces.begin() + 1) % spaces.size()];
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 700));
    runMainLoopFor(0.2);

    auto folderRow = [&](const std::string& name) {
        return firstNamed(sidebar, "folder-row-" + sidebarAccessibilitySlug(name));
    };
    auto shownLabel = [](Gtk::Widget* root, const std::string& text) {
        return root && holdsLabel(*root, text);
    };
    const auto regular = store.regularTabs(home);
    ASSERT_FALSE(regular.empty());
    auto* row = firstNamed(sidebar, "tab-row-" + sidebarAccessibilitySlug(regular.front().title));
    auto* header = folderRow("Reading");
    auto* spaceButton =
        firstNamed(sidebar, "space-button-" + sidebarAccessibilitySlug(store.activeSpace()->name));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(spaceButton, nullptr);
    auto* otherButton = firstNamed(sidebar, "space-button-errands");
    ASSERT_NE(otherButton, nullptr);
    mark(row);
    mark(header);
    mark(spaceButton);
    mark(otherButton);

    {
        SCOPED_TRACE("folder renamed through its field");
        renaming.beginRenamingFolder(folder);
        ASSERT_TRUE(runMainLoopUntil([&] { return firstNamed(*header, "folder-name-field") != nullptr; }, 5));
        renaming.finishRenamingFolder(folder, "Later");
        runMainLoopFor(0.1);
        EXPECT_EQ(folderRow("Later"), header);
        EXPECT_TRUE(kept(header));
        EXPECT_TRUE(shownLabel(header, "Later"));
        EXPECT_EQ(firstNamed(*header, "folder-name-field"), nullptr);
        EXPECT_TRUE(kept(row));
    }
    {
        SCOPED_TRACE("Space renamed");
        auto active = *store.activeSpace();
        ASSERT_TRUE(store.updateSpace(home, BrowserStore::SpaceDesign{
                                                .name = "Studio",
                                                .symbolName = active.symbolName,
                                                .themeColorHex = active.themeColorHex,
                                                .themeAuxiliaryColorHexes = active.themeAuxiliaryColorHexes,
                                                .themeAppearance = active.themeAppearance,
                                                .themeOpacity = active.themeOpacity,
                                                .themeTexture = active.themeTexture,
                                            }));
        runMainLoopFor(0.1);
        auto* renamed = firstNamed(sidebar, "space-button-studio");
        ASSERT_NE(renamed, nullptr);
        EXPECT_TRUE(renamed->has_css_class("active"));
        EXPECT_FALSE(kept(renamed));
        EXPECT_TRUE(kept(firstNamed(sidebar, "space-button-errands")));
        EXPECT_TRUE(shownLabel(&sidebar, "Studio"));
        EXPECT_TRUE(kept(row));
        EXPECT_TRUE(kept(header));
    }
    {
        SCOPED_TRACE("swipe steps");
        sidebar.swipeTracker().onGestureBegan(1);
        runMainLoopFor(0.1);
        // The neighbours are made once, when the gesture begins.
        row = firstNamed(sidebar, "tab-row-" + sidebarAccessibilitySlug(regular.front().title));
        ASSERT_NE(row, nullptr);
        mark(row);
        for (const double amount : {-0.2, -0.45, -0.7, -0.9}) {
            sidebar.swipeTracker().onSwipeProgress(amount);
            runMainLoopFor(0.05);
            EXPECT_TRUE(kept(row)) << amount;
        }
        // Past halfway the strip marks where the swipe leads.
        auto* destination = firstNamed(sidebar, "space-button-" + sidebarAccessibilitySlug(next.name));
        ASSERT_NE(destination, nullptr);
        EXPECT_TRUE(destination->has_css_class("active"));
    }
    {
        SCOPED_TRACE("Space switched");
        sidebar.swipeTracker().onCompletion(1);
        ASSERT_TRUE(runMainLoopUntil([&] { return store.activeSpaceID() == next.id; }, 5));
        runMainLoopFor(0.1);
        EXPECT_EQ(folderRow("Later"), nullptr);
        auto* homeButton = firstNamed(sidebar, "space-button-studio");
        auto* nextButton = firstNamed(sidebar, "space-button-" + sidebarAccessibilitySlug(next.name));
        ASSERT_NE(homeButton, nullptr);
        ASSERT_NE(nextButton, nullptr);
        mark(homeButton);
        mark(nextButton);
        store.switchSpace(home);
        ASSERT_TRUE(runMainLoopUntil([&] { return folderRow("Later") != nullptr; }, 5));
        // The Space's page waited hidden: the same rows come back.
        EXPECT_TRUE(kept(folderRow("Later")));
        EXPECT_TRUE(kept(firstNamed(sidebar, "tab-row-" + sidebarAccessibilitySlug(regular.front().title))));
        // The strip's buttons stay; the mark moves.
        EXPECT_TRUE(kept(firstNamed(sidebar, "space-button-studio")));
        EXPECT_TRUE(kept(firstNamed(sidebar, "space-button-" + sidebarAccessibilitySlug(next.name))));
        EXPECT_TRUE(homeButton->has_css_class("active"));
        EXPECT_FALSE(nextButton->has_css_class("active"));
    }
    window.destroy();
}

// The header offers Stop only while the active tab loads; the active tab's
// load starting and ending are row-only reports, which must still swap it.
TEST_F(SidebarViewTest, TheHeaderOffersStopOnlyWhileTheActiveTabLoads) {
    StoreHarness h(LaunchFixtures::testingBotFixtureState(true));
    auto& store = *h.store;
    BrowserStoreEngineAccess engine(store);
    engine.setPageState(&h.window->pageState());
    store.newTab(*Url::parse("https://second.example/"));
    const BrowserTab active = *store.activeTab();
    engine.updateTabFromWebView(active.id, active.title, active.url, false, 1.0, false, false);
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    auto shown = [&](const std::string& name) { return named(sidebar, name).size(); };
    ASSERT_EQ(shown("sidebar-reload-button"), 1u);
    // One button turns from one to the other in place.
    auto* button = named(sidebar, "sidebar-reload-button").front();
    mark(button);

    struct Report {
        const char* what;
        bool isLoading;
        double progress;
    };
    for (const Report& report : {Report{"starts loading", true, 0.1}, Report{"makes progress", true, 0.5},
                                 Report{"finishes", false, 1.0}, Report{"loads again", true, 0.2}}) {
        engine.updateTabFromWebView(active.id, active.title, active.url, report.isLoading, report.progress,
                                    false, false);
        runMainLoopFor(0.1);
        EXPECT_EQ(shown("sidebar-stop-button"), report.isLoading ? 1u : 0u) << report.what;
        EXPECT_EQ(shown("sidebar-reload-button"), report.isLoading ? 0u : 1u) << report.what;
        auto now = named(sidebar, report.isLoading ? "sidebar-stop-button" : "sidebar-reload-button");
        ASSERT_EQ(now.size(), 1u) << report.what;
        EXPECT_EQ(now.front(), button) << report.what;
        EXPECT_TRUE(kept(now.front())) << report.what;
        auto* symbol = dynamic_cast<SymbolImage*>(now.front()->get_first_child());
        ASSERT_NE(symbol, nullptr) << report.what;
        EXPECT_EQ(symbol->symbolName(), report.isLoading ? "xmark" : "arrow.clockwise") << report.what;
    }
    // Stop answers from its new place.
    auto stops = named(sidebar, "sidebar-stop-button");
    ASSERT_EQ(stops.size(), 1u);
    g_signal_emit_by_name(stops.front()->gobj(), "clicked");
    runMainLoopFor(0.1);
    EXPECT_FALSE(h.window->pageState().isLoading(active.id));
    EXPECT_EQ(shown("sidebar-reload-button"), 1u);
    // And Reload from the same button.
    h.engine->clearCalls();
    g_signal_emit_by_name(button->gobj(), "clicked");
    runMainLoopFor(0.1);
    EXPECT_EQ(h.engine->callsNamed("reload").size(), 1u);
    window.destroy();
}

// The site information button's lock follows the page's connection as the
// engine reads it once the load ends: an https page's address comes with the
// load's start, before its certificate, and the pill kept the open lock it
// drew then for as long as the page stayed.
TEST_F(SidebarViewTest, TheSiteInfoLockFollowsTheConnectionOnceTheLoadEnds) {
    StoreHarness h(LaunchFixtures::testingBotFixtureState(true));
    auto& store = *h.store;
    BrowserStoreEngineAccess engine(store);
    engine.setPageState(&h.window->pageState());
    const Url url = *Url::parse("https://secure.example/");
    store.newTab(url);
    const Uuid id = store.activeTabID().value();
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    auto symbol = [&]() -> std::string {
        auto* button = firstNamed(sidebar, "sidebar-site-info-button");
        auto* image = button ? dynamic_cast<SymbolImage*>(button->get_first_child()) : nullptr;
        return image ? image->symbolName() : "";
    };

    engine.updateTabFromWebView(id, "Secure", url, true, 0.1, false, false);
    runMainLoopFor(0.1);
    EXPECT_EQ(symbol(), "lock.slash");
    h.engine->securitySummaries[id] = {.connection = SiteSecuritySummary::Connection::secure};
    engine.updateTabFromWebView(id, "Secure", url, false, 1.0, false, false);
    runMainLoopFor(0.1);
    EXPECT_EQ(symbol(), "lock");
    window.destroy();
}

// The header, the address pill and the banners stay on their page and follow
// the shown tab, its address and the root's offers in place: a rebuild would
// take a menu or the pointer's hover over them away.
TEST_F(SidebarViewTest, TheChromeFollowsTheShownTabAndTheOffersInPlace) {
    StoreHarness h(LaunchFixtures::testingBotFixtureState(true));
    auto& store = *h.store;
    store.newTab(*Url::parse("https://second.example/"));
    const Uuid second = store.activeTabID().value();
    const Uuid first = store.regularTabs(store.activeSpaceID()).back().id;
    ASSERT_NE(first, second);
    SidebarView sidebar(*h.window, {});
    Gtk::Window window;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    runMainLoopFor(0.1);

    auto pillText = [&] { return addressShown(sidebar); };
    auto* header = firstNamed(sidebar, "sidebar-header");
    auto* pill = firstNamed(sidebar, "sidebar-address-pill");
    auto* back = firstNamed(sidebar, "sidebar-back-button");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(pill, nullptr);
    ASSERT_NE(back, nullptr);
    for (auto* widget : {header, pill, back})
        mark(widget);
    auto chromeKept = [&] {
        return kept(firstNamed(sidebar, "sidebar-header")) &&
               kept(firstNamed(sidebar, "sidebar-address-pill")) &&
               kept(firstNamed(sidebar, "sidebar-back-button"));
    };
    ASSERT_EQ(pillText(), "second.example");

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string shows;
    };
    const std::vector<Step> steps{
        {"the shown tab's address",
         [&] { store.updateTabFromWebView(second, "Second", *Url::parse("https://moved.example/a")); },
         "moved.example"},
        {"another tab shown", [&] { store.switchTab(first); }, ""},
        {"the first tab shown again", [&] { store.switchTab(second); }, "moved.example"},
    };
    for (const auto& step : steps) {
        step.act();
        runMainLoopFor(0.1);
        EXPECT_TRUE(chromeKept()) << step.what;
        if (!step.shows.empty()) {
            EXPECT_EQ(pillText(), step.shows) << step.what;
        }
    }
    EXPECT_NE(firstNamed(sidebar, "sidebar-site-info-button"), nullptr);

    // The root's offers: the banner comes, stays while other inputs change, and goes.
    EXPECT_EQ(firstNamed(sidebar, "sidebar-whats-new-banner"), nullptr);
    sidebar.setInputs({.isWhatsNewVisible = true});
    runMainLoopFor(0.1);
    auto* banner = firstNamed(sidebar, "sidebar-whats-new-banner");
    ASSERT_NE(banner, nullptr);
    mark(banner);
    sidebar.setInputs({.availableUpdate = AppUpdate{"2.0"}, .isWhatsNewVisible = true});
    runMainLoopFor(0.1);
    EXPECT_TRUE(kept(firstNamed(sidebar, "sidebar-whats-new-banner")));
    EXPECT_NE(firstNamed(sidebar, "sidebar-update-banner"), nullptr);
    sidebar.setSidebarPinned(false);
    runMainLoopFor(0.1);
    EXPECT_TRUE(kept(firstNamed(sidebar, "sidebar-whats-new-banner")));
    EXPECT_TRUE(chromeKept());
    sidebar.setInputs({});
    runMainLoopFor(0.1);
    EXPECT_EQ(firstNamed(sidebar, "sidebar-whats-new-banner"), nullptr);
    EXPECT_EQ(firstNamed(sidebar, "sidebar-update-banner"), nullptr);
    EXPECT_TRUE(chromeKept());
    window.destroy();
}

} // namespace

namespace {

bool hasClass(Gtk::Widget* widget, const char* name) {
    return widget && widget->has_css_class(name);
}

// The favorites stay the same widgets while only the selection moves (so it
// can ease), a changed list fades in, and the hint's dismissal reaches every
// window's sidebar at once.
TEST_F(SidebarViewTest, FavoriteTilesFollowTheSelectionInPlaceAndTheHintsDismissalIsShared) {
    auto state = LaunchFixtures::testingBotFixtureState(true);
    StoreHarness first(state), second(state);
    auto& store = *first.store;
    BrowserWindowModel& owners = *first.window;
    store.newTab(*Url::parse("https://second.example/"));
    store.setURL(*Url::parse("https://second.example/"), "Second Page", store.activeTabID().value());
    for (auto* s : {first.store, second.store})
        for (const auto& favorite : s->favoriteTabs())
            s->toggleFavorite(favorite.id);
    SidebarView sidebar(*first.window, {}), other(*second.window, {});
    Gtk::Window window, otherWindow;
    ASSERT_TRUE(showIn(window, sidebar, 640));
    ASSERT_TRUE(showIn(otherWindow, other, 640));
    runMainLoopFor(0.2);
    ASSERT_NE(firstNamed(sidebar, "favorites-drop-zone"), nullptr);
    ASSERT_NE(firstNamed(other, "favorites-drop-zone"), nullptr);

    auto regular = store.regularTabs(store.activeSpaceID());
    ASSERT_GE(regular.size(), 2u);
    const BrowserTab favorite = regular[0], elsewhere = regular[1];
    store.switchTab(favorite.id, AccessTime::update);
    store.toggleFavorite(favorite.id);
    runMainLoopFor(0.2);
    const std::string tileName = "favorite-tile-" + sidebarAccessibilitySlug(favorite.favoriteDisplayTitle());
    Gtk::Widget* tile = firstNamed(sidebar, tileName);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(firstNamed(sidebar, "favorites-drop-zone"), nullptr);
    auto* grid = tile->get_parent()->get_parent();
    EXPECT_TRUE(hasClass(grid, "favorites-arriving"));
    g_object_set_data(G_OBJECT(tile->gobj()), "kept", tile);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool selected;
    };
    const std::vector<Step> steps{
        {"selected", [] {}, true},
        {"another tab", [&] { store.switchTab(elsewhere.id, AccessTime::update); }, false},
        {"back", [&] { store.switchTab(favorite.id, AccessTime::update); }, true},
        {"new-tab palette", [&] { owners.palette().openNewTabCommandPalette(); }, false},
        {"palette closed", [&] { owners.palette().dismissCommandPalette(); }, true},
    };
    for (const auto& step : steps) {
        step.act();
        runMainLoopFor(0.1);
        Gtk::Widget* now = firstNamed(sidebar, tileName);
        ASSERT_EQ(now, tile) << step.what;
        EXPECT_EQ(g_object_get_data(G_OBJECT(now->gobj()), "kept"), tile) << step.what;
        EXPECT_EQ(hasClass(now, "active"), step.selected) << step.what;
    }

    // Dismissed in the other window: its hint goes at once, and this window's
    // does not come back when its last favorite goes.
    auto* dismiss = firstNamed(other, "favorites-drop-zone-dismiss");
    ASSERT_NE(dismiss, nullptr);
    g_signal_emit_by_name(dismiss->gobj(), "clicked");
    runMainLoopFor(0.2);
    EXPECT_EQ(firstNamed(other, "favorites-drop-zone"), nullptr);
    store.toggleFavorite(favorite.id);
    runMainLoopFor(0.2);
    EXPECT_EQ(firstNamed(sidebar, tileName), nullptr);
    EXPECT_EQ(firstNamed(sidebar, "favorites-drop-zone"), nullptr);
    window.destroy();
    otherWindow.destroy();
}

// A window opened past the onboarding and the tour, straight to the workspace.
void skipOnboarding() {
    orvane::testing::markFirstRunDone();
}

// Names of one length: a row is found by its name's start.
std::string numberedTitle(int i) {
    std::string digits = std::to_string(i);
    return "Tab " + std::string(4 - digits.size(), '0') + digits;
}

// The row of numberedTitle(i) in the sidebar, once made.
Gtk::Widget* numberedRow(Gtk::Widget& sidebar, int i) {
    auto found = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(numberedTitle(i)));
    return found.empty() ? nullptr : found.front();
}

// The workspace the next window reads at its start.
void storeForNextWindow(const BrowserWindowState& state) {
    PersistenceService service = PersistenceService::makeSharedService();
    ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(state));
}

// The favorites stand over the top of the pages: a long list scrolled down
// goes out of sight at their edge and is never drawn under their tiles.
TEST_F(SidebarViewTest, AScrolledListStaysBelowTheFavorites) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Long");
    for (int i = 0; i < 6; ++i)
        w.tab("Long", "Tile " + std::to_string(i),
              {.sortOrder = double(i), .favorite = true, .url = "about:blank"});
    for (int i = 0; i < 80; ++i)
        w.tab("Long", numberedTitle(i), {.sortOrder = double(i), .url = "about:blank"});
    w.activate("Long", numberedTitle(0));
    {
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    auto* favorites = findNamed(sidebar, "sidebar-favorites");
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(findNamed(sidebar, "sidebar-page-scroller"));
    ASSERT_TRUE(favorites && scroller);
    auto bottomOf = [&](Gtk::Widget& widget) {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(widget.gobj(), sidebar.gobj(), &bounds)
                   ? bounds.origin.y + bounds.size.height
                   : -1.0;
    };
    auto topOf = [&](Gtk::Widget& widget) {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(widget.gobj(), sidebar.gobj(), &bounds) ? bounds.origin.y : -1.0;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return favorites->get_height() > 40; }, 10));
    auto adjustment = scroller->get_vadjustment();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 100; }, 10));
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    runMainLoopFor(0.3);
    EXPECT_GE(topOf(*scroller), bottomOf(*favorites))
        << "the list's visible area starts under the favorites' tiles";
}

// A tab chosen out of sight of the list (Ctrl+PageDown, Ctrl+Tab, the
// palette) scrolls its row into view: the list stood still, so the user could
// not see which tab was shown.
TEST_F(SidebarViewTest, TheActiveTabsRowIsScrolledIntoView) {
    skipOnboarding();
    // Pages that keep their tab's title once shown.
    LocalHttpServer server;
    WorkspaceBuilder w;
    w.space("Long");
    for (int i = 0; i < 80; ++i) {
        const std::string path = "/tab/" + std::to_string(i);
        server.serve(path, "<title>" + numberedTitle(i) + "</title>");
        w.tab("Long", numberedTitle(i), {.sortOrder = double(i), .url = server.url(path)});
    }
    w.activate("Long", numberedTitle(0));
    ASSERT_NO_FATAL_FAILURE(storeForNextWindow(w.state));
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& store = shown.content().store();
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(findNamed(sidebar, "sidebar-page-scroller"));
    ASSERT_TRUE(scroller);
    auto adjustment = scroller->get_vadjustment();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 100; }, 10));
    auto idOf = [&](int i) {
        for (const auto& tab : store.tabs())
            if (tab.title == numberedTitle(i))
                return tab.id;
        return Uuid();
    };
    auto inView = [&](int i) {
        for (auto* row : named(sidebar, "tab-row-" + orvaneAccessibilitySlug(numberedTitle(i)))) {
            graphene_rect_t bounds;
            if (row->get_mapped() &&
                gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(scroller->gobj()), &bounds) &&
                bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= scroller->get_height())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return inView(0); }, 5));
    for (int i : {79, 40, 0}) {
        SCOPED_TRACE(numberedTitle(i));
        store.switchTab(idOf(i));
        EXPECT_TRUE(runMainLoopUntil([&] { return inView(i); }, 5))
            << "scrolled to " << adjustment->get_value();
    }
    // A row in view leaves the list where the user scrolled it.
    adjustment->set_value(0);
    runMainLoopFor(0.3);
    const int visible = [&] {
        int last = 0;
        for (int i = 0; i < 80 && inView(i); ++i)
            last = i;
        return last;
    }();
    ASSERT_GT(visible, 2);
    store.switchTab(idOf(visible - 1));
    runMainLoopFor(0.3);
    EXPECT_EQ(adjustment->get_value(), 0);
}

// The columns of a widget's picture that hold ink: pixels that stand apart
// from the colour at its starting edge's middle in any channel.
std::vector<bool> inkColumns(Gtk::Widget& widget) {
    std::vector<bool> columns;
    auto texture = renderedPicture(widget);
    if (!texture)
        return columns;
    const int width = texture->get_width(), height = texture->get_height();
    std::vector<guint32> pixels(std::size_t(width) * std::size_t(height));
    texture->download(reinterpret_cast<guchar*>(pixels.data()), std::size_t(width) * 4);
    const bool rtl = widget.get_direction() == Gtk::TextDirection::RTL;
    const guint32 background = pixels[std::size_t(height / 2) * width + (rtl ? width - 3 : 2)];
    auto apart = [&](guint32 pixel) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xff) - int((background >> shift) & 0xff)) > 48)
                return true;
        return false;
    };
    columns.assign(std::size_t(width), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (apart(pixels[std::size_t(y) * width + x]))
                columns[std::size_t(x)] = true;
    return columns;
}

// A short title starts beside its row's favicon whatever its script, as a
// label's would: a Hebrew title in a left-to-right window, an English one in
// a right-to-left window.
TEST_F(SidebarViewTest, AShortTitleStartsBesideItsFaviconInEitherScriptAndDirection) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Scripts");
    const std::vector<std::string> titles{"Hello", "\u05E9\u05DC\u05D5\u05DD",
                                          "\u0645\u0631\u062D\u0628\u0627"};
    for (std::size_t i = 0; i < titles.size(); ++i)
        w.tab("Scripts", titles[i], {.sortOrder = double(i), .url = "about:blank"});
    w.tab("Scripts", "Shown", {.sortOrder = 9, .url = "about:blank"});
    w.activate("Scripts", "Shown");
    {
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }
    struct LeftToRightAgain {
        ~LeftToRightAgain() { Gtk::Widget::set_default_direction(Gtk::TextDirection::LTR); }
    } leftToRightAgain;
    for (const auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL}) {
        const bool rtl = direction == Gtk::TextDirection::RTL;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Gtk::Widget::set_default_direction(direction);
        ContentWindow shown(1000, 700);
        ASSERT_TRUE(shown.waitUntilShown());
        auto& sidebar = *findNamed(shown.content(), "sidebar-view");
        for (const auto& title : titles) {
            SCOPED_TRACE(title);
            std::vector<Gtk::Widget*> found;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    return !(found = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(title))).empty();
                },
                5));
            auto* row = dynamic_cast<TabRowView*>(found.front());
            ASSERT_TRUE(row);
            EXPECT_EQ(row->shownTitle(), title);
            runMainLoopFor(0.1);
            auto ink = inkColumns(*row);
            ASSERT_GT(ink.size(), 100u);
            if (rtl)
                std::reverse(ink.begin(), ink.end());
            // From the start edge: the favicon, a gap, then the title.
            const auto favicon = std::find(ink.begin(), ink.end(), true);
            ASSERT_NE(favicon, ink.end());
            const auto afterFavicon = favicon + 17;
            const auto text = std::find(afterFavicon, ink.end(), true);
            ASSERT_NE(text, ink.end()) << "the title draws";
            EXPECT_LT(text - afterFavicon, 16)
                << "the title starts " << (text - afterFavicon) << " pixels past the favicon";
        }
        shown.destroy();
        runMainLoopFor(0.1);
    }
}

// The rows' titles take the desktop's text size (its large text), as the
// rest of the window's text does: twice the resolution, taller rows.
TEST_F(SidebarViewTest, TabRowsGrowWithTheDesktopsTextSize) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Sizes");
    w.tab("Sizes", "Sized", {.sortOrder = 0, .url = "about:blank"});
    w.tab("Sizes", "Shown", {.sortOrder = 1, .url = "about:blank"});
    w.activate("Sizes", "Shown");
    {
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }
    ScopedTextResolution resolution(1);
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    std::vector<Gtk::Widget*> found;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !(found = named(sidebar, "tab-row-" + orvaneAccessibilitySlug("Sized"))).empty(); }, 5));
    auto* row = found.front();
    ASSERT_TRUE(runMainLoopUntil([&] { return row->get_height() > 0; }, 5));
    runMainLoopFor(0.1);
    const int height = row->get_height();

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil([&] { return row->get_height() >= height + 10; }, 5))
        << "the row stayed " << row->get_height() << " pixels high, from " << height;
}

// A long list in the window as the program builds it: the rows of the first
// screens are made at once, the others as the list is scrolled near them,
// and a rebuild (a switch to a row far down) keeps the place the list was
// scrolled to.
TEST_F(SidebarViewTest, ALongListMakesItsRowsAsTheyComeNearAndKeepsItsPlace) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Long");
    const int count = 400;
    const auto title = numberedTitle;
    for (int i = 0; i < count; ++i)
        w.tab("Long", title(i), {.sortOrder = double(i), .url = "about:blank"});
    // The shown tab loads its blank page and is named "New Tab": the rows measured stay as they are.
    w.activate("Long", title(1));
    {
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    auto row = [&](int i) -> Gtk::Widget* {
        auto found = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(title(i)));
        return found.empty() ? nullptr : found.front();
    };
    // Once the shown tab has loaded and been renamed, which redraws the list.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto active = shown.content().store().activeTab();
            return active && !shown.content().windowModel().pageState().isLoading(active->id) &&
                   active->title != title(1);
        },
        10));
    ASSERT_TRUE(runMainLoopUntil([&] { return row(0) && row(0)->get_height() > 0; }, 10));
    runMainLoopFor(0.3);
    EXPECT_FALSE(row(count - 1)) << "every row was made at once";

    auto scroller = [&] {
        return dynamic_cast<Gtk::ScrolledWindow*>(findNamed(sidebar, "sidebar-page-scroller"));
    };
    ASSERT_TRUE(scroller());
    auto bottom = [&] {
        auto adjustment = scroller()->get_vadjustment();
        return adjustment->get_upper() - adjustment->get_page_size();
    };
    // The blanks hold the place of every row: the list is as long as all of
    // them, once a loaded machine has laid it out.
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return row(0) && scroller() && bottom() > double(row(0)->get_height() * (count - 1)); }, 5))
        << bottom();
    scroller()->get_vadjustment()->set_value(bottom());
    ASSERT_TRUE(runMainLoopUntil([&] { return row(count - 1) != nullptr; }, 5));

    releaseOn(*row(count - 1));
    auto active = shown.content().store().activeTab();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title, title(count - 1));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return row(count - 1) && row(count - 1)->has_css_class("active"); }, 5));
    ASSERT_TRUE(scroller());
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return std::abs(scroller()->get_vadjustment()->get_value() - bottom()) < 1; }, 5))
        << scroller()->get_vadjustment()->get_value() << " of " << bottom();
    // Only the rows near the place were made again, not all above it.
    EXPECT_FALSE(row(count / 2));
}

// A Space shown for the first time makes the rows in view and half a screen
// below at once, in the window as the program builds it: the rows further
// down wait for the list to come near them, out of the switch.
TEST_F(SidebarViewTest, ASpaceShownForTheFirstTimeMakesTheRowsInViewAndLittleMore) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Here");
    w.space("Long");
    w.tab("Here", "Staying", {.url = "about:blank"});
    const int count = 120;
    const auto title = numberedTitle;
    for (int i = 0; i < count; ++i)
        w.tab("Long", title(i), {.sortOrder = double(i), .url = "about:blank"});
    w.activate("Here", "Staying");
    ASSERT_NO_FATAL_FAILURE(storeForNextWindow(w.state));
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    auto row = [&](int i) { return numberedRow(sidebar, i); };
    auto& store = shown.content().store();
    store.switchSpace(w.spaceID("Long"));
    // The shown tab loads its blank page and is renamed: any other row measures.
    const int measured = store.activeTabID() == w.tabID(title(0)) ? 1 : 0;
    ASSERT_TRUE(runMainLoopUntil([&] { return row(measured) && row(measured)->get_height() > 0; }, 10));
    runMainLoopFor(0.3);
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(findNamed(sidebar, "sidebar-page-scroller"));
    ASSERT_TRUE(scroller);
    const int inView = int(scroller->get_vadjustment()->get_page_size()) / row(measured)->get_height();
    ASSERT_GT(inView, 5);
    int made = 0;
    for (int i = 0; i < count; ++i)
        made += row(i) ? 1 : 0;
    for (int i = 0; i < inView; ++i)
        EXPECT_TRUE(row(i) || store.activeTabID() == w.tabID(title(i))) << "row " << i << " of " << inView;
    EXPECT_LT(made, 2 * inView) << "rows made, with " << inView << " in view";
}

// Each Space keeps its page while another is shown, in the window as the
// program builds it: a switch back shows its rows where its list was
// scrolled to, with what its tabs reported meanwhile and with the tabs that
// came, went or moved while away, its other rows kept.
TEST_F(SidebarViewTest, ASpaceSwitchedBackToShowsItsPageAsLeftWithItsTabsNews) {
    skipOnboarding();
    WorkspaceBuilder w;
    w.space("Long");
    w.space("Short");
    const int count = 120;
    const auto title = numberedTitle;
    for (int i = 0; i < count; ++i)
        w.tab("Long", title(i), {.sortOrder = double(i), .url = "about:blank"});
    w.tab("Short", "Errand", {.url = "about:blank"});
    w.tab("Short", "Visitor", {.sortOrder = 1, .url = "about:blank"});
    w.activate("Long", title(1));
    {
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    auto& store = shown.content().store();
    auto& sidebar = *findNamed(shown.content(), "sidebar-view");
    auto row = [&](const std::string& name) {
        return firstNamed(sidebar, "tab-row-" + orvaneAccessibilitySlug(name));
    };
    // The shown page's: the others wait unmapped.
    auto scroller = [&] {
        return dynamic_cast<Gtk::ScrolledWindow*>(firstNamed(sidebar, "sidebar-page-scroller"));
    };
    auto offset = [&] { return scroller() ? scroller()->get_vadjustment()->get_value() : -1; };
    auto bottom = [&] {
        auto adjustment = scroller()->get_vadjustment();
        return adjustment->get_upper() - adjustment->get_page_size();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return row(title(0)) && scroller() && bottom() > 1000; }, 10));
    scroller()->get_vadjustment()->set_value(bottom());
    ASSERT_TRUE(runMainLoopUntil([&] { return row(title(count - 1)) != nullptr; }, 5));
    runMainLoopFor(0.2);
    const double left = offset();
    ASSERT_GT(left, 1000);
    auto* farRow = row(title(count - 1));
    mark(farRow);

    const Uuid longID = w.spaceID("Long"), shortID = w.spaceID("Short");
    // Short's page is told by Visitor's row: Errand is the tab a switch shows,
    // and its blank page's title report may rename its row at any moment.
    store.switchSpace(shortID);
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Visitor") != nullptr; }, 5));
    EXPECT_EQ(row(title(count - 1)), nullptr);
    EXPECT_LT(offset(), 1);
    // A report of the far tab while its Space is away. Not an address
    // opened there: that would make it the tab a switch back shows, and its
    // load would rename its row again at any moment.
    store.updateTabFromWebView(w.tabID(title(count - 1)), "Renamed Far Down",
                               *Url::parse("https://renamed.example/"));
    runMainLoopFor(0.1);

    store.switchSpace(longID);
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Renamed Far Down") != nullptr; }, 5));
    EXPECT_EQ(row("Renamed Far Down"), farRow);
    EXPECT_TRUE(kept(farRow));
    EXPECT_EQ(row("Visitor"), nullptr);
    EXPECT_NEAR(offset(), left, 1);

    // While away its list changes shape: a tab moves in, one closes, one
    // moves within the list. The page follows in place: the rows kept stay
    // the same widgets, in the list's new order, at the same place.
    auto* nearRow = row(title(count - 3));
    ASSERT_NE(nearRow, nullptr);
    mark(nearRow);
    store.switchSpace(shortID);
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Visitor") != nullptr; }, 5));
    store.moveTab(w.tabID("Visitor"), longID);
    store.closeTab(w.tabID(title(count - 2)));
    const auto regular = store.regularTabs(longID);
    ASSERT_GE(regular.size(), 3u);
    // The far tab goes to just above the one two before it.
    store.moveTabToPlacement(w.tabID(title(count - 1)), SidebarTabDropPlacement::regular(),
                             regular[regular.size() - 3].id, BucketEnd::end);
    runMainLoopFor(0.1);
    store.switchSpace(longID);
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Visitor") != nullptr; }, 5));
    EXPECT_TRUE(kept(row("Renamed Far Down")));
    EXPECT_EQ(row(title(count - 3)), nearRow);
    EXPECT_TRUE(kept(nearRow));
    EXPECT_EQ(row(title(count - 2)), nullptr);
    EXPECT_FALSE(kept(row("Visitor")));
    // The rows stand in the store's order.
    auto orderShown = [&] {
        std::vector<std::string> titles;
        for (auto* widget : named(sidebar, "tab-row-"))
            if (auto* tabRow = dynamic_cast<TabRowView*>(widget))
                titles.push_back(tabRow->tab().title);
        return titles;
    };
    std::vector<std::string> expected;
    for (const auto& tab : store.regularTabs(longID))
        expected.push_back(tab.title);
    const auto shownTitles = orderShown();
    ASSERT_GE(shownTitles.size(), 4u);
    ASSERT_GE(expected.size(), shownTitles.size());
    EXPECT_EQ(std::vector<std::string>(shownTitles.end() - 4, shownTitles.end()),
              std::vector<std::string>(expected.end() - 4, expected.end()));
    EXPECT_TRUE(runMainLoopUntil([&] { return std::abs(offset() - left) < 1; }, 5))
        << offset() << " for " << left;
    shown.destroy();
}

// The pages of the Spaces beside the shown one in the strip are made while
// the window rests, unshown, a few rows a turn, so that a switch there finds
// its page ready; a page made so follows its tabs' news as a kept one does,
// and a Space further away gets its page once it is a neighbour.
TEST_F(SidebarViewTest, TheNeighboursPagesAreMadeAtRestAndFollowTheirTabsNews) {
    WorkspaceBuilder w;
    for (const char* name : {"One", "Two", "Three", "Four"})
        w.space(name);
    for (const auto& [space, title] :
         {std::pair{"One", "Here"}, {"Two", "Next Door"}, {"Three", "Far Away"}, {"Four", "Before"}})
        w.tab(space, title);
    // More than a turn makes, within the first screens.
    const int moreNextDoor = 30;
    for (int i = 0; i < moreNextDoor; ++i)
        w.tab("Two", "Next Door " + std::to_string(i), {.sortOrder = double(10 + i)});
    w.activate("One", "Here");
    ShownSidebar shown(w.state);
    ASSERT_TRUE(showIn(shown.window, shown.sidebar, 700));
    auto& store = *shown.harness.store;
    auto& sidebar = shown.sidebar;
    auto* pager = dynamic_cast<SpacePager*>(findNamed(sidebar, "sidebar-space-swipe-area"));
    ASSERT_NE(pager, nullptr);
    // Made or not, shown or not.
    auto made = [&](const std::string& title) {
        return findNamed(sidebar, "tab-row-" + orvaneAccessibilitySlug(title));
    };
    auto shownRow = [&](const std::string& title) {
        return firstNamed(sidebar, "tab-row-" + orvaneAccessibilitySlug(title));
    };
    const std::string lastNextDoor = "Next Door " + std::to_string(moreNextDoor - 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return made("Next Door") != nullptr; }, 5));
    EXPECT_EQ(made(lastNextDoor), nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return made(lastNextDoor) && made("Before"); }, 5));
    runMainLoopFor(0.1);
    EXPECT_EQ(made("Far Away"), nullptr);
    EXPECT_EQ(shownRow("Next Door"), nullptr);
    EXPECT_EQ(shownRow("Before"), nullptr);
    EXPECT_NE(shownRow("Here"), nullptr);
    EXPECT_EQ(pager->pageCount(), 3u);
    auto* nextRow = made("Next Door");
    mark(nextRow);

    store.updateTabFromWebView(w.tabID("Next Door"), "Renamed Next Door",
                               *Url::parse("https://renamed.example/"));
    BrowserTab::Fields fields;
    fields.title = "Arrived";
    fields.url = Url::parse("https://arrived.example/");
    fields.spaceID = w.spaceID("Two");
    fields.sortOrder = 5;
    store.insertTabs({}, {BrowserTab(fields)});
    runMainLoopFor(0.1);

    store.switchSpace(w.spaceID("Two"));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownRow("Arrived") != nullptr; }, 5));
    EXPECT_EQ(shownRow("Renamed Next Door"), nextRow);
    EXPECT_TRUE(kept(nextRow));
    EXPECT_NE(shownRow(lastNextDoor), nullptr);
    EXPECT_EQ(shownRow("Here"), nullptr);
    // Three is beside Two.
    EXPECT_TRUE(runMainLoopUntil([&] { return made("Far Away") != nullptr; }, 5));
    EXPECT_EQ(shownRow("Far Away"), nullptr);
    EXPECT_EQ(pager->pageCount(), 4u);
}

// Many tabs arriving at once in a hidden Space (an import) join its kept
// page as blanks past its first screens, made as the list comes near them.
TEST_F(SidebarViewTest, ManyTabsArrivingInAHiddenSpaceStandAsBlanksUntilTheListComesNear) {
    WorkspaceBuilder w;
    w.space("Away");
    w.space("Here");
    for (int i = 0; i < 3; ++i)
        w.tab("Away", "Kept " + std::to_string(i), {.sortOrder = double(i)});
    w.tab("Here", "Staying");
    w.activate("Away", "Kept 0");
    ShownSidebar shown(w.state);
    ASSERT_TRUE(showIn(shown.window, shown.sidebar, 700));
    auto& store = *shown.harness.store;
    auto& sidebar = shown.sidebar;
    auto row = [&](const std::string& title) -> Gtk::Widget* {
        auto rows = named(sidebar, "tab-row-" + orvaneAccessibilitySlug(title));
        return rows.empty() ? nullptr : rows.front();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Kept 1") && row("Kept 1")->get_height() > 0; }, 5));
    auto* keptRow = row("Kept 1");
    mark(keptRow);
    store.switchSpace(w.spaceID("Here"));
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Staying") != nullptr; }, 5));

    const int count = 400;
    std::vector<BrowserTab> imported;
    for (int i = 0; i < count; ++i) {
        BrowserTab::Fields fields;
        fields.title = "Imported " + std::to_string(i);
        fields.url = Url::parse("https://imported" + std::to_string(i) + ".example/");
        fields.spaceID = w.spaceID("Away");
        fields.sortOrder = 10 + i;
        imported.emplace_back(fields);
    }
    store.insertTabs({}, std::move(imported));
    runMainLoopFor(0.1);
    store.switchSpace(w.spaceID("Away"));
    ASSERT_TRUE(runMainLoopUntil([&] { return row("Imported 0") != nullptr; }, 5));
    EXPECT_EQ(row("Kept 1"), keptRow);
    EXPECT_TRUE(kept(keptRow));
    runMainLoopFor(0.2);
    // The shown tab, the newest, is the last one: the list scrolls down to it,
    // and the rows halfway are far from both ends.
    EXPECT_EQ(row("Imported " + std::to_string(count / 2)), nullptr) << "every row was made at once";

    // The blanks hold the rows' places: the list reaches as far as all of them.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(firstNamed(sidebar, "sidebar-page-scroller"));
    ASSERT_TRUE(scroller);
    auto adjustment = scroller->get_vadjustment();
    auto bottom = [&] { return adjustment->get_upper() - adjustment->get_page_size(); };
    EXPECT_TRUE(runMainLoopUntil([&] { return bottom() > double(keptRow->get_height() * (count - 1)); }, 5))
        << bottom();
    adjustment->set_value(bottom());
    EXPECT_TRUE(runMainLoopUntil([&] { return row("Imported " + std::to_string(count - 1)) != nullptr; }, 5));
    EXPECT_EQ(row("Kept 1"), keptRow);
}

// More Spaces than the strip is wide: the shown Space's button scrolls into
// sight, however the Space was reached.
TEST_F(SidebarViewTest, TheStripKeepsTheShownSpacesButtonInSight) {
    WorkspaceBuilder w;
    for (const char* name : {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"}) {
        w.space(name);
        w.tab(name, std::string(name) + " page");
    }
    w.activate("One");
    ShownSidebar shown(w.state);
    ASSERT_TRUE(showIn(shown.window, shown.sidebar, 700));
    auto& store = *shown.harness.store;
    auto* area = firstNamed(shown.sidebar, "space-switcher-strip");
    ASSERT_NE(area, nullptr);
    auto inSight = [&](const std::string& name) {
        auto* button = firstNamed(shown.sidebar, "space-button-" + sidebarAccessibilitySlug(name));
        graphene_rect_t bounds;
        if (!button || !button->has_css_class("active") ||
            !gtk_widget_compute_bounds(button->gobj(), area->gobj(), &bounds))
            return false;
        return bounds.origin.x >= -0.5 && bounds.origin.x + bounds.size.width <= area->get_width() + 0.5;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return inSight("One"); }, 5));
    ASSERT_FALSE(inSight("Nine")) << "the strip is narrower than its buttons";

    struct Step {
        const char* how;
        std::function<void()> go;
        const char* shows;
    };
    const Step steps[] = {
        {"the last Space by its digit", [&] { store.switchToSpace(9); }, "Nine"},
        {"the next Space wraps to the first", [&] { store.switchSpace(1); }, "One"},
        {"the previous Space wraps to the last", [&] { store.switchSpace(-1); }, "Nine"},
        {"a Space picked elsewhere", [&] { store.switchSpace(w.spaceID("Four")); }, "Four"},
        {"a new Space, last in the strip", [&] { store.createSpace({.name = "Ten", .symbolName = "leaf"}); },
         "Ten"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        step.go();
        EXPECT_TRUE(runMainLoopUntil([&] { return inSight(step.shows); }, 5));
    }
}

} // namespace
