// The command palette, the find bar and the Control-Tab switcher in the
// program's first window, driven by real key presses on the X server: the
// browser's main road from a typed address or search to a loaded page, and
// back between pages.

#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "services/pages/NavigationService.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/FindBarModel.h"
#include "stores/PageStateModel.h"
#include "stores/TabSwitcherModel.h"
#include "support/LocalHttpServer.h"
#include "support/PngBytes.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/FindWidget.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "views/switcher/TabSwitcherOverlay.h"
#include "views/window/ContentView.h"
#include "web/PageChannel.h"
#include "web/WebViewCoordinator.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

class CommandPaletteWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool sends the key presses";
        openFixtureWindow();
    }
    std::string fieldText() {
        auto* field = dynamic_cast<Gtk::Text*>(findNamed(*content, "command-palette-field"));
        return field ? std::string(field->get_text()) : std::string();
    }
    // Types into the palette and waits until its field holds the text; keys
    // that a loaded X server drops are typed again, once.
    void typeInPalette(const std::string& text) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            xdotool("type --delay 20 '" + text + "'");
            if (runMainLoopUntil([&] { return fieldText().starts_with(text); }, 5))
                return;
            xdotool("key ctrl+a BackSpace");
        }
        ADD_FAILURE() << "the palette field holds '" << fieldText() << "', not '" << text << "'";
    }
    bool activeTabShows(const std::string& prefix) {
        return runMainLoopUntil(
            [&] {
                auto tab = content->store().activeTab();
                return tab && tab->url && tab->url->absoluteString().starts_with(prefix) &&
                       !content->windowModel().pageState().isLoading(tab->id);
            },
            15);
    }

    // Two plain pages opened one after the other, the second active: their tabs.
    std::pair<Uuid, Uuid> openPagesOneAndTwo() {
        BrowserStore& store = content->store();
        server.serve("/one", "<html><head><title>One</title></head><body>one</body></html>");
        server.serve("/two", "<html><head><title>Two</title></head><body>two</body></html>");
        store.navigateNewTab(*Url::parse(server.url("/one")));
        EXPECT_TRUE(activeTabShows(server.url("/one")));
        const auto one = store.activeTabID();
        store.navigateNewTab(*Url::parse(server.url("/two")));
        EXPECT_TRUE(activeTabShows(server.url("/two")));
        return {one.value_or(Uuid()), store.activeTabID().value_or(Uuid())};
    }

    // The find bar's field shows with the keyboard's focus in it.
    bool findFieldTakesTheKeys() {
        return runMainLoopUntil(
            [&] {
                auto* field = findNamed(*content, "find-bar-field");
                return field && field->get_mapped() && window->get_focus() &&
                       window->get_focus()->is_ancestor(*field);
            },
            5);
    }

    // Opens the page in a new tab and gives its web view once loaded.
    WebKitWebView* openPage(const std::string& path, const std::string& html) {
        server.serve(path, html);
        BrowserStore& store = content->store();
        store.navigateNewTab(*Url::parse(server.url(path)));
        if (!activeTabShows(server.url(path)))
            return nullptr;
        return content->coordinator().existingWebView(*store.activeTabID());
    }

    LocalHttpServer server;
};

} // namespace

TEST_F(CommandPaletteWindowTest, TypedAddressOpensANewTabAndSearchUsesTheCurrentTab) {
    server.serve("/hello", "<html><head><title>Hello Palette</title></head><body>hi</body></html>");
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    const auto tabsBefore = store.tabs().size();

    xdotool("key ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    EXPECT_TRUE(owners.palette().commandPaletteOpensNewTab());
    typeInPalette(server.url("/hello"));
    xdotool("key Return");
    ASSERT_TRUE(activeTabShows(server.url("/hello")));
    EXPECT_FALSE(owners.palette().isCommandPalettePresented());
    EXPECT_EQ(store.tabs().size(), tabsBefore + 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTab()->title == "Hello Palette"; }, 10));
    const auto pageTab = store.activeTabID();

    // Ctrl+L edits this tab's address; a search replaces the page in it. The
    // search engine is out of reach here, so the search ends as this tab's
    // failed address: the tab's own address may show it for a moment only,
    // or not at all when the engine reports the start and the failure at once.
    xdotool("key ctrl+l");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    EXPECT_FALSE(owners.palette().commandPaletteOpensNewTab());
    typeInPalette("palette words");
    xdotool("key Return");
    const auto expected =
        NavigationService().destinationURL("palette words", store.defaultSearchProviderID());
    ASSERT_TRUE(expected);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const auto failure = owners.pageState().loadFailure(*pageTab);
            return failure && failure->failedURL == expected;
        },
        10))
        << "the palette field holds '" << fieldText() << "'";
    EXPECT_EQ(store.activeTabID(), pageTab);
    EXPECT_EQ(store.tabs().size(), tabsBefore + 1);
}

// A local file's address typed into the palette opens that file in the new
// tab, as typed: "file" is no host to look up.
TEST_F(CommandPaletteWindowTest, ATypedFileAddressOpensThatFile) {
    const auto file = env.tmp() / "some" / "page.html";
    writeFile(file, "<html><head><title>Local Page</title></head><body>on disk</body></html>");
    const std::string address = Url::fileURL(file.string()).absoluteString();
    ASSERT_TRUE(address.starts_with("file:///")) << address;
    BrowserStore& store = content->store();
    const auto tabsBefore = store.tabs().size();

    xdotool("key ctrl+t");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().palette().isCommandPalettePresented(); }, 5));
    typeInPalette(address);
    xdotool("key Return");
    ASSERT_TRUE(activeTabShows(address))
        << (store.activeTab() && store.activeTab()->url ? store.activeTab()->url->absoluteString() : "none");
    EXPECT_EQ(store.activeTab()->url->absoluteString(), address);
    EXPECT_EQ(store.tabs().size(), tabsBefore + 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTab()->title == "Local Page"; }, 10))
        << store.activeTab()->title;

    // An address the engine refuses leaves the tab on its page, and the tab tells why.
    const auto pageTab = *store.activeTabID();
    xdotool("key ctrl+l");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().palette().isCommandPalettePresented(); }, 5));
    typeInPalette("about:config");
    xdotool("key Return");
    auto& pages = content->windowModel().pageState();
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(pageTab).has_value(); }, 10));
    EXPECT_EQ(pages.loadFailure(pageTab)->failedURL, Url::parse("about:config"));
    EXPECT_FALSE(pages.loadFailure(pageTab)->guidance().empty());
    runMainLoopFor(0.3);
    EXPECT_EQ(store.activeTabID(), pageTab);
    EXPECT_EQ(store.activeTab()->url->absoluteString(), address);
    EXPECT_EQ(store.activeTab()->title, "Local Page");
    EXPECT_EQ(store.tabs().size(), tabsBefore + 1);
}

