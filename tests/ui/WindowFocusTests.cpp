// Where the keyboard focus goes in the program's window, with real clicks and
// keys on the X server. Pages served on 127.0.0.1 show the developer toolbar,
// whose address field a space bar would wipe if the focus landed there by
// itself: at start, when a split pane closes, when another Space shows, when
// another program hands a page over while a split shows, when the find bar
// or the Space composer closes. Tab past a page goes on to the window's controls
// (the one beside the page first, each showing it has the keyboard), a
// sidebar row, a split chip and a folder among them, which Return shows or
// opens and the Menu key opens the menu of, and Escape from that menu gives
// the keyboard back to it. A folder's rename keeps what is
// typed through a redraw and ends when its field loses the focus.

#include "models/SidebarAccessibilitySlug.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <algorithm>
#include <functional>

using namespace orvane;
using namespace orvane::testing;

namespace {

class WindowFocusTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool types the keys";
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        for (const char* name : {"Alpha", "Bravo", "Charlie"})
            server.serve(std::string("/") + name,
                         std::string("<title>") + name + "</title><body style='height:3000px'>" + name);
    }

    void TearDown() override {
        ApplicationWindowTest::TearDown();
        if (app)
            app->shutdownWithoutRun();
    }

    // Starts the program on an address, as another program would hand it one.
    void launchOn(const std::string& path) {
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        ASSERT_TRUE(app->register_application());
        app->open(Gio::File::create_for_uri(server.url(path)));
        ASSERT_EQ(app->browserWindows().size(), 1u);
        window = app->browserWindows().front();
        content = dynamic_cast<views::ContentView*>(window->get_child());
        ASSERT_TRUE(content);
        ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped() && content->get_width() > 0; }, 10));
        auto surface = window->get_surface();
        if (!surface || !GDK_IS_X11_SURFACE(surface->gobj()))
            GTEST_SKIP() << "real input needs the X11 backend";
        xid = gdk_x11_surface_get_xid(surface->gobj());
        ASSERT_TRUE(loaded(*store().activeTabID()));
    }

    BrowserStore& store() { return content->store(); }

    bool loaded(const Uuid& id) {
        return runMainLoopUntil([&] { return showsLoadedTab(*content, id) && toolbarField(); }, 20);
    }

    Uuid open(const std::string& path) {
        auto id = store().newTab(*Url::parse(server.url(path))).id;
        EXPECT_TRUE(loaded(id)) << path;
        return id;
    }

    // The shown developer toolbar's address field.
    Gtk::Entry* toolbarField() {
        auto* toolbar = findNamed(*content, "developer-toolbar");
        if (!toolbar || !toolbar->get_mapped())
            return nullptr;
        std::function<Gtk::Entry*(Gtk::Widget&)> entry = [&](Gtk::Widget& widget) -> Gtk::Entry* {
            if (auto* found = dynamic_cast<Gtk::Entry*>(&widget))
                return found;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                if (auto* found = entry(*child))
                    return found;
            return nullptr;
        };
        return entry(*toolbar);
    }

    Gtk::Widget* focus() { return window->get_focus(); }

    // Pins Alpha, which redraws the sidebar, and waits for the redraw to
    // show the folder's name field again.
    bool pinAlphaRedrawingTheSidebar(const Uuid& alpha) {
        store().togglePin(alpha);
        const bool redrawn = runMainLoopUntil(
            [&] {
                auto* pinned = findNamed(*content, "sidebar-pinned-section");
                return pinned && findNamed(*pinned, "tab-row-" + orvaneAccessibilitySlug("Alpha")) &&
                       findNamed(*content, "folder-name-field");
            },
            5);
        runMainLoopFor(0.3);
        return redrawn;
    }

    bool focusWithin(Gtk::Widget* widget) {
        auto* now = focus();
        return widget && now && (now == widget || now->is_ancestor(*widget));
    }

    Gtk::Widget* pageOf(const Uuid& id) {
        auto* view = content->coordinator().existingWebView(id);
        return view ? Glib::wrap(GTK_WIDGET(view)) : nullptr;
    }

    // Opens Bravo beside `other` in a split and clicks into Bravo's page.
    void splitWithBravoFocused(const Uuid& other, Uuid& bravo) {
        bravo = open("/Bravo");
        store().openSplitView(other);
        // Both panes on screen first.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* one = pageOf(other);
                auto* two = pageOf(bravo);
                return store().splitGroupTabIDs().size() == 2 && one && one->get_mapped() && two &&
                       two->get_mapped();
            },
            10));
        runMainLoopFor(0.5);
        click(*pageOf(bravo));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(bravo)); }, 5));
    }

    // Alpha a favorite, the keyboard in Bravo's page.
    void keysInAPageBesideAFavorite(Gtk::Widget*& page) {
        launchOn("/Alpha");
        if (HasFatalFailure() || IsSkipped())
            return;
        const Uuid alpha = *store().activeTabID();
        const Uuid bravo = open("/Bravo");
        store().toggleFavorite(alpha);
        ASSERT_TRUE(named("favorite-tile-" + sidebarAccessibilitySlug("Alpha")));
        runMainLoopFor(0.5);
        page = pageOf(bravo);
        ASSERT_TRUE(page);
        click(*page);
        ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5));
    }

    // Settles, then presses the space bar: the toolbar's address stays as it was.
    void expectSpaceBarLeavesTheToolbarAlone() {
        runMainLoopFor(0.5);
        auto* field = toolbarField();
        ASSERT_TRUE(field);
        EXPECT_FALSE(focusWithin(field));
        const std::string before = field->get_text();
        xdotool("key space");
        field = toolbarField();
        ASSERT_TRUE(field);
        EXPECT_EQ(std::string(field->get_text()), before);
    }

    // The Menu key on the focused item opens its menu; Escape closes it.
    void expectMenuKeyOpens(const std::string& menuName) {
        auto* focusBeforeMenu = focus();
        xdotool("key Menu");
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto* menu = findNamed(*content, menuName);
                return menu && menu->get_mapped();
            },
            5));
        // Escape gives the keyboard back to the control the menu came from.
        xdotool("key Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return focus() == focusBeforeMenu; }, 5)) << menuName;
    }

    LocalHttpServer server;
};

} // namespace

