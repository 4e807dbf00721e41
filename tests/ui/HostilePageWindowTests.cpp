// Hostile pages against the program as a launch builds it (application,
// window, store, coordinator, the workspace file): windows a page opens,
// addresses a tab comes back with, and script dialogs.
#include "app/OrvaneApplication.h"
#include "models/TabLoadFailure.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/KivoSidebarModel.h"
#include "stores/PageStateModel.h"
#include "stores/TabSwitcherModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/sidebar/TabRowView.h"
#include "views/switcher/TabSwitcherOverlay.h"
#include "views/ui/Tooltip.h"
#include "views/window/ContentView.h"
#include "web/ScriptDialogPanel.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

Url url(const std::string& text) {
    return *Url::parse(text);
}

// A page that asks for a password, as a data: URL a pop-up could plant.
const std::string signInPage =
    "data:text/html;base64,PHRpdGxlPlNpZ24gaW48L3RpdGxlPjxmb3JtPjxpbnB1dCB0eXBlPXBhc3N3b3JkPjwvZm9ybT4=";

class HostilePageTest : public EnvironmentTest {
protected:
    void SetUp() override {
        orvane::testing::markFirstRunDone();
        server.serve("/page", "<title>page</title><p>page</p>");
        server.serve("/popup", "<title>popup</title><p>popup</p>");
    }
    void TearDown() override {
        if (!app)
            return;
        for (auto* window : app->browserWindows())
            window->close();
        runMainLoopFor(0.05);
        app->shutdownWithoutRun();
    }

    // A workspace of one Space holding these tabs, the first one active.
    void saveWorkspace(const std::vector<BrowserTab::Fields>& tabs) {
        BrowserWindowState state;
        BrowserSpace::Fields space;
        space.name = "Home";
        state.spaces.emplace_back(space);
        for (auto fields : tabs) {
            fields.spaceID = state.spaces.front().id;
            state.tabs.emplace_back(fields);
        }
        state.activeSpaceID = state.spaces.front().id;
        state.activeTabID = state.tabs.front().id;
        ASSERT_TRUE(SqliteWorkspaceRepository(PersistenceService::makeSharedService()).saveWorkspace(state));
    }

    // Starts the program as a launch does and waits for its window.
    void launch() {
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        ASSERT_TRUE(app->register_application());
        app->activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
        window = app->browserWindows().front();
        content = dynamic_cast<views::ContentView*>(window->get_child());
        ASSERT_TRUE(content);
        ASSERT_TRUE(runMainLoopUntil([&] { return content->get_mapped() && content->get_width() > 0; }, 10));
    }

    BrowserStore& store() { return content->store(); }
    WebViewCoordinator& coordinator() { return content->coordinator(); }

    const BrowserTab* tab(const Uuid& id) {
        const auto& tabs = store().tabs();
        auto found = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == id; });
        return found == tabs.end() ? nullptr : &*found;
    }
    std::string shownAddress(const Uuid& id) {
        WebKitWebView* view = coordinator().existingWebView(id);
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        return uri ? uri : "";
    }
    bool heldBack(const Uuid& id) {
        auto failure = content->windowModel().pageState().loadFailure(id);
        return failure && failure->kind == TabLoadFailure::Kind::heldBack;
    }
    // The active tab of a page on the test's server, done loading.
    Uuid openPage(const std::string& path) {
        const Uuid id = store().newTab(url(server.url(path))).id;
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                WebKitWebView* view = coordinator().existingWebView(id);
                return view && !webkit_web_view_is_loading(view) && shownAddress(id) == server.url(path) &&
                       coordinator().hostedActiveTabID() == id;
            },
            20));
        return id;
    }

    // The dialog shown over the window's page, if any.
    Gtk::Widget* shownPanel() { return findNamed(*content, "javascript-panel"); }
    // OK on the page's dialog; the next one offers to stop its dialogs, which
    // is ticked before its OK.
    void answerAndStopDialogs() {
        dynamic_cast<Gtk::Button*>(findNamed(*shownPanel(), "javascript-panel-ok"))->activate();
        Gtk::CheckButton* stop = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* panel = shownPanel();
                return panel &&
                       (stop = dynamic_cast<Gtk::CheckButton*>(findNamed(*panel, "javascript-panel-stop")));
            },
            15));
        stop->set_active(true);
        dynamic_cast<Gtk::Button*>(findNamed(*shownPanel(), "javascript-panel-ok"))->activate();
    }

    // How many points of the widget's drawing, drawn alone, lie above and
    // below its own box, looked for up to 200 points out.
    static std::pair<int, int> drawnBeyondBox(Gtk::Widget& widget) {
        constexpr int reach = 200;
        Gtk::Widget* parent = widget.get_parent();
        graphene_rect_t box;
        if (!parent || !gtk_widget_compute_bounds(widget.gobj(), parent->gobj(), &box))
            return {-1, -1};
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gtk_widget_snapshot_child(parent->gobj(), widget.gobj(), snapshot);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
        if (!node || !renderer)
            return {-1, -1};
        const int width = static_cast<int>(box.size.width), height = static_cast<int>(box.size.height);
        graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(box.origin.x, box.origin.y - reach, float(width), float(height + 2 * reach));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        const int rows = gdk_texture_get_height(texture), columns = gdk_texture_get_width(texture);
        std::vector<guchar> pixels(static_cast<std::size_t>(rows * columns * 4));
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(columns * 4));
        g_object_unref(texture);
        auto drawnRow = [&](int y) {
            for (int x = 0; x < columns; ++x)
                if (pixels[static_cast<std::size_t>((y * columns + x) * 4 + 3)] > 0)
                    return true;
            return false;
        };
        int above = 0, below = 0;
        for (int y = 0; y < reach && y < rows; ++y)
            if (drawnRow(y)) {
                above = reach - y;
                break;
            }
        for (int y = rows - 1; y >= reach + height && y >= 0; --y)
            if (drawnRow(y)) {
                below = y - reach - height + 1;
                break;
            }
        return {above, below};
    }

    LocalHttpServer server;
    Glib::RefPtr<OrvaneApplication> app;
    BrowserWindow* window = nullptr;
    views::ContentView* content = nullptr;
};

} // namespace