// An inline data: page typed into the palette opens in a new tab, as the
// palette says: the pinned tab shown keeps its page.
TEST_F(CommandPaletteWindowTest, ATypedDataAddressOpensInANewTabAndLeavesThePinnedTab) {
    server.serve("/kept", "<html><head><title>Kept Pin</title></head><body>pinned</body></html>");
    BrowserStore& store = content->store();
    store.navigateNewTab(*Url::parse(server.url("/kept")));
    ASSERT_TRUE(activeTabShows(server.url("/kept")));
    const auto pinnedTab = *store.activeTabID();
    store.togglePin(pinnedTab);
    ASSERT_TRUE(store.activeTab()->isPinned);
    const auto tabsBefore = store.tabs().size();

    xdotool("key ctrl+t");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().palette().isCommandPalettePresented(); }, 5));
    typeInPalette("data:text/html,inline");
    xdotool("key Return");
    ASSERT_TRUE(activeTabShows("data:text/html,inline"))
        << (store.activeTab() && store.activeTab()->url ? store.activeTab()->url->absoluteString() : "none");
    EXPECT_NE(store.activeTabID(), pinnedTab);
    EXPECT_EQ(store.tabs().size(), tabsBefore + 1);
    const auto pinned = store.tab(pinnedTab);
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(pinned->isPinned);
    EXPECT_EQ(pinned->url->absoluteString(), server.url("/kept"));
    EXPECT_EQ(pinned->title, "Kept Pin");
}

// Another program's address typed into the palette goes to the program the
// desktop has for its scheme, and the page shown stays as it was; with no
// program for the scheme, the window says so and the page stays too.
TEST_F(CommandPaletteWindowTest, AnotherProgramsAddressGoesToThatProgram) {
    const std::filesystem::path received = env.tmp() / "mail-received";
    installSchemeHandler("mailto", env.root() / "test-mailer", received);
    // The page goes to a mail address on its own at once, which is dropped.
    server.serve("/page", "<html><head><title>Kept Page</title></head><body><a id=m "
                          "href='mailto:link@example.com'>mail</a><script>location.href="
                          "'mailto:script@example.com'</script></body></html>");
    BrowserStore& store = content->store();
    auto& owners = content->windowModel();
    store.navigateNewTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(activeTabShows(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeTab()->title == "Kept Page"; }, 10));
    const auto pageTab = *store.activeTabID();
    const auto tabsBefore = store.tabs().size();
    auto* view = content->coordinator().existingWebView(pageTab);
    ASSERT_TRUE(view);
    auto pageStaysAsItWas = [&] {
        EXPECT_EQ(store.activeTabID(), pageTab);
        EXPECT_EQ(store.activeTab()->url->absoluteString(), server.url("/page"));
        EXPECT_EQ(store.activeTab()->title, "Kept Page");
        EXPECT_EQ(store.tabs().size(), tabsBefore);
        EXPECT_FALSE(owners.pageState().loadFailure(pageTab).has_value());
        EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), server.url("/page"));
        EXPECT_EQ(server.requestCount("/page"), 1);
    };

    runMainLoopFor(0.5);
    EXPECT_FALSE(std::filesystem::exists(received)) << readFile(received);

    xdotool("key ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    typeInPalette("mailto:someone@example.com");
    xdotool("key Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(received); }, 15));
    EXPECT_TRUE(runMainLoopUntil([&] { return readFile(received) == "mailto:someone@example.com"; }, 5))
        << readFile(received);
    runMainLoopFor(0.5);
    pageStaysAsItWas();
    EXPECT_FALSE(owners.toast().copiedURLToast().has_value());

    // A link the user follows from the keyboard goes there too.
    webkit_web_view_evaluate_javascript(view, "document.getElementById('m').focus()", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    runMainLoopFor(0.3);
    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return readFile(received) == "mailto:link@example.com"; }, 10))
        << readFile(received);
    pageStaysAsItWas();

    // Nothing is set to open ftp: addresses here.
    xdotool("key ctrl+l");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    typeInPalette("ftp://files.example/x");
    xdotool("key Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.toast().copiedURLToast().has_value(); }, 15));
    EXPECT_EQ(owners.toast().copiedURLToast()->title, "No application is set to open ftp: addresses.");
    pageStaysAsItWas();
}

// A path typed as the desktop writes it opens that file: its first folder is
// no host to look up.
TEST_F(CommandPaletteWindowTest, ATypedFilePathOpensThatFile) {
    const auto file = env.tmp() / "my notes" / "page.html";
    writeFile(file, "<html><head><title>Local Page</title></head><body>on disk</body></html>");
    const std::string address = Url::fileURL(file.string()).absoluteString();
    BrowserStore& store = content->store();

    xdotool("key ctrl+t");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().palette().isCommandPalettePresented(); }, 5));
    typeInPalette(file.string());
    xdotool("key Return");
    ASSERT_TRUE(activeTabShows(address))
        << (store.activeTab() && store.activeTab()->url ? store.activeTab()->url->absoluteString() : "none");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTab()->title == "Local Page"; }, 10))
        << store.activeTab()->title;
}