TEST_F(WindowFocusTest, TheToolbarFieldTakesNoFocusNobodyGaveIt) {
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = *store().activeTabID();
    {
        SCOPED_TRACE("at start");
        expectSpaceBarLeavesTheToolbarAlone();
    }
    {
        SCOPED_TRACE("a split pane closes");
        // Into Bravo's page, then its pane goes as its close button takes it.
        Uuid bravo;
        splitWithBravoFocused(alpha, bravo);
        if (HasFatalFailure())
            return;
        store().closeTab(bravo);
        ASSERT_TRUE(runMainLoopUntil([&] { return store().splitGroupTabIDs().size() < 2; }, 5));
        ASSERT_TRUE(loaded(*store().activeTabID()));
        expectSpaceBarLeavesTheToolbarAlone();
        EXPECT_TRUE(focusWithin(pageOf(*store().activeTabID())));
    }
    {
        SCOPED_TRACE("another Space shows");
        const Uuid home = store().activeSpaceID();
        store().createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"});
        const Uuid charlie = open("/Charlie");
        store().switchSpace(home);
        ASSERT_TRUE(loaded(alpha));
        clickOn("space-button-errands");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == charlie; }, 5));
        ASSERT_TRUE(loaded(charlie));
        expectSpaceBarLeavesTheToolbarAlone();
    }
    {
        SCOPED_TRACE("another program hands a page over while a split shows");
        Uuid bravo;
        splitWithBravoFocused(*store().activeTabID(), bravo);
        if (HasFatalFailure())
            return;
        // The split's panes leave the window; the handed-over page takes the
        // keys once it shows, instead of nothing holding them.
        app->open(Gio::File::create_for_uri(server.url("/Alpha")));
        ASSERT_NE(store().activeTabID(), bravo);
        const Uuid handed = *store().activeTabID();
        ASSERT_TRUE(loaded(handed));
        EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(handed)); }, 5))
            << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()->gobj()) : "nothing");
        expectSpaceBarLeavesTheToolbarAlone();
    }
}