// A page cannot plant a tab that the next start would load as the browser's
// own navigation: what no page could have opened waits for the user.
TEST_F(HostilePageTest, RestoredTabsLoadOnlyWhatAPageCouldHaveOpened) {
    const auto mine = env.tmp() / "mine.html";
    const auto other = env.tmp() / "other.txt";
    std::ofstream(mine) << "<title>mine</title><p>mine</p>";
    std::ofstream(other) << "private\n";
    struct Case {
        const char* name;
        std::string address;
        bool userOpenedFile;
        bool loads;
    } cases[] = {
        {"planted data: page", signInPage, false, false},
        {"web page", server.url("/page"), false, true},
        {"blank page", "about:blank", false, true},
        {"file the user opened", Url::fileURL(mine.string()).absoluteString(), true, true},
        {"planted file", Url::fileURL(other.string()).absoluteString(), false, false},
        {"script address", "javascript:document.title='planted'", false, false},
        {"blob of a past page", "blob:" + server.url("/gone"), false, false},
    };
    std::vector<BrowserTab::Fields> tabs;
    for (const auto& item : cases) {
        BrowserTab::Fields fields;
        fields.title = item.name;
        fields.url = url(item.address);
        fields.userOpenedFile = item.userOpenedFile;
        tabs.push_back(fields);
    }
    saveWorkspace(tabs);
    std::vector<Uuid> ids;
    for (const auto& fields : tabs)
        ids.push_back(fields.id);
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // The active planted tab shows why it is empty instead of its page.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return heldBack(ids[0]) && findNamed(*content, "single-tab-recovery"); }, 15));
    EXPECT_EQ(content->windowModel().pageState().loadFailure(ids[0])->retryTitle(), "Open Page");

    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& item = cases[index];
        store().switchTab(ids[index]);
        if (item.loads) {
            EXPECT_TRUE(runMainLoopUntil([&] { return shownAddress(ids[index]) == item.address; }, 15))
                << item.name << " shows " << shownAddress(ids[index]);
            EXPECT_FALSE(heldBack(ids[index])) << item.name;
        } else {
            EXPECT_TRUE(runMainLoopUntil([&] { return heldBack(ids[index]); }, 15)) << item.name;
            runMainLoopFor(0.3);
            EXPECT_NE(shownAddress(ids[index]), item.address) << item.name;
        }
    }
    EXPECT_EQ(server.requestCount("/gone"), 0);

    // The user opens the planted file: it loads, and is the user's from now on.
    const Uuid planted = ids[4];
    store().switchTab(planted);
    // The window shows the tab's own recovery page, not the one of the tab before.
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator().hostedActiveTabID() == planted; }, 10));
    runMainLoopFor(0.3);
    Gtk::Button* open = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (open = dynamic_cast<Gtk::Button*>(findNamed(*content, "tab-recovery-retry"))); }, 10));
    open->activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return shownAddress(planted) == cases[4].address; }, 15));
    EXPECT_TRUE(runMainLoopUntil([&] { return !heldBack(planted); }, 15));
    ASSERT_TRUE(tab(planted));
    EXPECT_TRUE(tab(planted)->userOpenedFile);
    store().flushSession();
    auto saved = SqliteWorkspaceRepository(PersistenceService::makeSharedService()).loadWorkspace();
    ASSERT_TRUE(saved);
    auto kept =
        std::find_if(saved->tabs.begin(), saved->tabs.end(), [&](auto& t) { return t.id == planted; });
    ASSERT_NE(kept, saved->tabs.end());
    EXPECT_TRUE(kept->userOpenedFile);
}