// History is read on a worker: a text's history rows and completion join the
// list once read, after the keystroke, and of texts replaced in quick
// succession the newest one's rows are what stays.
TEST_F(CommandPaletteWindowTest, HistoryRowsArriveAfterTheKeystrokeAndTheNewestTextWins) {
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    auto* history = store.historyRepository();
    ASSERT_TRUE(history);
    const auto now = std::chrono::system_clock::now();
    int age = 0;
    for (auto [title, address] : {std::pair{"Kestrel field notes", "https://kestrel.example/notes"},
                                  std::pair{"Kestrel sightings map", "https://birds.example/kestrel-map"},
                                  std::pair{"Osprey nest camera", "https://osprey.example/camera"}})
        history->record(HistoryVisit(Uuid::random(), title, *Url::parse(address), Uuid::random(),
                                     store.activeSpaceID(), now - std::chrono::minutes(++age)));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return history->recentVisits("", store.activeSpaceID(), 8).size() >= 3; }, 10));

    xdotool("key ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    typeInPalette("kestr");
    auto shown = [&](const char* row) { return findNamed(*content, row) != nullptr; };
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return shown("command-row-kestrel-field-notes") && shown("command-row-kestrel-sightings-map");
        },
        5));
    auto completion = [&] {
        auto* suffix = dynamic_cast<Gtk::Label*>(findNamed(*content, "command-palette-completion"));
        return suffix && suffix->get_mapped() ? std::string(suffix->get_text()) : std::string();
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return completion() == "el.example"; }, 5)) << completion();

    // A new text: its rows are not there on the keystroke, they come once read.
    auto* field = dynamic_cast<Gtk::Text*>(findNamed(*content, "command-palette-field"));
    ASSERT_TRUE(field);
    field->set_text("osprey");
    EXPECT_FALSE(shown("command-row-osprey-nest-camera"));
    EXPECT_TRUE(runMainLoopUntil([&] { return shown("command-row-osprey-nest-camera"); }, 5));

    // Two texts in one turn, as a paste over a selection makes them: the
    // newest one's rows and completion are shown, and stay.
    field->set_text("kestrel f");
    field->set_text("kestrel s");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return shown("command-row-kestrel-sightings-map") && completion() == "ightings map"; }, 5))
        << completion();
    runMainLoopFor(0.3);
    EXPECT_TRUE(shown("command-row-kestrel-sightings-map"));
    EXPECT_FALSE(shown("command-row-kestrel-field-notes"));
    EXPECT_FALSE(shown("command-row-osprey-nest-camera"));
    EXPECT_EQ(completion(), "ightings map");

    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !owners.palette().isCommandPalettePresented(); }, 5));
}

// The rows stay from one text to the next: a row that showed one tab and now
// shows another has only that one's labels, and a click runs what it shows.
TEST_F(CommandPaletteWindowTest, ARowRelabelledByANewTextRunsWhatItShows) {
    server.serve("/heron", "<html><head><title>Heron notes</title></head><body>heron</body></html>");
    server.serve("/favicon.ico", pngBytes(16, 16), "image/png");
    server.serve("/egret", "<html><head><title>Egret notes</title></head><body>egret</body></html>");
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    const Uuid heron = store.newTab(*Url::parse(server.url("/heron"))).id;
    ASSERT_TRUE(activeTabShows(server.url("/heron")));
    const Uuid egret = store.newTab(*Url::parse(server.url("/egret"))).id;
    ASSERT_TRUE(activeTabShows(server.url("/egret")));
    store.switchTab(heron);
    auto titled = [&](const Uuid& id, const char* title) {
        for (const auto& tab : store.tabs())
            if (tab.id == id)
                return tab.title == title;
        return false;
    };
    ASSERT_TRUE(
        runMainLoopUntil([&] { return titled(heron, "Heron notes") && titled(egret, "Egret notes"); }, 10));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (const auto& tab : store.tabs())
                if (tab.id == heron)
                    return tab.faviconData.has_value();
            return false;
        },
        10));

    xdotool("key ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    typeInPalette("heron");
    auto row = [&](const char* name) { return findNamed(*content, name); };
    ASSERT_TRUE(runMainLoopUntil([&] { return row("command-row-heron-notes"); }, 5));
    // A row with the page's icon lines its title up with a row with a symbol.
    std::function<Gtk::Widget*(Gtk::Widget&, const std::function<bool(Gtk::Widget&)>&)> first =
        [&](Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& wanted) -> Gtk::Widget* {
        if (wanted(root))
            return &root;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = first(*child, wanted))
                return found;
        return nullptr;
    };
    Gtk::Widget* palette = findNamed(*content, "command-palette");
    auto titleStart = [&](Gtk::Widget* shown) {
        double x = -1, y = 0;
        auto* title =
            first(*shown, [](Gtk::Widget& w) { return w.has_css_class("orvane-palette-row-title"); });
        if (!title || !title->translate_coordinates(*palette, 0, 0, x, y))
            return -1.0;
        return x;
    };
    Gtk::Widget* searchRow = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            searchRow = first(*palette, [](Gtk::Widget& w) {
                return w.get_name().raw().starts_with("command-row-search-or-go-to");
            });
            return searchRow && row("command-row-heron-notes")->get_width() > 0;
        },
        5));
    EXPECT_GT(titleStart(searchRow), 0);
    EXPECT_EQ(titleStart(row("command-row-heron-notes")), titleStart(searchRow));

    auto* field = dynamic_cast<Gtk::Text*>(findNamed(*content, "command-palette-field"));
    ASSERT_TRUE(field);
    field->set_text("egret");
    ASSERT_TRUE(runMainLoopUntil([&] { return row("command-row-egret-notes"); }, 5));
    EXPECT_FALSE(row("command-row-heron-notes"));
    // Every label the palette shows belongs to the new text's rows.
    std::function<void(Gtk::Widget&, std::vector<std::string>&)> shownLabels = [&](Gtk::Widget& widget,
                                                                                   auto& texts) {
        if (!widget.get_visible())
            return;
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
            texts.push_back(label->get_text());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            shownLabels(*child, texts);
    };
    std::vector<std::string> texts;
    shownLabels(*findNamed(*content, "command-palette"), texts);
    for (const auto& text : texts)
        EXPECT_EQ(text.find("Heron"), std::string::npos) << text;

    clickOn("command-row-egret-notes");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTabID() == egret; }, 5));
    EXPECT_FALSE(owners.palette().isCommandPalettePresented());
}