TEST_F(WindowFocusTest, AFolderRenameKeepsItsDraftThroughARedrawAndEndsWhenTheFieldLosesTheFocus) {
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = *store().activeTabID();
    const Uuid folder = store().createFolder("Reading", std::nullopt).id;
    auto field = [&] { return dynamic_cast<Gtk::Entry*>(named("folder-name-field", 2)); };
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(field()); }, 5));
    xdotool("type Lat");
    ASSERT_TRUE(field());
    EXPECT_EQ(std::string(field()->get_text()), "Lat");

    // A change elsewhere redraws the sidebar: the field keeps what was
    // typed, the focus and the cursor.
    ASSERT_TRUE(pinAlphaRedrawingTheSidebar(alpha));
    EXPECT_TRUE(focusWithin(field()));
    xdotool("type er");
    ASSERT_TRUE(field());
    EXPECT_EQ(std::string(field()->get_text()), "Later");

    // A click into the page ends the rename with the name as typed.
    auto* page = pageOf(alpha);
    ASSERT_TRUE(page);
    click(*page);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !content->windowModel().folderRename().editingFolderID(); }, 5));
    const auto& folders = store().folders();
    auto renamed =
        std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.id == folder; });
    ASSERT_NE(renamed, folders.end());
    EXPECT_EQ(renamed->name, "Later");
    EXPECT_TRUE(focusWithin(pageOf(alpha)));

    // Later redraws leave the focus in the page.
    store().toggleFolderExpanded(folder);
    runMainLoopFor(0.5);
    EXPECT_TRUE(focusWithin(pageOf(alpha)));
}

// A folder made from the Space strip's "+" menu opens its name for editing
// with "New Folder" selected, so what is typed replaces it, also after a
// redraw of the sidebar before the first key.
TEST_F(WindowFocusTest, AFolderMadeFromTheMenuTakesTheTypedNameInPlaceOfTheDefault) {
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = *store().activeTabID();
    auto* add = named("space-strip-add", 2);
    ASSERT_TRUE(add);
    click(*add);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* item = findNamed(*content, "space-action-folder");
            return item && item->get_mapped();
        },
        5));
    click(*findNamed(*content, "space-action-folder"));
    auto field = [&] { return dynamic_cast<Gtk::Entry*>(named("folder-name-field", 2)); };
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(field()); }, 5));
    runMainLoopFor(0.3);
    ASSERT_TRUE(pinAlphaRedrawingTheSidebar(alpha));
    xdotool("type Trips");
    xdotool("key Return");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !content->windowModel().folderRename().editingFolderID(); }, 5));
    ASSERT_EQ(store().folders().size(), 1u);
    EXPECT_EQ(store().folders().front().name, "Trips");
}

// What was focused and goes away gives the keys back to the page shown: the
// find bar, by its Escape or its button (and Ctrl+F while it shows gives them
// back to its field), and the Space composer's name field
// when the composer is cancelled. In the program on a busy window, GTK gave
// that focus now and then to the developer toolbar's address, at the end of a
// frame that came before the window's focus keeper; the frames here are too
// quick to come first.
TEST_F(WindowFocusTest, ClosedFindBarsAndComposersGiveTheKeysBackToThePage) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<p>The river town sat where two valleys met, and the river rose each spring.</p>";
    server.serve("/River", "<title>River</title><body>" + text);
    launchOn("/River");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid shown = *store().activeTabID();
    click(*pageOf(shown));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5));
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "closed by its button" : "closed by Escape");
        xdotool("key ctrl+f");
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return findNamed(*content, "find-bar-field") && !focusWithin(pageOf(shown)); }, 5));
        xdotool("type --delay 40 river");
        runMainLoopFor(0.3);
        if (!byButton) {
            // Ctrl+F again, once the page has the keys back, gives them to the
            // field with its text chosen for the next search to replace.
            click(*pageOf(shown));
            ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5));
            xdotool("key ctrl+f");
            auto* field = dynamic_cast<Gtk::Entry*>(findNamed(*content, "find-bar-field"));
            ASSERT_TRUE(field);
            EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(field); }, 5));
            xdotool("type --delay 40 valley");
            EXPECT_TRUE(runMainLoopUntil([&] { return std::string(field->get_text()) == "valley"; }, 5))
                << field->get_text();
        }
        if (byButton)
            clickOn("find-bar-done");
        else
            xdotool("key Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "find-bar-field"); }, 5));
        EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5))
            << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()->gobj()) : "nothing");
        expectSpaceBarLeavesTheToolbarAlone();
        if (HasFailure())
            return;
    }
    {
        SCOPED_TRACE("the Space composer is cancelled");
        content->windowModel().spaceSetup().beginSpaceCreation();
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* field = findNamed(*content, "space-name-field");
                return field && field->get_mapped() && focusWithin(field);
            },
            5));
        xdotool("type --delay 30 Errands");
        runMainLoopFor(0.2);
        clickOn("space-cancel-button");
        ASSERT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "space-name-field"); }, 5));
        EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5))
            << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()->gobj()) : "nothing");
        expectSpaceBarLeavesTheToolbarAlone();
        if (HasFailure())
            return;
    }
}