// A window the engine would leave blank is refused, so it never becomes a
// tab that a later start would load; a page's ordinary pop-up still opens.
TEST_F(HostilePageTest, PopUpsTheEngineRefusesNeverBecomeTabs) {
    const auto other = env.tmp() / "other.txt";
    std::ofstream(other) << "private\n";
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid opener = openPage("/page");
    WebKitWebView* view = coordinator().existingWebView(opener);
    ASSERT_TRUE(view);

    const std::size_t count = store().tabs().size();
    // The markup as written is no address the program reads; it is refused all the same.
    for (const std::string& address :
         {signInPage, std::string("data:text/html,<title>Sign in</title><form><input type=password></form>"),
          Url::fileURL(other.string()).absoluteString(), std::string("orvane://welcome")}) {
        EXPECT_EQ(pageValue(view, "String(window.open('" + address + "') === null)"), "true") << address;
        EXPECT_EQ(store().tabs().size(), count) << address;
        EXPECT_EQ(store().activeTabID(), opener) << address;
    }
    // The page cannot take its own tab there either.
    pageValue(view, "location.href = 'data:text/html,<title>Sign in</title>'; 'moved'");
    runMainLoopFor(0.5);
    EXPECT_EQ(tab(opener)->url->absoluteString(), server.url("/page"));

    EXPECT_EQ(pageValue(view, "String(window.open('/popup') !== null)"), "true");
    ASSERT_EQ(store().tabs().size(), count + 1);
    const Uuid popup = *store().activeTabID();
    EXPECT_TRUE(runMainLoopUntil([&] { return shownAddress(popup) == server.url("/popup"); }, 15));

    store().flushSession();
    auto saved = SqliteWorkspaceRepository(PersistenceService::makeSharedService()).loadWorkspace();
    ASSERT_TRUE(saved);
    for (const auto& stored : saved->tabs) {
        ASSERT_TRUE(stored.url);
        EXPECT_EQ(stored.url->scheme(), "http") << stored.url->absoluteString();
    }
}

namespace {

// A script that may wait on a dialog; its value arrives later.
struct RunningScript {
    bool done = false;
    std::string value;
};

std::shared_ptr<RunningScript> startScript(WebKitWebView* view, const std::string& script) {
    auto running = std::make_shared<RunningScript>();
    auto* held = new std::shared_ptr<RunningScript>(running);
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<RunningScript>> running(
                static_cast<std::shared_ptr<RunningScript>*>(data));
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                char* text = jsc_value_to_string(value);
                (*running)->value = text;
                g_free(text);
                g_object_unref(value);
            }
            (*running)->done = true;
        },
        held);
    return running;
}

} // namespace

// A dialog loop holds its own tab only: the window, its other tabs and the
// tab's close stay usable, and from the second dialog on the page can be
// stopped from showing more.
TEST_F(HostilePageTest, ScriptDialogsHoldOnlyTheirTab) {
    server.serve("/loop", "<title>loop</title><p>loop</p>");
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid other = openPage("/page");
    const Uuid looping = openPage("/loop");
    WebKitWebView* view = coordinator().existingWebView(looping);
    auto loop =
        startScript(view, "for (let i = 0; i < 1000; ++i) alert('round ' + i); document.title = 'finished';"
                          " 'finished'");

    // The first dialog lies over the tab's page, in the window: no window of its own.
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }, 15));
    for (auto* toplevel : Gtk::Window::list_toplevels())
        EXPECT_TRUE(toplevel == window || !toplevel->get_visible()) << toplevel->get_name();
    EXPECT_TRUE(content->is_sensitive());
    EXPECT_EQ(findNamed(*shownPanel(), "javascript-panel-stop"), nullptr);

    // Another tab works meanwhile, without the dialog; back on the tab, it is there again.
    store().switchTab(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator().hostedActiveTabID() == other; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return shownPanel() == nullptr; }, 5));
    EXPECT_EQ(pageValue(coordinator().existingWebView(other), "document.title"), "page");
    store().switchTab(looping);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }, 10));

    // OK on the first; the second offers to stop the page's dialogs.
    ASSERT_NO_FATAL_FAILURE(answerAndStopDialogs());
    ASSERT_TRUE(runMainLoopUntil([&] { return loop->done; }, 30));
    EXPECT_EQ(loop->value, "finished");
    EXPECT_EQ(shownPanel(), nullptr);

    // The stopped page's later dialogs are answered unseen; another tab's page is asked as usual.
    EXPECT_EQ(pageValue(view, "alert('again'); 'answered'"), "answered");
    auto otherAlert = startScript(coordinator().existingWebView(other), "alert('other'); 'seen'");
    store().switchTab(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }, 15));

    // Closing a tab whose dialog waits closes it.
    store().closeTab(other);
    EXPECT_TRUE(runMainLoopUntil([&] { return !tab(other) && shownPanel() == nullptr; }, 10));
    EXPECT_EQ(coordinator().existingWebView(other), nullptr);
}