// A Space whose icon is an emoji shows that emoji on its Switch Space row, as
// the sidebar and the Space strip do; looked up as a symbol it left a blank.
TEST_F(CommandPaletteWindowTest, ASpaceRowShowsTheSpacesEmoji) {
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    BrowserStore::SpaceDesign design;
    design.name = "Reading";
    design.symbolName = "emoji:\U0001F4DA";
    store.createSpace(design);

    xdotool("key ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    typeInPalette("Reading");
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            row = findNamed(*content, "command-row-switch-space");
            return row && row->get_width() > 0;
        },
        5));
    std::function<Gtk::Label*(Gtk::Widget&, const std::string&)> shownLabel =
        [&](Gtk::Widget& widget, const std::string& text) -> Gtk::Label* {
        if (!widget.get_visible())
            return nullptr;
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_text().raw() == text)
            return label;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = shownLabel(*child, text))
                return found;
        return nullptr;
    };
    Gtk::Label* emoji = shownLabel(*row, "\U0001F4DA");
    ASSERT_TRUE(emoji) << "no emoji on the Space's row";
    EXPECT_GT(emoji->get_width(), 0);
}

// Typing right after Control-T belongs to the palette, even before it shows
// and while a page keeps the main loop busy at the engine's priority: the
// keys are all queued before the window has drawn the palette once.
TEST_F(CommandPaletteWindowTest, TypingRightAfterControlTGoesIntoThePalette) {
    BrowserWindowModel& owners = content->windowModel();
    auto busy = Glib::signal_idle().connect(
        [] {
            g_usleep(300);
            return true;
        },
        Glib::PRIORITY_HIGH_IDLE);
    xdotool("key ctrl+t type --delay 15 'quick'");
    EXPECT_TRUE(runMainLoopUntil([&] { return fieldText() == "quick"; }, 5)) << fieldText();
    EXPECT_TRUE(owners.palette().isCommandPalettePresented());
    busy.disconnect();
}

// A new private window has no page to take the keys: an address typed at
// once goes into a new tab's palette instead of nowhere. A Space's last tab
// closed leaves the same, while a page shown keeps its own typing.
TEST_F(CommandPaletteWindowTest, TypingWhereNoPageIsShownGoesIntoANewTabsPalette) {
    server.serve("/one", "<html><head><title>One</title></head><body>one</body></html>");
    const std::string address = server.url("/one").substr(std::string("http://").size());
    const auto before = app->browserWindows().size();
    app->activate_action("new-private-window");
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == before + 1; }, 10));
    for (auto* open : app->browserWindows())
        if (open->isPrivate())
            window = open;
    ASSERT_TRUE(window->isPrivate());
    content = dynamic_cast<views::ContentView*>(window->get_child());
    ASSERT_TRUE(content);
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped() && content->get_width() > 0; }, 10));
    xid = gdk_x11_surface_get_xid(window->get_surface()->gobj());
    BrowserStore& store = content->store();
    ASSERT_FALSE(store.activeTab());

    typeInPalette(address);
    EXPECT_TRUE(content->windowModel().palette().commandPaletteOpensNewTab());
    xdotool("key Return");
    EXPECT_TRUE(activeTabShows(server.url("/one")));

    // With the page shown, its keys are its own.
    xdotool("type --delay 20 'ab'");
    EXPECT_FALSE(content->windowModel().palette().isCommandPalettePresented());

    // Its close button closes the last tab and leaves the window.
    store.closeCurrentTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return !store.activeTab(); }, 5));
    typeInPalette("zq");
}

// The palette's text takes the desktop's text size (its large text), as the
// menus and the sidebar do: twice the resolution, a taller field and rows.
TEST_F(CommandPaletteWindowTest, ItsTextGrowsWithTheDesktopsTextSize) {
    ScopedTextResolution resolution(1);
    xdotool("key ctrl+t");
    typeInPalette("grow");
    auto* field = findNamed(*content, "command-palette-field");
    Gtk::Label* title = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            title = findWidget<Gtk::Label>(*content, [](Gtk::Label& label) {
                return label.has_css_class("orvane-palette-row-title") && label.get_mapped();
            });
            return field && title;
        },
        5));
    runMainLoopFor(0.1);
    const int fieldHeight = naturalHeight(*field);
    const int titleHeight = naturalHeight(*title);
    ASSERT_GT(titleHeight, 0);

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return naturalHeight(*field) >= fieldHeight + 10 && naturalHeight(*title) >= titleHeight + 8; },
        5))
        << "the field's text stayed " << naturalHeight(*field) << " pixels high, from " << fieldHeight
        << "; a row's title " << naturalHeight(*title) << ", from " << titleHeight;
}

// A full list of six rows stands whole inside the card: the last row was cut
// at the card's foot and the list scrolled by a few pixels, whatever the text.
TEST_F(CommandPaletteWindowTest, ItsSixRowsFitTheCardWithoutScrolling) {
    xdotool("key ctrl+t");
    typeInPalette("e");
    auto* palette = findNamed(*content, "command-palette");
    ASSERT_TRUE(palette);
    auto shownRows = [&] {
        std::vector<Gtk::Widget*> rows;
        findWidget<Gtk::Button>(*palette, [&](Gtk::Button& row) {
            if (row.has_css_class("orvane-palette-row") && row.get_mapped())
                rows.push_back(&row);
            return false;
        });
        return rows;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shownRows().size() == 6; }, 5)) << shownRows().size();
    runMainLoopFor(0.2);
    auto* card = findWidget<Gtk::Box>(*palette,
                                      [](Gtk::Box& box) { return box.has_css_class("orvane-palette-card"); });
    auto* results = findWidget<Gtk::ScrolledWindow>(*palette);
    ASSERT_TRUE(card && results);
    auto scroll = results->get_vadjustment();
    EXPECT_LE(scroll->get_upper() - scroll->get_page_size(), 0.5)
        << "the list scrolls by " << scroll->get_upper() - scroll->get_page_size() << " pixels";
    graphene_rect_t last;
    ASSERT_TRUE(gtk_widget_compute_bounds(shownRows().back()->gobj(), GTK_WIDGET(card->gobj()), &last));
    EXPECT_LE(last.origin.y + last.size.height, card->get_height())
        << "the last row ends at " << last.origin.y + last.size.height << " in a card " << card->get_height()
        << " high";
}