// A field of the page that had the keys before a look-up finds nothing, or
// no look-up at all, has them again when the find bar closes: its caret stayed
// out, so what was typed next went nowhere until a click into the field.
TEST_F(WindowFocusTest, TheFindBarClosedWithoutAMatchLeavesTheTypingInThePagesField) {
    server.serve(
        "/Form",
        "<title>Form</title><body style='margin:0'><input id=place style='width:90vw;height:200px'>");
    launchOn("/Form");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid shown = *store().activeTabID();
    auto* view = content->coordinator().existingWebView(shown);
    ASSERT_TRUE(view);
    click(*pageOf(shown), std::pair{100.0, 100.0});
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return pageValue(view, "document.activeElement.id") == "place"; }, 5));
    std::string typed;
    for (const char* query : {"", "harbour"}) {
        SCOPED_TRACE(*query ? "a look-up that finds nothing" : "no look-up");
        xdotool("type --delay 40 ab");
        typed += "ab";
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return pageValue(view, "document.getElementById('place').value") == typed; }, 5));
        xdotool("key ctrl+f");
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return findNamed(*content, "find-bar-field") && !focusWithin(pageOf(shown)); }, 5));
        if (*query)
            xdotool(std::string("type --delay 40 ") + query);
        runMainLoopFor(0.5);
        xdotool("key Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "find-bar-field"); }, 5));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(shown)); }, 5));
        runMainLoopFor(0.3);
        xdotool("type --delay 40 cd");
        typed += "cd";
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return pageValue(view, "document.getElementById('place').value") == typed; }, 5))
            << pageValue(view, "document.getElementById('place').value").value_or("(no value)");
        typed = pageValue(view, "document.getElementById('place').value").value_or(typed);
    }
}

// A site's password prompt keeps the keys when its tab is left and shown
// again: what is typed next goes on in its field, without a click into it
// first and without replacing what was typed before.
TEST_F(WindowFocusTest, ASignInPromptTakesTheKeysBackWhenItsTabShowsAgain) {
    server.route("/private", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = 401;
        response.headers["WWW-Authenticate"] = "Basic realm=\"Staff\"";
        return response;
    });
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid prompt = store().newTab(*Url::parse(server.url("/private"))).id;
    Gtk::Entry* name = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* page = pageOf(prompt);
            auto entries = page && page->get_mapped() ? mappedDescendants<Gtk::Entry>(*page)
                                                      : std::vector<Gtk::Entry*>{};
            name = entries.empty() ? nullptr : entries.front();
            return name != nullptr;
        },
        20));
    runMainLoopFor(0.5);
    click(*name);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(name); }, 5));
    xdotool("type ab");
    ASSERT_EQ(std::string(name->get_text()), "ab");

    clickOn("tab-row-" + orvaneAccessibilitySlug("Alpha"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTabID() != prompt; }, 5));
    runMainLoopFor(0.5);
    xdotool("key ctrl+Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == prompt; }, 5));
    runMainLoopFor(0.5);
    xdotool("type cd");
    EXPECT_EQ(std::string(name->get_text()), "abcd")
        << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()->gobj()) : "nothing");
}