// A dialog loop the user stopped runs on unseen, and its page never leaves
// by itself: the user's reload and the address they type still load, and show.
TEST_F(HostilePageTest, AStoppedDialogLoopGivesWayToTheUsersReloadAndAddress) {
    server.serve("/loop", "<title>loop</title><body style='background:rgb(200,40,40)'>loop</body>");
    server.serve("/next", "<title>next</title><body style='background:rgb(40,160,60)'>next</body>");
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid looping = openPage("/loop");
    auto view = [&] { return coordinator().existingWebView(looping); };
    startScript(view(), "for (;;) alert('loop');");
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }, 15));
    ASSERT_NO_FATAL_FAILURE(answerAndStopDialogs());
    runMainLoopFor(0.5);
    EXPECT_EQ(shownPanel(), nullptr);

    // Loaded, and drawn: the page's own colour fills the middle of its view.
    auto shows = [&](const std::string& path, std::array<int, 3> colour) {
        const bool loaded = runMainLoopUntil(
            [&] {
                return shownAddress(looping) == server.url(path) && !webkit_web_view_is_loading(view()) &&
                       pageValue(view(), "document.title", 0.5) == std::optional<std::string>(path.substr(1));
            },
            25);
        if (!loaded)
            return false;
        return runMainLoopUntil(
            [&] {
                auto* widget = Glib::wrap(GTK_WIDGET(view()));
                auto shot = screenshot(*widget, 2);
                return shot && pixel(shot, shot->get_width() / 2, shot->get_height() / 2) == colour;
            },
            10);
    };
    store().reloadActiveTab();
    EXPECT_TRUE(shows("/loop", {200, 40, 40}));
    EXPECT_FALSE(heldBack(looping));

    // Started again on the new page, the loop is still stopped; a typed address loads.
    startScript(view(), "for (;;) alert('loop');");
    runMainLoopFor(0.5);
    EXPECT_EQ(shownPanel(), nullptr);
    store().navigateActiveTab(url(server.url("/next")));
    EXPECT_TRUE(shows("/next", {40, 160, 60}));
    EXPECT_EQ(store().activeTabID(), looping);
    EXPECT_EQ(tab(looping)->url->absoluteString(), server.url("/next"));
}

// A closed page's dialog loop would run on in the web process its opener
// shares: the opener comes back instead of staying frozen.
TEST_F(HostilePageTest, AClosedDialogLoopLetsGoOfItsOpenersPage) {
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid opener = openPage("/page");
    ASSERT_EQ(pageValue(coordinator().existingWebView(opener), "String(window.open('/popup') !== null)"),
              "true");
    const Uuid popup = *store().activeTabID();
    ASSERT_NE(popup, opener);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownAddress(popup) == server.url("/popup"); }, 15));
    startScript(coordinator().existingWebView(popup), "for (;;) alert('loop');");
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel() != nullptr; }, 15));
    ASSERT_NO_FATAL_FAILURE(answerAndStopDialogs());
    // The loop holds the process the two pages share.
    EXPECT_EQ(pageValue(coordinator().existingWebView(opener), "document.title", 2), std::nullopt);

    store().closeTab(popup);
    ASSERT_FALSE(tab(popup));
    store().switchTab(opener);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            WebKitWebView* view = coordinator().existingWebView(opener);
            return view && pageValue(view, "document.title", 0.5) == std::optional<std::string>("page");
        },
        25));
    EXPECT_FALSE(content->windowModel().pageState().loadFailure(opener));
}