// A Space picked by its keys while the palette is open brings that Space's
// rows: the palette had gone on offering the tabs and history of the Space it
// was opened in, which the new Space does not hold.
TEST_F(CommandPaletteWindowTest, ASpaceSwitchedToWithThePaletteOpenBringsItsOwnRows) {
    BrowserStore& store = content->store();
    const Uuid home = store.activeSpaceID();
    ASSERT_TRUE(openPage("/zq-home", "<html><head><title>Zqhome</title></head><body>home</body></html>"));
    const BrowserSpace desk = store.createSpace({.name = "Desk"});
    content->windowModel().palette().dismissCommandPalette();
    server.serve("/zq-desk", "<html><head><title>Zqdesk</title></head><body>desk</body></html>");
    store.navigateNewTab(*Url::parse(server.url("/zq-desk")));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->title == "Zqdesk"; }, 15));
    store.switchSpace(home);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeSpaceID() == home; }, 5));

    auto shownTitles = [&] {
        std::vector<std::string> titles;
        auto* palette = findNamed(*content, "command-palette");
        if (!palette)
            return titles;
        findWidget<Gtk::Label>(*palette, [&](Gtk::Label& label) {
            if (label.has_css_class("orvane-palette-row-title") && label.get_mapped())
                titles.push_back(label.get_text());
            return false;
        });
        return titles;
    };
    auto shows = [&](const std::string& title) {
        const auto titles = shownTitles();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    xdotool("key ctrl+t");
    typeInPalette("zq");
    ASSERT_TRUE(runMainLoopUntil([&] { return shows("Zqhome"); }, 5));

    xdotool("key alt+2");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeSpaceID() == desk.id; }, 5));
    EXPECT_TRUE(content->windowModel().palette().isCommandPalettePresented());
    EXPECT_TRUE(runMainLoopUntil([&] { return shows("Zqdesk") && !shows("Zqhome"); }, 5))
        << "the palette shows " << ::testing::PrintToString(shownTitles());
}

// A tab that closes while Ctrl+T's palette is open (Ctrl+W, a page closing
// its window) leaves the palette's rows at once: its row had stayed until the
// next keystroke, and choosing it did nothing.
TEST_F(CommandPaletteWindowTest, ATabClosedWithThePaletteOpenLeavesItsRows) {
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    // A row of that title that switches to an open tab.
    auto offersTab = [&](const std::string& title) {
        auto* palette = findNamed(*content, "command-palette");
        return palette && findWidget<Gtk::Button>(*palette, [&](Gtk::Button& row) {
                              auto has = [&](const std::string& text) {
                                  return findWidget<Gtk::Label>(row, [&](Gtk::Label& label) {
                                             return label.get_mapped() && label.get_text().raw() == text;
                                         }) != nullptr;
                              };
                              return row.has_css_class("orvane-palette-row") && row.get_mapped() &&
                                     has(title) && has("Switch to Tab");
                          }) != nullptr;
    };
    BrowserStore& store = content->store();
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tab(one) && store.tab(one)->title == "One"; }, 10));
    xdotool("key ctrl+t");
    typeInPalette("One");
    ASSERT_TRUE(runMainLoopUntil([&] { return offersTab("One"); }, 5)) << [&] {
        std::string out;
        for (auto* label : mappedDescendants<Gtk::Label>(*findNamed(*content, "command-palette")))
            out += "[" + label->get_text().raw() + "]";
        return out;
    }();
    store.closeTab(one);
    EXPECT_TRUE(runMainLoopUntil([&] { return !offersTab("One"); }, 5));
    EXPECT_EQ(store.activeTabID(), two);
    EXPECT_TRUE(content->windowModel().palette().isCommandPalettePresented());
}

// The window's passing notes take the desktop's text size (its large text)
// as the rest of the window does: the toast of Shift+Ctrl+C grows with it.
TEST_F(CommandPaletteWindowTest, TheCopiedAddressToastGrowsWithTheDesktopsTextSize) {
    ScopedTextResolution resolution(1);
    ASSERT_TRUE(openPage("/toast", "<html><head><title>Toast</title></head><body>toast</body></html>"));
    // The toast's title as shown now, 0 while there is none.
    auto titleHeight = [&] {
        auto* title = findWidget<Gtk::Label>(*content, [](Gtk::Label& label) {
            return label.has_css_class("orvane-toast-title") && label.get_mapped();
        });
        return title ? naturalHeight(*title) : 0;
    };
    xdotool("key shift+ctrl+c");
    ASSERT_TRUE(runMainLoopUntil([&] { return titleHeight() > 0; }, 5));
    const int before = titleHeight();

    // The toast goes by itself after a while: the tallest it was counts.
    int tallest = 0;
    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            tallest = std::max(tallest, titleHeight());
            return tallest >= before + 10;
        },
        3))
        << "the toast's title stayed " << tallest << " pixels high, from " << before;
}

// Return runs the highlighted row with Shift, Alt or Ctrl held as well, as
// the bare Return does: a modifier still held from typing never leaves the
// palette sitting there.
TEST_F(CommandPaletteWindowTest, ReturnWithAModifierHeldRunsTheHighlightedRow) {
    BrowserWindowModel& owners = content->windowModel();
    int round = 0;
    for (const char* keys : {"shift+Return", "alt+Return", "ctrl+Return", "shift+KP_Enter"}) {
        SCOPED_TRACE(keys);
        const std::string path = "/held-" + std::to_string(++round);
        server.serve(path, "<html><head><title>Held</title></head><body>held</body></html>");
        xdotool("key ctrl+t");
        ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
        typeInPalette(server.url(path));
        xdotool(std::string("key ") + keys);
        EXPECT_TRUE(activeTabShows(server.url(path)));
        EXPECT_TRUE(runMainLoopUntil([&] { return !owners.palette().isCommandPalettePresented(); }, 5));
        if (HasFailure())
            return;
    }
}

// Return in the find bar searches forward with Shift, Alt or Ctrl held too:
// each press is one more step through the page's matches.
TEST_F(CommandPaletteWindowTest, FindBarReturnSearchesOnWithAModifierHeld) {
    auto* view = openPage("/fruit", "<html><head><title>Fruit</title></head><body><p>banana one</p>"
                                    "<p>banana two</p><p>banana three</p></body></html>");
    ASSERT_TRUE(view);
    auto* finder = webkit_web_view_get_find_controller(view);
    int steps = 0;
    gulong handler = g_signal_connect(
        finder, "found-text",
        G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) { ++*static_cast<int*>(data); }), &steps);

    xdotool("key ctrl+f");
    ASSERT_TRUE(findFieldTakesTheKeys());
    xdotool("type --delay 30 banana");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().findBar().findQuery() == "banana"; }, 5));
    // The typing's own steps are answered before the keys are counted.
    for (int settled = -1, round = 0; settled != steps && round < 30; ++round) {
        settled = steps;
        runMainLoopFor(0.5);
    }

    for (const char* keys : {"Return", "shift+Return", "alt+Return", "ctrl+Return", "shift+KP_Enter"}) {
        SCOPED_TRACE(keys);
        const int before = steps;
        xdotool(std::string("key ") + keys);
        EXPECT_TRUE(runMainLoopUntil([&] { return steps > before; }, 10));
        EXPECT_TRUE(content->windowModel().findBar().isFindBarPresented());
    }
    g_signal_handler_disconnect(finder, handler);
}