// Escape answers a site's password prompt as its Cancel does, and is then
// the page's again.
TEST_F(WindowFocusTest, EscapeCancelsASitesSignInPrompt) {
    server.route("/private", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = 401;
        response.headers["WWW-Authenticate"] = "Basic realm=\"Staff\"";
        response.body = "<title>Refused</title><p>refused</p>";
        return response;
    });
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid prompt = store().newTab(*Url::parse(server.url("/private"))).id;
    auto promptFields = [&] {
        auto* page = pageOf(prompt);
        return page && page->get_mapped() ? mappedDescendants<Gtk::Entry>(*page) : std::vector<Gtk::Entry*>{};
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return !promptFields().empty(); }, 20));
    runMainLoopFor(0.5);
    Gtk::Entry* name = promptFields().front();
    click(*name);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(name); }, 5));
    xdotool("type ab");
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return promptFields().empty(); }, 5));
    // The load ends with what the site sent with its refusal.
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->windowModel().pageState().isLoading(prompt); }, 10));
    xdotool("key Escape");
    runMainLoopFor(0.3);
    EXPECT_TRUE(promptFields().empty());
}

TEST_F(WindowFocusTest, TabPastThePageGoesOnToTheWindowsControls) {
    server.serve("/Form", "<title>Form</title><body><input id=field><button>Go</button>");
    launchOn("/Form");
    auto* page = pageOf(*store().activeTabID());
    ASSERT_TRUE(page);
    runMainLoopFor(0.5);
    click(*page);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5));
    // The field, the button, then out of the page.
    for (int i = 0; i < 4 && focusWithin(page); ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.3);
    }
    EXPECT_FALSE(focusWithin(page));
    // And on along the window's controls.
    auto* first = focus();
    ASSERT_TRUE(first);
    xdotool("key Tab");
    runMainLoopFor(0.3);
    EXPECT_NE(focus(), first);
}

// Out of a page with no stops of its own, Tab and Shift+Tab go to the control
// just beside it, so the other key comes straight back: the engine handing
// the press on once more made it skip one, the first favorite among them.
TEST_F(WindowFocusTest, TabOutOfThePageStopsAtTheControlBesideIt) {
    Gtk::Widget* page = nullptr;
    keysInAPageBesideAFavorite(page);
    if (HasFatalFailure() || IsSkipped())
        return;
    for (const auto& [out, back] : {std::pair{"Tab", "shift+Tab"}, std::pair{"shift+Tab", "Tab"}}) {
        xdotool(std::string("key ") + out);
        ASSERT_TRUE(runMainLoopUntil([&] { return !focusWithin(page); }, 5)) << out;
        runMainLoopFor(0.3);
        const std::string stop = focus() ? std::string(focus()->get_name()) : "";
        xdotool(std::string("key ") + back);
        EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5))
            << out << " went to " << stop << ", " << back << " to "
            << (focus() ? std::string(focus()->get_name()) : "nothing");
        if (!focusWithin(page))
            click(*page);
        ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5));
    }
}

// With the sidebar hidden, Tab goes round the controls on screen only.
TEST_F(WindowFocusTest, TabPassesOverTheHiddenSidebar) {
    Gtk::Widget* page = nullptr;
    keysInAPageBesideAFavorite(page);
    if (HasFatalFailure() || IsSkipped())
        return;
    content->toggleSidebar();
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    runMainLoopFor(0.5);
    click(*page);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5));
    int stops = 0;
    for (int i = 0; i < 40 && (stops == 0 || !focusWithin(page)); ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.2);
        if (focusWithin(page))
            continue;
        ++stops;
        EXPECT_FALSE(focusWithin(sidebar)) << "the keys on the hidden " << std::string(focus()->get_name());
    }
    EXPECT_GT(stops, 0);
    // Shown again, it takes the keys again.
    content->toggleSidebar();
    runMainLoopFor(0.5);
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.2);
        reached = focusWithin(sidebar);
    }
    EXPECT_TRUE(reached);
}