// A title of combining marks stacked on its letter is drawn inside the rows
// that show it: in the sidebar, the palette, the tab switcher and the
// assistant's @ menu its marks had drawn a line across the rows, the field
// and the window.
TEST_F(HostilePageTest, ATitleOfStackedMarksStaysInsideItsRows) {
    std::string title = "Z";
    for (int i = 0; i < 300; ++i)
        title += "\u0301";
    server.serve("/marks", "<meta charset=\"utf-8\"><title>" + title + "</title><p>marks</p>");
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid marks = openPage("/marks");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab(marks) && tab(marks)->title == title; }, 10));

    // The palette lays out only the start of a long title, with an ellipsis.
    auto showsTitle = [&](Gtk::Label& label) {
        const std::string text = label.get_text();
        return text.size() > 20 && text.starts_with(title.substr(0, 20));
    };
    // The row of this class that shows the title; a tab row draws its own.
    auto rowShowing = [&](const char* rowClass) -> Gtk::Widget* {
        for (auto* row : mappedDescendants<views::TabRowView>(*window))
            if (row->has_css_class(rowClass) && row->shownTitle().starts_with(title.substr(0, 20)))
                return row;
        for (auto* label : mappedDescendants<Gtk::Label>(*window))
            if (showsTitle(*label))
                for (Gtk::Widget* up = label; up; up = up->get_parent())
                    if (up->has_css_class(rowClass))
                        return up;
        return nullptr;
    };
    auto expectInside = [&](const char* where, const char* rowClass) {
        ASSERT_TRUE(runMainLoopUntil([&] { return rowShowing(rowClass); }, 10)) << where;
        runMainLoopFor(0.3); // laid out with the title
        Gtk::Widget* row = rowShowing(rowClass);
        ASSERT_TRUE(row) << where;
        const auto [above, below] = drawnBeyondBox(*row);
        // A focus ring or shadow may reach a few points out.
        EXPECT_TRUE(above >= 0 && above <= 4) << where << ": drawn " << above << " points above its row";
        EXPECT_TRUE(below >= 0 && below <= 4) << where << ": drawn " << below << " points below its row";
    };
    expectInside("sidebar", "sidebar-row");

    auto& palette = content->windowModel().palette();
    palette.openCommandPalette();
    runMainLoopFor(0.3);
    palette.setQuery("Z");
    expectInside("palette", "orvane-palette-row");
    palette.dismissCommandPalette();

    content->windowModel().tabSwitcher().switchToNextRecentTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return content->tabSwitcherLayer().get_child_revealed(); }, 10));
    expectInside("tab switcher", "orvane-tab-switcher-card");
    content->windowModel().tabSwitcher().cancelTabSwitcherInteraction();

    content->openAISidebar();
    content->windowModel().kivoSidebar().setPrompt("@marks"); // its address
    expectInside("assistant's @ menu", "kivo-mention-row");
}

// A page's title of a thousand characters: the tooltip of its row and of its
// favorite tile shows the start of it, not a box over much of the screen.
TEST_F(HostilePageTest, ALongTitlesTooltipShowsItsStartOnly) {
    std::string title = "Start of a long title";
    while (title.size() < 10'000)
        title += " word";
    server.serve("/long", "<meta charset=\"utf-8\"><title>" + title + "</title><p>long</p>");
    saveWorkspace({BrowserTab::Fields{.title = "page", .url = url(server.url("/page"))}});
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const Uuid long_ = openPage("/long");
    // The tab keeps the first thousand characters.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab(long_) && tab(long_)->title.size() >= 1000; }, 10));
    const std::string kept = tab(long_)->title;
    ASSERT_TRUE(kept.starts_with("Start of a long title word"));

    auto expectShort = [&](const char* where, Gtk::Widget* widget) {
        ASSERT_TRUE(widget) << where;
        const std::string shown = views::tooltipText(*widget);
        EXPECT_TRUE(shown.starts_with("Start of a long title word")) << where << ": " << shown.substr(0, 40);
        EXPECT_LE(g_utf8_strlen(shown.c_str(), -1), 301) << where;
        EXPECT_TRUE(shown.ends_with("\u2026")) << where;
    };
    auto rowOfTitle = [&]() -> Gtk::Widget* {
        for (auto* row : mappedDescendants<views::TabRowView>(*window))
            if (row->shownTitle() == kept)
                return row;
        return nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return rowOfTitle(); }, 10));
    expectShort("sidebar row", rowOfTitle());

    store().toggleFavorite(long_);
    Gtk::Widget* tile = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (auto* button : mappedDescendants<Gtk::Button>(*window))
                if (button->has_css_class("sidebar-tile") &&
                    views::tooltipText(*button).starts_with("Start of a long title"))
                    tile = button;
            return tile != nullptr;
        },
        10));
    expectShort("favorite tile", tile);
}