// A palette put away unused, by Escape or by a click beside its card, gives
// the keyboard back to the field that had it: the find bar's typing goes on,
// where it had gone to the page and every key was lost.
TEST_F(CommandPaletteWindowTest, ThePalettePutAwayGivesTheKeyboardBackToTheFindBar) {
    ASSERT_TRUE(openPage("/plain", "<html><head><title>Plain</title></head><body><p>text</p></body></html>"));
    auto& findBar = content->windowModel().findBar();
    auto& palette = content->windowModel().palette();
    xdotool("key ctrl+f");
    ASSERT_TRUE(findFieldTakesTheKeys());
    xdotool("type --delay 30 ab");
    ASSERT_TRUE(runMainLoopUntil([&] { return findBar.findQuery() == "ab"; }, 5));
    std::string expected = "ab";
    for (const char* away : {"Escape", "click"}) {
        SCOPED_TRACE(away);
        xdotool("key ctrl+t");
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* field = findNamed(*content, "command-palette-field");
                return palette.isCommandPalettePresented() && field && field->has_focus();
            },
            5));
        if (std::string(away) == "Escape") {
            xdotool("key Escape");
        } else {
            auto* backdrop = findNamed(*content, "command-palette");
            ASSERT_TRUE(backdrop);
            click(*backdrop, std::pair{backdrop->get_width() - 20.0, backdrop->get_height() - 20.0});
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return !palette.isCommandPalettePresented(); }, 5));
        runMainLoopFor(0.3);
        xdotool("type --delay 30 cd");
        expected += "cd";
        EXPECT_TRUE(runMainLoopUntil([&] { return findBar.findQuery() == expected; }, 5))
            << "the find bar holds '" << findBar.findQuery() << "'";
        if (HasFailure())
            return;
    }
}

// On a Cyrillic layout the shortcuts sit on the keys of their Latin letters,
// as the menus' own keys do: Ctrl with the F key finds, with the L key edits
// the address, though the keys give "А" and "Д" there.
TEST_F(CommandPaletteWindowTest, ShortcutsAnswerTheirKeysOnACyrillicLayout) {
    if (std::system("setxkbmap -layout ru,us") != 0)
        GTEST_SKIP() << "setxkbmap sets the keyboard layout";
    struct LatinLayoutAgain {
        ~LatinLayoutAgain() { [[maybe_unused]] int status = std::system("setxkbmap -layout us"); }
    } latinAgain;
    ASSERT_TRUE(openPage("/words", "<html><head><title>Words</title></head><body>word</body></html>"));
    BrowserWindowModel& owners = content->windowModel();

    xdotool("key ctrl+Cyrillic_a");
    ASSERT_TRUE(findFieldTakesTheKeys());
    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !owners.findBar().isFindBarPresented(); }, 5));

    xdotool("key ctrl+Cyrillic_de");
    ASSERT_TRUE(runMainLoopUntil([&] { return owners.palette().isCommandPalettePresented(); }, 5));
    EXPECT_FALSE(owners.palette().commandPaletteOpensNewTab());
}

// Closing the find bar leaves no text selected, also where the match stood
// in a frame of the page.
TEST_F(CommandPaletteWindowTest, ClosingTheFindBarUnselectsAMatchInAFrame) {
    server.serve("/inner", "<html><body><p>pineapple inside</p></body></html>");
    auto* view = openPage("/outer", "<html><head><title>Outer</title></head><body><p>outside</p>"
                                    "<iframe src='/inner'></iframe></body></html>");
    ASSERT_TRUE(view);
    auto selected = [&] {
        std::optional<std::string> text;
        PageChannel::evaluate(view, nullptr,
                              "String(frames[0].getSelection()) + '|' + String(getSelection())",
                              [&](PageChannel::Result result) { text = result ? *result : result.error(); });
        runMainLoopUntil([&] { return text.has_value(); }, 5);
        return text.value_or("no answer");
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return selected() == "\"|\""; }, 10)) << selected();
    auto* finder = webkit_web_view_get_find_controller(view);
    bool found = false;
    gulong handler = g_signal_connect(
        finder, "found-text",
        G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) { *static_cast<bool*>(data) = true; }),
        &found);

    xdotool("key ctrl+f");
    ASSERT_TRUE(runMainLoopUntil([&] { return content->windowModel().findBar().isFindBarPresented(); }, 5));
    runMainLoopFor(0.3);
    xdotool("type --delay 30 pineapple");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return found && content->windowModel().findBar().findQuery() == "pineapple"; }, 10));
    runMainLoopFor(0.5);
    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !content->windowModel().findBar().isFindBarPresented(); }, 5));
    runMainLoopFor(0.5);
    EXPECT_EQ(selected(), "\"|\"");
    g_signal_handler_disconnect(finder, handler);
}