// Each control Tab stops at in the window's chrome draws itself otherwise
// once it has the keyboard: a focus ring, or the control coming into view.
TEST_F(WindowFocusTest, EveryControlTabStopsAtShowsThatItHasTheKeyboard) {
    Gtk::Widget* page = nullptr;
    keysInAPageBesideAFavorite(page);
    if (HasFatalFailure() || IsSkipped())
        return;
    // The assistant's panel too, with the page's chip in its composer.
    content->openAISidebar();
    ASSERT_TRUE(named("kivo-context-remove-button"));
    runMainLoopFor(0.5);
    click(*page);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(page); }, 5));
    auto pixelsChangedWithin = [](const Shot& before, const Shot& after, const graphene_rect_t& r) {
        int changed = 0;
        for (int y = int(r.origin.y) - 2; y < int(r.origin.y + r.size.height) + 2; ++y)
            for (int x = int(r.origin.x) - 2; x < int(r.origin.x + r.size.width) + 2; ++x) {
                const auto a = before.rgb(x, y), b = after.rgb(x, y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(a[c] - b[c]) > 0.1) {
                        ++changed;
                        break;
                    }
            }
        return changed;
    };
    // Out of the page, then once round the window's controls.
    int stops = 0;
    for (int i = 0; i < 60; ++i) {
        Shot before = drawnShot(*window);
        xdotool("key Tab");
        runMainLoopFor(0.3);
        auto* now = focus();
        ASSERT_TRUE(now);
        if (focusWithin(page)) {
            if (stops > 0)
                break;
            continue;
        }
        ++stops;
        graphene_rect_t bounds;
        ASSERT_TRUE(boundsIn(*now, *window, bounds));
        Shot after = drawnShot(*window);
        const int changed = pixelsChangedWithin(before, after, bounds);
        const std::string control = std::string(G_OBJECT_TYPE_NAME(now->gobj())) + " " + now->get_name();
        // A text view shows it by its caret, which blinks.
        if (!GTK_IS_TEXT_VIEW(now->gobj()))
            EXPECT_GE(changed, 12) << "the keyboard on " << control << " shows nothing";
        EXPECT_GT(effectiveOpacity(*now), 0.5) << "the keyboard on a faint " << control;
    }
    // What shows only under the pointer or the keyboard goes again.
    auto* copy = findNamed(*content, "sidebar-copy-url-button");
    ASSERT_TRUE(copy);
    EXPECT_LT(copy->get_opacity(), 0.5);
    EXPECT_GT(stops, 8);
}

TEST_F(WindowFocusTest, TabReachesASidebarRowWhoseReturnShowsItsTabAndMenuKeyOpensItsMenu) {
    launchOn("/Alpha");
    const Uuid alpha = *store().activeTabID();
    const Uuid bravo = open("/Bravo");
    ASSERT_EQ(store().activeTabID(), bravo);
    auto* row = findNamed(*content, "tab-row-" + orvaneAccessibilitySlug("Alpha"));
    ASSERT_TRUE(row);
    runMainLoopFor(0.5);
    click(*pageOf(bravo));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(bravo)); }, 5));
    for (int i = 0; i < 20 && focus() != row; ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.2);
    }
    ASSERT_EQ(focus(), row);
    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == alpha; }, 5));
    row = findNamed(*content, "tab-row-" + orvaneAccessibilitySlug("Alpha"));
    ASSERT_TRUE(row);
    if (focus() != row)
        row->grab_focus();
    expectMenuKeyOpens("tab-row-menu");
}