// A find left behind in another tab ends there too: closing the bar over
// the next tab leaves the first page with no match selected.
TEST_F(CommandPaletteWindowTest, ClosingTheFindBarOverAnotherTabUnselectsTheFirstTabsMatch) {
    auto* apples = openPage("/apples", "<html><head><title>Apples</title></head><body>"
                                       "<p>apple one</p><p>apple two</p></body></html>");
    ASSERT_TRUE(apples);
    BrowserStore& store = content->store();
    const auto applesTab = *store.activeTabID();
    server.serve("/pears", "<html><head><title>Pears</title></head><body><p>pear</p></body></html>");
    store.navigateNewTab(*Url::parse(server.url("/pears")));
    const auto pearsTab = *store.activeTabID();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* view = content->coordinator().existingWebView(pearsTab);
            return view && gtk_widget_get_mapped(GTK_WIDGET(view)) && !webkit_web_view_is_loading(view);
        },
        15));
    store.switchTab(applesTab);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(apples)); }, 5));
    auto selected = [&] {
        std::optional<std::string> text;
        PageChannel::evaluate(apples, nullptr, "String(getSelection())",
                              [&](PageChannel::Result result) { text = result ? *result : result.error(); });
        runMainLoopUntil([&] { return text.has_value(); }, 5);
        return text.value_or("no answer");
    };
    bool found = false;
    gulong handler = g_signal_connect(
        webkit_web_view_get_find_controller(apples), "found-text",
        G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) { *static_cast<bool*>(data) = true; }),
        &found);

    auto& findBar = content->windowModel().findBar();
    xdotool("key ctrl+f");
    ASSERT_TRUE(findFieldTakesTheKeys());
    xdotool("type --delay 30 apple");
    ASSERT_TRUE(runMainLoopUntil([&] { return found && findBar.findQuery() == "apple"; }, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return selected() == "\"apple\""; }, 10)) << selected();

    store.switchTab(pearsTab);
    ASSERT_TRUE(runMainLoopUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(apples)); }, 5));
    findBar.dismissFindBar();
    EXPECT_TRUE(runMainLoopUntil([&] { return selected() == "\"\""; }, 5)) << selected();
    g_signal_handler_disconnect(webkit_web_view_get_find_controller(apples), handler);
}

// The Ctrl+Tab cards' titles take the desktop's text size (its large text)
// as the sidebar's rows of the same tabs do.
TEST_F(CommandPaletteWindowTest, TheSwitchersTitlesGrowWithTheDesktopsTextSize) {
    ScopedTextResolution resolution(1);
    openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    auto titleHeight = [&] {
        auto* title = findWidget<Gtk::Label>(content->tabSwitcher(), [](Gtk::Label& label) {
            return label.has_css_class("orvane-tab-switcher-title") && label.get_mapped();
        });
        return title ? naturalHeight(*title) : 0;
    };
    xdotool("keydown ctrl key Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return titleHeight() > 0; }, 5));
    const int before = titleHeight();
    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil([&] { return titleHeight() >= before + 8; }, 5))
        << "a card's title stayed " << titleHeight() << " pixels high, from " << before;
    xdotool("keyup ctrl");
}

// The address editor of Ctrl+L belongs to its tab: Ctrl+Tab to another tab
// puts it away, so a Return that follows no longer loads the first tab's
// address over the page of the tab switched to.
TEST_F(CommandPaletteWindowTest, AnotherTabShownPutsTheAddressEditorAway) {
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    BrowserStore& store = content->store();
    auto& palette = content->windowModel().palette();
    xdotool("key ctrl+l");
    ASSERT_TRUE(runMainLoopUntil([&] { return fieldText() == server.url("/two"); }, 5));
    xdotool("key ctrl+Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeTabID() == one; }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return !palette.isCommandPalettePresented(); }, 5));
    xdotool("key Return");
    runMainLoopFor(0.5);
    EXPECT_TRUE(activeTabShows(server.url("/one")));
    EXPECT_EQ(store.tab(one)->url->absoluteString(), server.url("/one"));
    EXPECT_EQ(store.tab(two)->url->absoluteString(), server.url("/two"));
}

TEST_F(CommandPaletteWindowTest, ControlTabHeldShowsTheSwitcherAndReleasingSwitches) {
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    for (const char* name : {"one", "two", "three"}) {
        const std::string path = std::string("/") + name;
        server.serve(path, "<html><head><title>Page " + std::string(name) +
                               "</title></head><body style='background:#3a7'>" + name + "</body></html>");
        store.navigateNewTab(*Url::parse(server.url(path)));
        ASSERT_TRUE(activeTabShows(server.url(path)));
    }
    const auto three = store.activeTabID();
    // The page on screen, as the user sees it before pressing the keys.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* view = GTK_WIDGET(content->coordinator().existingWebView(*three));
            return view && gtk_widget_get_mapped(view) && gtk_widget_get_width(view) > 0;
        },
        10))
        << [&] {
               std::string out;
               for (const auto& tab : store.tabs()) {
                   auto* view = GTK_WIDGET(content->coordinator().existingWebView(tab.id));
                   out += tab.title +
                          (view ? (gtk_widget_get_mapped(view) ? " mapped " : " unmapped ") +
                                      std::to_string(gtk_widget_get_width(view)) + "x" +
                                      std::to_string(gtk_widget_get_height(view)) +
                                      (gtk_widget_get_parent(view) ? " parented" : " orphan")
                                : std::string(" none")) +
                          (store.activeTabID() == tab.id ? " active" : "") + "; ";
               }
               return out;
           }();
    auto& switcher = content->tabSwitcher();

    xdotool("keydown ctrl key Tab");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return content->windowModel().tabSwitcher().isTabSwitcherPresented() &&
                   content->tabSwitcherLayer().get_child_revealed();
        },
        5))
        << "cycling " << content->windowModel().tabSwitcher().isTabSwitcherCycling() << " presented "
        << content->windowModel().tabSwitcher().isTabSwitcherPresented() << " cards "
        << content->windowModel().tabSwitcher().tabSwitcherTabs().size() << " palette "
        << owners.palette().isCommandPalettePresented();
    ASSERT_EQ(switcher.cardCount(), 3u);
    EXPECT_EQ(switcher.highlightedTabID(), content->windowModel().tabSwitcher().tabSwitcherSelectedTabID());
    EXPECT_NE(switcher.highlightedTabID(), three);
    // The page just left has a live view: its picture replaces the fallback.
    EXPECT_TRUE(runMainLoopUntil([&] { return switcher.picturedCardCount() >= 1; }, 10));
    EXPECT_EQ(store.activeTabID(), three) << "nothing switches while Control is held";
    const auto highlighted = content->windowModel().tabSwitcher().tabSwitcherSelectedTabID();

    xdotool("keyup ctrl");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->tabSwitcherLayer().get_child_revealed(); }, 5));
    EXPECT_FALSE(content->windowModel().tabSwitcher().isTabSwitcherPresented());
    EXPECT_EQ(store.activeTabID(), highlighted);
}

// Next Recent Tab recorded as a chord without Control cycles while its
// modifiers are held and switches once the last of them is let go.
TEST_F(CommandPaletteWindowTest, ARecentTabChordWithoutControlSwitchesOnRelease) {
    BrowserStore& store = content->store();
    Preferences::standard().setString("OrvaneShortcut.nextRecentTab", "Option-Shift-J");
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    auto& model = content->windowModel().tabSwitcher();

    xdotool("keydown alt keydown shift key j");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return model.isTabSwitcherPresented() && content->tabSwitcherLayer().get_child_revealed(); },
        5));
    ASSERT_EQ(model.tabSwitcherSelectedTabID(), one);
    xdotool("keyup shift");
    runMainLoopFor(0.3);
    EXPECT_TRUE(model.isTabSwitcherCycling()) << "Alt is still held";
    EXPECT_EQ(store.activeTabID(), two);
    xdotool("keyup alt");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->tabSwitcherLayer().get_child_revealed(); }, 5));
    EXPECT_FALSE(model.isTabSwitcherPresented());
    EXPECT_EQ(store.activeTabID(), one);
}

// Ctrl+W with Ctrl still held closes the tab shown: its card leaves the
// switcher, and letting go switches to a tab that is still open.
TEST_F(CommandPaletteWindowTest, ControlWDuringTheCycleTakesTheClosedTabsCardAway) {
    BrowserStore& store = content->store();
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    auto& model = content->windowModel().tabSwitcher();
    auto& switcher = content->tabSwitcher();

    xdotool("keydown ctrl key Tab");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return model.isTabSwitcherPresented() && content->tabSwitcherLayer().get_child_revealed(); },
        5));
    ASSERT_EQ(switcher.cardCount(), 2u);
    xdotool("key w");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return std::none_of(store.tabs().begin(), store.tabs().end(),
                                [&](const BrowserTab& tab) { return tab.id == two; });
        },
        5));
    EXPECT_TRUE(runMainLoopUntil([&] { return switcher.cardCount() == 1; }, 5)) << switcher.cardCount();
    EXPECT_EQ(switcher.highlightedTabID(), one);
    xdotool("keyup ctrl");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->tabSwitcherLayer().get_child_revealed(); }, 5));
    EXPECT_EQ(store.activeTabID(), one);
}

// A page that names itself while Ctrl is held shows its new title on its card.
TEST_F(CommandPaletteWindowTest, AControlTabCardTakesTheTitleThePageGetsMeanwhile) {
    BrowserStore& store = content->store();
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    server.serve("/late",
                 "<html><head><title>Waiting</title></head><body>late<script>"
                 "setTimeout(() => { document.title = 'Loaded Title'; }, 1000);</script></body></html>");
    store.navigateNewTab(*Url::parse(server.url("/late")));
    ASSERT_TRUE(activeTabShows(server.url("/late")));
    const auto late = store.activeTabID();
    auto& model = content->windowModel().tabSwitcher();
    auto cardShows = [&](const std::string& title) { return holdsLabel(content->tabSwitcherLayer(), title); };

    xdotool("keydown ctrl key Tab");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return model.isTabSwitcherPresented() && content->tabSwitcherLayer().get_child_revealed(); },
        5));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tab(*late)->title == "Loaded Title"; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return cardShows("Loaded Title"); }, 5));
    EXPECT_FALSE(cardShows("Waiting"));
    xdotool("keyup ctrl");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTabID() == two; }, 5));
}

// Control let go while another window has the keyboard never reaches this
// one: the cycle ends when the window loses the keyboard, as on a release.
TEST_F(CommandPaletteWindowTest, ControlTabCycleEndsWhenTheWindowLosesTheKeyboard) {
    BrowserStore& store = content->store();
    const auto [one, two] = openPagesOneAndTwo();
    ASSERT_FALSE(HasFailure());
    auto& model = content->windowModel().tabSwitcher();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->is_active(); }, 5));

    xdotool("keydown ctrl key Tab");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return model.isTabSwitcherPresented() && content->tabSwitcherLayer().get_child_revealed(); },
        5));
    ASSERT_EQ(model.tabSwitcherSelectedTabID(), one);
    Gtk::Window other;
    other.set_title("other program");
    other.set_default_size(200, 200);
    other.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->is_active() && other.is_active(); }, 5));
    // Control is still down here; its release would go to the other window.
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->tabSwitcherLayer().get_child_revealed(); }, 5))
        << "the switcher stays over the page";
    EXPECT_FALSE(model.isTabSwitcherCycling());
    EXPECT_EQ(store.activeTabID(), one);
    xdotool("keyup ctrl");
    other.close();
}

// Escape with Control still held puts the switcher away and stays on the tab
// it started from; the page does not see the Escape.
TEST_F(CommandPaletteWindowTest, EscapeWithControlHeldLeavesTheSwitcherOnTheSameTab) {
    BrowserStore& store = content->store();
    server.serve("/one", "<html><head><title>One</title></head><body>one</body></html>");
    server.serve("/two", "<html><head><title>Two</title></head><body>two<script>"
                         "window.escapes = 0; document.addEventListener('keydown', e => {"
                         " if (e.key === 'Escape') window.escapes++; });</script></body></html>");
    store.navigateNewTab(*Url::parse(server.url("/one")));
    ASSERT_TRUE(activeTabShows(server.url("/one")));
    store.navigateNewTab(*Url::parse(server.url("/two")));
    ASSERT_TRUE(activeTabShows(server.url("/two")));
    const auto two = store.activeTabID();
    auto& model = content->windowModel().tabSwitcher();

    xdotool("keydown ctrl key Tab");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return model.isTabSwitcherPresented() && content->tabSwitcherLayer().get_child_revealed(); },
        5));
    ASSERT_NE(model.tabSwitcherSelectedTabID(), two);
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->tabSwitcherLayer().get_child_revealed(); }, 5));
    EXPECT_FALSE(model.isTabSwitcherPresented());
    EXPECT_EQ(store.activeTabID(), two);
    xdotool("keyup ctrl");
    runMainLoopFor(0.3);
    EXPECT_EQ(store.activeTabID(), two);
    WebKitWebView* view = content->coordinator().existingWebView(*two);
    ASSERT_TRUE(view);
    EXPECT_EQ(pageValue(view, "String(window.escapes)"), "0");

    // The next Ctrl+Tab cycles afresh and switches on release.
    xdotool("keydown ctrl key Tab keyup ctrl");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTabID() != two; }, 5));
}