TEST_F(WindowFocusTest, TabReachesASplitChipWhoseReturnShowsItsPaneAndMenuKeyOpensItsMenu) {
    launchOn("/Alpha");
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = *store().activeTabID();
    Uuid bravo;
    splitWithBravoFocused(alpha, bravo);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(store().activeTabID(), bravo);
    const std::string chipName = "split-chip-" + orvaneAccessibilitySlug("Alpha");
    auto onAlphasChip = [&] { return focus() && std::string(focus()->get_name()) == chipName; };
    // Along the way the keyboard never rests where nothing shows, such as a
    // chip's close button, which Return would press unseen.
    for (int i = 0; i < 30 && !onAlphasChip(); ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.2);
        if (auto* now = focus())
            EXPECT_GT(now->get_opacity(), 0.0)
                << "the keys on an invisible " << G_OBJECT_TYPE_NAME(now->gobj()) << " "
                << std::string(now->get_name()) << " in " << std::string(now->get_parent()->get_name()) << " "
                << G_OBJECT_TYPE_NAME(now->get_parent()->gobj());
    }
    ASSERT_TRUE(onAlphasChip());
    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == alpha; }, 5));
    EXPECT_EQ(store().splitGroupTabIDs().size(), 2u);
    // The chip drawn for the new active pane keeps the keyboard.
    EXPECT_TRUE(runMainLoopUntil(onAlphasChip, 5));
    if (!onAlphasChip())
        findNamed(*content, chipName)->grab_focus();
    expectMenuKeyOpens("split-chip-menu");
}

// A folder's row is reached with Tab as a tab's is: Return opens and closes
// it, keeping the keyboard on the row the sidebar draws anew, and the Menu
// key opens its menu.
TEST_F(WindowFocusTest, TabReachesAFolderWhoseReturnOpensAndClosesItAndMenuKeyOpensItsMenu) {
    launchOn("/Alpha");
    const Uuid alpha = *store().activeTabID();
    const Uuid bravo = open("/Bravo");
    const Uuid folder = store().createFolder("Reading", std::nullopt).id;
    content->windowModel().folderRename().cancelRenamingFolder();
    store().moveTabToFolder(alpha, folder, std::nullopt, BucketEnd::end);
    auto expanded = [&] {
        const auto& folders = store().folders();
        auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.id == folder; });
        return it != folders.end() && it->isExpanded;
    };
    auto header = [&] { return findNamed(*content, "folder-row-" + orvaneAccessibilitySlug("Reading")); };
    auto alphaShown = [&] { return findNamed(*content, "tab-row-" + orvaneAccessibilitySlug("Alpha")); };
    ASSERT_TRUE(runMainLoopUntil([&] { return header() && alphaShown(); }, 5));
    ASSERT_TRUE(expanded());
    runMainLoopFor(0.5);
    click(*pageOf(bravo));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(pageOf(bravo)); }, 5));
    for (int i = 0; i < 20 && focus() != header(); ++i) {
        xdotool("key Tab");
        runMainLoopFor(0.2);
    }
    ASSERT_EQ(focus(), header());

    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return !expanded() && !alphaShown(); }, 5));
    runMainLoopFor(0.3);
    EXPECT_EQ(focus(), header());
    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return expanded() && alphaShown(); }, 5));
    runMainLoopFor(0.3);
    ASSERT_EQ(focus(), header());

    xdotool("key Menu");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* menu = findNamed(*content, "folder-menu");
            return menu && menu->get_mapped();
        },
        5));
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return focus() == header(); }, 5));
}

// The Menu key on a favorite's tile or on a Space's button opens the menu a
// secondary click opens.
TEST_F(WindowFocusTest, TheMenuKeyOpensTheMenusOfAFavoriteAndOfASpace) {
    launchOn("/Alpha");
    const Uuid bravo = open("/Bravo");
    store().toggleFavorite(bravo);
    const auto& spaces = store().spaces();
    ASSERT_FALSE(spaces.empty());
    const std::string spaceButton = "space-button-" + sidebarAccessibilitySlug(spaces.front().name);
    for (const auto& [control, menuName] :
         {std::pair{"favorite-tile-" + sidebarAccessibilitySlug("Bravo"), std::string("favorite-tile-menu")},
          std::pair{spaceButton, std::string("space-context-menu")}}) {
        Gtk::Widget* widget = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (widget = named(control, 1)) != nullptr; }, 5)) << control;
        runMainLoopFor(0.3);
        widget->grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return focus() == widget; }, 5)) << control;
        xdotool("key Menu");
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto* menu = findNamed(*content, menuName);
                return menu && menu->get_mapped();
            },
            5))
            << control;
        // Escape gives the keyboard back to the control the menu came from.
        xdotool("key Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return focus() == widget; }, 5)) << control;
    }
}
