// The web view coordinator on real WebKit views, against pages served on
// 127.0.0.1: data stores, request rules, load failures, crashed web
// processes, pop-ups, JavaScript panels, zoom, find, export, hosting,
// hibernation on virtual time, the page context and what a closed tab leaves.
#include "BuildConfig.h"
#include "models/SitePermissionConfiguration.h"
#include "models/TabLoadFailure.h"
#include "models/WebInspectorConfiguration.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/ScopedSignalHandler.h"
#include "repositories/InMemoryWorkspaceRepository.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/pages/WebsiteDataStoreRegistry.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/DownloadsStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/FakeEngineStore.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/PrintDialog.h"
#include "uisupport/TestPicture.h"
#include "uisupport/WebProcesses.h"
#include "uisupport/WidgetSearch.h"
#include "web/ScriptDialogPanel.h"
#include "web/WebTab.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"
#include "web/WebsiteDataCleaner.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include <gtk/gtkunixprint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <signal.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

int webProcesses() {
    return static_cast<int>(webProcessIDsBelow("/proc/self").size());
}

Url url(const std::string& text) {
    return *Url::parse(text);
}

bool waitLoaded(WebViewCoordinator& coordinator, const Uuid& tabID, double timeout = 15) {
    return runMainLoopUntil(
        [&] {
            auto* view = coordinator.existingWebView(tabID);
            return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
        },
        timeout);
}

class CoordinatorTest : public EnvironmentTest {
protected:
    LocalHttpServer server;
    FakeEngineStore store;
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::unique_ptr<WebViewCoordinator> coordinator;

    void SetUp() override {
        coordinator = std::make_unique<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                           Preferences::standard(), clock);
        coordinator->attach(store);
    }
    void TearDown() override { coordinator.reset(); }

    Uuid openTab(const std::string& path) {
        auto& tab = store.addTab(url(server.url(path)));
        Uuid id = tab.id;
        coordinator->ensureLoaded(tab);
        EXPECT_TRUE(waitLoaded(*coordinator, id)) << path;
        return id;
    }
    // A new tab's view shown in the window's host, with the engine's stand-in
    // camera; its page still has to be loaded again for the camera to show.
    WebKitWebView* showWithCamera(WebViewHostContainer& host, const std::string& path, Uuid& id) {
        id = openTab(path);
        store.active = id;
        host.update(store.tabList.back(), *coordinator, store, {});
        WebKitWebView* view = coordinator->existingWebView(id);
        EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }, 15));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        return view;
    }
};

std::string cookiePage() {
    return "<html><body>cookies</body></html>";
}

} // namespace

TEST_F(CoordinatorTest, DataStoresShareCookiesByIdentifierAndRequestsCarryTheBrowsersHeaders) {
    env.setVariable("LANGUAGE", "de_DE:fr:en");
    server.route("/set", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.body = cookiePage();
        response.headers["Set-Cookie"] = "session=shared; Path=/";
        return response;
    });
    server.serve("/read", cookiePage());

    // Window 1 sets the cookie in data store X; window 2 reads it in a Space
    // with the same store; a Space with store Y and a private window do not.
    Uuid storeX = Uuid::random(), storeY = Uuid::random();
    Uuid spaceA = Uuid::random(), spaceB = Uuid::random(), spaceC = Uuid::random();
    store.dataStores = {{spaceA, storeX}, {spaceB, storeX}, {spaceC, storeY}};
    auto& setter = store.addTab(url(server.url("/set")), spaceA);
    Uuid setterID = setter.id;
    coordinator->ensureLoaded(setter);
    ASSERT_TRUE(waitLoaded(*coordinator, setterID));

    FakeEngineStore otherStore;
    otherStore.dataStores = store.dataStores;
    WebViewCoordinator otherWindow(WebViewCoordinator::Privacy::normal, Preferences::standard(), clock);
    otherWindow.attach(otherStore);
    WebViewCoordinator privateWindow(WebViewCoordinator::Privacy::isPrivate, Preferences::standard(), clock);
    privateWindow.attach(otherStore);

    struct Case {
        WebViewCoordinator* window;
        Uuid space;
        bool seesCookie;
    } cases[] = {
        {&otherWindow, spaceB, true}, {&otherWindow, spaceC, false}, {&privateWindow, spaceB, false}};
    for (const auto& item : cases) {
        Uuid tabID = Uuid::random();
        auto& tab = otherStore.addTab(url(server.url("/read")), item.space);
        tabID = tab.id;
        item.window->ensureLoaded(tab);
        ASSERT_TRUE(waitLoaded(*item.window, tabID));
        ASSERT_FALSE(server.requests().empty());
        auto request = server.requests().back();
        EXPECT_EQ(request.path, "/read");
        EXPECT_EQ(request.headers.count("cookie") && request.headers["cookie"] == "session=shared",
                  item.seesCookie);
    }
    EXPECT_EQ(WebViewCoordinator::sharedDataStore(storeX), WebViewCoordinator::sharedDataStore(storeX));
    EXPECT_NE(WebViewCoordinator::sharedDataStore(storeX), WebViewCoordinator::sharedDataStore(storeY));
    auto registered = WebsiteDataStoreRegistry::registeredIdentifiers();
    EXPECT_NE(std::find(registered.begin(), registered.end(), storeX), registered.end());

    auto request = server.requests().front();
    EXPECT_NE(request.headers["user-agent"].find(std::string("Orvane/") + ORVANE_VERSION), std::string::npos)
        << request.headers["user-agent"];
    EXPECT_NE(request.headers["user-agent"].find("Safari/605.1.15"), std::string::npos);
    EXPECT_EQ(request.headers["accept-language"], "de-DE, de;q=0.9, fr;q=0.8, en;q=0.7");
}

TEST_F(CoordinatorTest, LoadFailuresReachTheStoreWithTheirErrorKind) {
    // A port nobody listens on, a malformed name that fails in the resolver
    // without asking any server, a port kept for mail and the like; a 404
    // page is no failure.
    int closedPort = 0;
    {
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    server.serve("/missing", "<p>not here</p>", "text/html", 404);
    struct Case {
        std::string address;
        std::optional<TabLoadFailure::Kind> kind;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", TabLoadFailure::Kind::connectionFailure},
        {"http://no..such.invalid/", TabLoadFailure::Kind::dnsFailure},
        // Refused by the engine, which shows a blank page and reports nothing.
        {"http://127.0.0.1:9/", TabLoadFailure::Kind::generic},
        {server.url("/missing"), std::nullopt},
    };
    for (const auto& item : cases) {
        store.failures.clear();
        auto& tab = store.addTab(url(item.address));
        Uuid id = tab.id;
        coordinator->ensureLoaded(tab);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* view = coordinator->existingWebView(id);
                return !store.failures.empty() ||
                       (view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view));
            },
            20))
            << item.address;
        if (!item.kind) {
            EXPECT_TRUE(store.failures.empty()) << item.address;
            continue;
        }
        ASSERT_EQ(store.failures.size(), 1u) << item.address;
        EXPECT_EQ(store.failures[0].first, id);
        auto failure = TabLoadFailure::make(store.failures[0].second, std::nullopt);
        ASSERT_TRUE(failure) << store.failures[0].second.domain << " " << store.failures[0].second.code;
        EXPECT_EQ(failure->kind, *item.kind) << item.address << ": " << store.failures[0].second.domain << " "
                                             << store.failures[0].second.code;
    }
}

TEST_F(CoordinatorTest, AKilledWebProcessReloadsTheShownTabOnceAndReportsTheRest) {
    server.route("/page", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.body = "<p>page</p>";
        response.headers["Cache-Control"] = "no-store";
        return response;
    });
    Uuid shown = openTab("/page");
    Uuid background = openTab("/page");
    store.active = shown;
    int requests = server.requestCount("/page");

    // First crash of the shown tab: a silent reload.
    webkit_web_view_terminate_web_process(coordinator->existingWebView(shown));
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/page") == requests + 1; }, 15));
    EXPECT_TRUE(store.terminations.empty());
    ASSERT_TRUE(waitLoaded(*coordinator, shown));

    // Again 59 s later: the recovery page.
    clock->advance(Seconds(59));
    webkit_web_view_terminate_web_process(coordinator->existingWebView(shown));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.terminations.size() == 1; }, 15));
    EXPECT_EQ(store.terminations[0], shown);

    // A background tab is reported at once, without a reload.
    webkit_web_view_terminate_web_process(coordinator->existingWebView(background));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.terminations.size() == 2; }, 15));
    EXPECT_EQ(store.terminations[1], background);
    EXPECT_EQ(server.requestCount("/page"), requests + 1);

    // Closed, a tab leaves nothing behind, the time of its crash included.
    for (const auto& closed : {shown, background}) {
        coordinator->removeWebView(closed, HibernationData::discard);
        EXPECT_FALSE(coordinator->holdsTab(closed));
    }
}

TEST_F(CoordinatorTest, AReloadEndsAPageWhoseScriptNeverEnds) {
    int served = 0;
    server.route("/page", [&served](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        // The first copy of the page takes its web process for good once loaded.
        response.body = ++served == 1 ? "<title>stuck</title><script>addEventListener('load', () =>"
                                        " setTimeout(() => { for (;;) {} }, 50));</script>"
                                      : "<title>fresh</title><p>page</p>";
        response.headers["Cache-Control"] = "no-store";
        return response;
    });
    Uuid id = openTab("/page");
    store.active = id;
    WebKitWebView* view = coordinator->existingWebView(id);
    runMainLoopUntil([] { return false; }, 0.5);

    // Pressed once, before WebKit has noticed: the page loads again once it has.
    coordinator->reload(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return served == 2; }, 20));
    auto titled = [&](const char* title) {
        return runMainLoopUntil(
            [&] {
                const char* shown = webkit_web_view_get_title(view);
                return shown && std::strcmp(shown, title) == 0;
            },
            15);
    };
    EXPECT_TRUE(titled("fresh"));
    EXPECT_EQ(coordinator->existingWebView(id), view);
    EXPECT_TRUE(store.terminations.empty());

    // A page that answers is only reloaded.
    coordinator->reload(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return served == 3; }, 15));
    ASSERT_TRUE(waitLoaded(*coordinator, id));
    runMainLoopUntil([] { return false; }, 4);
    EXPECT_TRUE(webkit_web_view_get_is_web_process_responsive(view));
    EXPECT_EQ(served, 3);
}

// Sent elsewhere, a page whose script never ends would never begin to leave:
// the tab stayed on it, loading for good.
TEST_F(CoordinatorTest, AnAddressTypedOverAPageWhoseScriptNeverEndsLoads) {
    server.serve("/stuck", "<title>stuck</title><p>stuck</p>");
    server.serve("/next", "<title>next</title><p>next</p>");
    Uuid id = openTab("/stuck");
    store.active = id;
    WebKitWebView* view = coordinator->existingWebView(id);
    webkit_web_view_evaluate_javascript(view, "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    runMainLoopFor(0.5);

    coordinator->load(url(server.url("/next")), id);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const char* title = webkit_web_view_get_title(view);
            return title && std::strcmp(title, "next") == 0 && !webkit_web_view_is_loading(view);
        },
        20));
    EXPECT_EQ(coordinator->existingWebView(id), view);
    EXPECT_EQ(webkit_web_view_get_uri(view), server.url("/next"));
    EXPECT_TRUE(store.terminations.empty());
}

// A page whose script never ends reads nothing from the window, its close
// included: its process would go on taking a core after its tab is gone.
TEST_F(CoordinatorTest, AClosedTabWhoseScriptNeverEndsTakesItsWebProcessWithIt) {
    server.serve("/other", "<p>other</p>");
    server.serve("/stuck", "<title>stuck</title><p>stuck</p>");
    Uuid other = openTab("/other");
    const auto before = webProcessIDsBelow("/proc/self");
    Uuid id = openTab("/stuck");
    std::set<int> stuckProcesses;
    for (int process : webProcessIDsBelow("/proc/self"))
        if (!before.contains(process))
            stuckProcesses.insert(process);
    ASSERT_FALSE(stuckProcesses.empty());
    webkit_web_view_evaluate_javascript(coordinator->existingWebView(id), "for (;;) {}", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    runMainLoopFor(0.5);

    bool closed = false;
    coordinator->askPageToClose(id, [&] {
        coordinator->removeWebView(id, HibernationData::discard);
        closed = true;
    });
    clock->advance(Seconds(3));
    ASSERT_TRUE(runMainLoopUntil([&] { return closed; }, 5));
    runMainLoopFor(0.5);
    clock->advance(Seconds(3));
    auto stuckLeft = [&] {
        const auto now = webProcessIDsBelow("/proc/self");
        return std::count_if(stuckProcesses.begin(), stuckProcesses.end(),
                             [&](int process) { return now.contains(process); });
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return stuckLeft() == 0; }, 15)) << stuckLeft();
    // The other tab's page goes on as it was.
    EXPECT_EQ(pageValue(coordinator->existingWebView(other), "document.body.textContent"), "other");
    EXPECT_TRUE(store.terminations.empty());
}

TEST_F(CoordinatorTest, PopUpsOpenAsTabsUnlessTheSiteDeniesThem) {
    server.serve("/opener", "<p>opener</p>");
    server.serve("/popup", "<p>popup</p>");
    Uuid opener = openTab("/opener");
    auto openerURL = url(server.url("/opener"));
    WebKitWebView* view = coordinator->existingWebView(opener);

    for (auto decision : {SitePermissionDecision::deny, SitePermissionDecision::allow}) {
        SitePermissionConfiguration::setDecision(Preferences::standard(), decision,
                                                 SitePermission::popupWindows, openerURL);
        store.popups.clear();
        auto opened = pageValue(view, "String(window.open('/popup') !== null)");
        bool allowed = decision != SitePermissionDecision::deny;
        EXPECT_EQ(opened, allowed ? "true" : "false");
        ASSERT_EQ(store.popups.size(), allowed ? 1u : 0u);
        if (!allowed)
            continue;
        EXPECT_EQ(store.popups[0]->absoluteString(), server.url("/popup"));
        Uuid popupID = store.tabList.back().id;
        ASSERT_TRUE(coordinator->hasLoadedWebView(popupID));
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/popup") == 1; }, 15));
        // The page closing its own window closes the tab.
        pageValue(coordinator->existingWebView(popupID), "window.close(); 'closed'");
        EXPECT_TRUE(runMainLoopUntil([&] { return !store.closed.empty(); }, 15));
    }
}

// A click is one user gesture and opens one window, however often the page's
// handler asks; the next click may open the next one.
TEST_F(CoordinatorTest, OneClickOpensAtMostOnePopUp) {
    server.serve("/flood", "<button id='b'>open</button><script>"
                           "window.opened = 0;"
                           "document.getElementById('b').onclick = () => {"
                           "  for (let i = 0; i < 50; ++i) if (window.open('/popup?' + i)) ++window.opened;"
                           "};</script>");
    server.serve("/popup", "<p>popup</p>");
    Uuid opener = openTab("/flood");
    WebKitWebView* view = coordinator->existingWebView(opener);

    // Scripts the program runs in a page count as the user's gesture, like a click.
    pageValue(view, "document.getElementById('b').click(); 'clicked'");
    ASSERT_EQ(store.popups.size(), 1u);
    EXPECT_EQ(store.popups[0]->absoluteString(), server.url("/popup?0"));
    EXPECT_EQ(pageValue(view, "String(window.opened)"), "1");

    pageValue(view, "document.getElementById('b').click(); 'clicked'");
    ASSERT_EQ(store.popups.size(), 2u);
    EXPECT_EQ(store.popups[1]->absoluteString(), server.url("/popup?0"));
    EXPECT_EQ(pageValue(view, "String(window.opened)"), "2");
    EXPECT_EQ(store.tabList.size(), 3u);
}

namespace {

Gtk::Window* shownToplevel(const std::string& name) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_name().raw() == name && window->get_visible())
            return window;
    return nullptr;
}

template <class Widget> Widget* panelPart(ScriptDialogPanel& panel, const std::string& name) {
    return dynamic_cast<Widget*>(findNamed(panel, name));
}

} // namespace

// Each dialog waits in a panel of its own tab, the window's only when the
// tab is shown there, and answers the page with the user's choice.
namespace {

// The tab shown in a window of its own, whose host lays the page's panels over it.
struct ShownTab {
    Gtk::Window window;
    WebViewHostContainer host;
    ShownTab(FakeEngineStore& store, WebViewCoordinator& coordinator, const Uuid& id) {
        window.set_default_size(500, 400);
        window.set_child(host);
        window.present();
        store.active = id;
        host.update(store.tabList.back(), coordinator, store, {});
    }
    ~ShownTab() { window.hide(); }
};

} // namespace

TEST_F(CoordinatorTest, ScriptDialogsAnswerThePageWithTheUsersChoice) {
    server.serve("/panels", "<p>panels</p>");
    server.serve("/next", "<p>next</p>");
    Uuid id = openTab("/panels");
    WebKitWebView* view = coordinator->existingWebView(id);
    ShownTab shown(store, *coordinator, id);
    WebViewHostContainer& host = shown.host;
    struct Case {
        std::string script;
        std::optional<std::string> typed;
        bool confirmed;
        std::string expected;
    } cases[] = {
        {"alert('hi'); 'done'", std::nullopt, true, "done"},
        {"String(confirm('sure?'))", std::nullopt, true, "true"},
        {"String(confirm('sure?'))", std::nullopt, false, "false"},
        {"JSON.stringify(prompt('name?', 'x'))", std::string("typed"), true, "\"typed\""},
        {"JSON.stringify(prompt('name?', 'x'))", std::string(""), true, "\"\""},
        {"JSON.stringify(prompt('name?', 'x'))", std::nullopt, false, "null"},
    };
    for (const auto& item : cases) {
        struct Outcome {
            bool done = false;
            std::string text;
        } outcome;
        webkit_web_view_evaluate_javascript(
            view, item.script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* outcome = static_cast<Outcome*>(data);
                JSCValue* value =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
                if (value) {
                    char* text = jsc_value_to_string(value);
                    outcome->text = text;
                    g_free(text);
                    g_object_unref(value);
                }
                outcome->done = true;
            },
            &outcome);
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15))
            << item.script;
        ScriptDialogPanel* panel = coordinator->scriptDialogPanel(id);
        ASSERT_TRUE(runMainLoopUntil([&] { return panel->get_parent() == &host; }, 5)) << item.script;
        EXPECT_EQ(panelPart<Gtk::Label>(*panel, "javascript-panel-title")->get_text(), "127.0.0.1 says:");
        EXPECT_EQ(shownToplevel("javascript-panel"), nullptr);
        if (item.typed) {
            auto* field = panelPart<Gtk::Entry>(*panel, "javascript-panel-field");
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->get_text(), "x");
            field->set_text(*item.typed);
        }
        panel->respond(item.confirmed);
        ASSERT_TRUE(runMainLoopUntil([&] { return outcome.done; }, 15)) << item.script;
        EXPECT_EQ(outcome.text, item.expected) << item.script;
        EXPECT_EQ(coordinator->scriptDialogPanel(id), nullptr);
    }

    // A page going away asks first; staying keeps it, leaving lets the load go on.
    pageValue(view, "window.onbeforeunload = e => { e.preventDefault(); return ''; }; 'armed'");
    for (bool leave : {false, true}) {
        coordinator->load(url(server.url("/next")), id);
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15));
        ScriptDialogPanel* panel = coordinator->scriptDialogPanel(id);
        EXPECT_EQ(panelPart<Gtk::Button>(*panel, "javascript-panel-ok")->get_label(), "Leave Page");
        panel->respond(leave);
        runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }, leave ? 15 : 1);
        EXPECT_EQ(server.requestCount("/next") > 0, leave);
        // Staying ends the load for the tab, though WebKit still says it loads.
        EXPECT_FALSE(store.isLoading(id)) << leave;
    }
    // So does staying when the user reloads.
    pageValue(view, "window.onbeforeunload = e => { e.preventDefault(); return ''; }; 'armed'");
    coordinator->reload(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.isLoading(id); }, 5));
    coordinator->scriptDialogPanel(id)->respond(false);
    runMainLoopUntil([] { return false; }, 1);
    EXPECT_FALSE(store.isLoading(id));
}

// The shop's answer to an order, counting the ones posted.
LocalHttpServer::Handler orderCounter(int& orders) {
    return [&orders](const LocalHttpServer::Request& request) {
        LocalHttpServer::Response response;
        if (request.method == "POST")
            ++orders;
        response.body = "<p>order " + std::to_string(orders) + "</p>";
        return response;
    };
}

TEST_F(CoordinatorTest, ReloadingAPostedPageAsksBeforeSendingTheFormAgain) {
    int orders = 0;
    server.serve("/shop",
                 "<form method=post action=/order><input name=item value=book><button>Buy</button></form>");
    server.route("/order", orderCounter(orders));
    Uuid id = openTab("/shop");
    WebKitWebView* view = coordinator->existingWebView(id);
    ShownTab shown(store, *coordinator, id);
    WebViewHostContainer& host = shown.host;
    pageValue(view, "document.forms[0].submit(); 'sent'");
    // The POST's page shown: the engine may not say it loads before its answer comes.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return orders == 1 && !webkit_web_view_is_loading(view) &&
                   std::string(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "") ==
                       server.url("/order");
        },
        15));

    // Cancel keeps the page as it is and sends nothing; Send Again sends it once more.
    for (bool resend : {false, true}) {
        coordinator->reload(id);
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15))
            << resend;
        ScriptDialogPanel* panel = coordinator->scriptDialogPanel(id);
        ASSERT_TRUE(runMainLoopUntil([&] { return panel->get_parent() == &host; }, 5));
        EXPECT_EQ(panelPart<Gtk::Button>(*panel, "javascript-panel-ok")->get_label(), "Send Again");
        EXPECT_EQ(orders, 1);
        panel->respond(resend);
        runMainLoopUntil([&] { return orders == 2; }, resend ? 15 : 1);
        EXPECT_EQ(orders, resend ? 2 : 1);
        EXPECT_EQ(coordinator->scriptDialogPanel(id), nullptr);
        runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }, 15);
        EXPECT_FALSE(store.isLoading(id)) << resend;
    }
    // A page fetched without a form reloads as before.
    coordinator->load(url(server.url("/shop")), id);
    ASSERT_TRUE(waitLoaded(*coordinator, id));
    const int fetched = server.requestCount("/shop");
    coordinator->reload(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/shop") > fetched; }, 15));
    EXPECT_EQ(coordinator->scriptDialogPanel(id), nullptr);
}

TEST_F(CoordinatorTest, ClosingATabAsksAPageThatKeepsUnsavedWorkFirst) {
    server.serve("/draft", "<html><body><textarea>draft</textarea></body></html>");
    Uuid id = openTab("/draft");
    WebKitWebView* view = coordinator->existingWebView(id);
    ShownTab shown(store, *coordinator, id);
    int closes = 0;
    auto close = [&] { ++closes; };
    // A page with nothing to keep lets the tab go.
    coordinator->askPageToClose(id, close);
    ASSERT_TRUE(runMainLoopUntil([&] { return closes == 1; }, 15));

    // One that keeps unsaved work asks; the tab stays unless the user leaves,
    // however long the question waits. Busy when asked, longer than the engine
    // waits for its answer, it asks all the same.
    pageValue(view, "window.onbeforeunload = e => { e.preventDefault(); return ''; }; 'armed'");
    auto keepBusy = [&] {
        webkit_web_view_evaluate_javascript(view, "for (const end = Date.now() + 500; Date.now() < end;);",
                                            -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    // Kept, then asked again soon while busy: the wait for the first answer
    // runs out meanwhile and closes nothing.
    coordinator->askPageToClose(id, close);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15));
    clock->advance(Seconds(1.5));
    coordinator->scriptDialogPanel(id)->respond(false);
    keepBusy();
    coordinator->askPageToClose(id, close);
    clock->advance(Seconds(1));
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15));
    coordinator->scriptDialogPanel(id)->respond(false);
    for (auto [leave, busy] : {std::pair{false, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        if (busy)
            keepBusy();
        coordinator->askPageToClose(id, close);
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(id) != nullptr; }, 15))
            << leave;
        ScriptDialogPanel* panel = coordinator->scriptDialogPanel(id);
        EXPECT_EQ(panelPart<Gtk::Button>(*panel, "javascript-panel-ok")->get_label(), "Leave Page");
        // Asked again meanwhile (a second Ctrl+W): still one question.
        coordinator->askPageToClose(id, close);
        clock->advance(Seconds(5));
        EXPECT_EQ(closes, 1);
        panel->respond(leave);
        runMainLoopUntil([&] { return closes == 2; }, leave ? 15 : 1);
        clock->advance(Seconds(5));
        EXPECT_EQ(closes, leave ? 2 : 1) << leave;
        EXPECT_EQ(coordinator->scriptDialogPanel(id), nullptr);
        EXPECT_FALSE(store.isLoading(id)) << leave;
    }

    // A page whose script never ends cannot answer: the tab goes all the same.
    webkit_web_view_evaluate_javascript(view, "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    runMainLoopUntil([] { return false; }, 0.5);
    coordinator->askPageToClose(id, close);
    clock->advance(Seconds(3));
    EXPECT_TRUE(runMainLoopUntil([&] { return closes == 3; }, 5));
    clock->advance(Seconds(3));
    EXPECT_EQ(closes, 3);
}

TEST_F(CoordinatorTest, ZoomStepsFindAndExportsWorkOnTheTabsPage) {
    server.serve("/text",
                 "<html><head><title>Text</title></head><body><p>alpha beta gamma</p></body></html>");
    Uuid id = openTab("/text");

    struct ZoomCase {
        double from;
        int direction;
        double to;
    } zooms[] = {{3.0, +1, 3.0},    {0.5, -1, 0.5},    {1.2, +1, 1.5}, {1.2, -1, 1.1},
                 {1.625, +1, 1.75}, {1.625, -1, 1.25}, {1.0, +1, 1.1}};
    for (const auto& item : zooms) {
        coordinator->setPageZoom(id, item.from);
        coordinator->adjustZoom(id, item.direction);
        EXPECT_DOUBLE_EQ(coordinator->pageZoom(id), item.to) << item.from << " " << item.direction;
    }
    coordinator->resetZoom(id);
    EXPECT_DOUBLE_EQ(coordinator->pageZoom(id), 1.0);

    for (auto [text, expected] : {std::pair{"BETA", true}, std::pair{"delta", false}}) {
        std::optional<bool> found;
        coordinator->find(text, FindDirection::forward, id, [&](bool match) { found = match; });
        ASSERT_TRUE(runMainLoopUntil([&] { return found.has_value(); }, 15)) << text;
        EXPECT_EQ(*found, expected) << text;
    }
    bool called = false;
    coordinator->find("", FindDirection::forward, id, [&](bool) { called = true; });
    coordinator->find("beta", FindDirection::forward, Uuid::random(), [&](bool) { called = true; });
    EXPECT_FALSE(called);

    std::optional<PageDataResult> pdf, archive, missing;
    coordinator->createPDFData(id, [&](PageDataResult result) { pdf = std::move(result); });
    coordinator->createWebArchiveData(id, [&](PageDataResult result) { archive = std::move(result); });
    coordinator->createPDFData(Uuid::random(), [&](PageDataResult result) { missing = std::move(result); });
    ASSERT_TRUE(missing && !*missing);
    EXPECT_EQ(missing->error().kind, WebContentError::Kind::fileNoSuchFile);
    ASSERT_TRUE(runMainLoopUntil([&] { return pdf && archive; }, 30));
    ASSERT_TRUE(*pdf) << pdf->error().description;
    EXPECT_EQ(std::string(pdf->value().begin(), pdf->value().begin() + 4), "%PDF");
    ASSERT_TRUE(*archive) << archive->error().description;
    std::string mhtml(archive->value().begin(), archive->value().end());
    EXPECT_NE(mhtml.find("multipart/related"), std::string::npos);
    EXPECT_NE(mhtml.find("Content-Location: " + server.url("/text")), std::string::npos);
    EXPECT_NE(mhtml.find("<title>Text</title>"), std::string::npos);
}

namespace {

int printDialogCount() {
    GListModel* windows = gtk_window_get_toplevels();
    int count = 0;
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        GObjectRef<GObject> window = adoptGObject(G_OBJECT(g_list_model_get_item(windows, i)));
        count += GTK_IS_PRINT_UNIX_DIALOG(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get()));
    }
    return count;
}

} // namespace

TEST_F(CoordinatorTest, PrintingShowsADialogWithoutAPortalAndPrintsWhatItChose) {
    server.serve("/article",
                 "<html><head><title>Printed</title></head><body><p>printed words</p></body></html>");
    Uuid id = openTab("/article");
    WebKitWebView* view = coordinator->existingWebView(id);
    ASSERT_NE(view, nullptr);
    const auto printed = env.root() / "printed.pdf";

    // The Print command: the dialog shows, and Print sends the page to the printer chosen there.
    coordinator->printPage(id);
    ASSERT_TRUE(runMainLoopUntil([] { return openPrintDialog() != nullptr; }, 15));
    ASSERT_TRUE(printToFile(openPrintDialog(), printed));
    ASSERT_TRUE(runMainLoopUntil([&] { return startsAsPDF(printed); }, 30));
    EXPECT_EQ(openPrintDialog(), nullptr);

    // Printed to a file, the page goes by its title, not as "output.pdf", into
    // the documents folder, else the downloads folder, not into the folder the
    // program was started from.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const std::string folder = documents ? documents : Paths::downloadsDirectory().string();
    for (const auto& [title, name] :
         std::vector<std::pair<std::string, std::string>>{{"Printed", "Printed"},
                                                          {"", "127.0.0.1"},
                                                          {"../a/b: c", "-a-b- c"},
                                                          {std::string(300, 'x'), std::string(80, 'x')}}) {
        pageValue(view, "document.title = " + nlohmann::json(title).dump() + "; 'set'");
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return std::string(webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "") ==
                       title;
            },
            15));
        auto operation = adoptGObject(webkit_print_operation_new(view));
        auto settings = WebViewCoordinator::printSettingsFor(view, operation.get());
        EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME), name.c_str())
            << title;
        EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR), folder.c_str());
    }
    // Only the printer chosen, the file is written there under that name.
    pageValue(view, "document.title = 'Printed'; 'set'");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return std::string(webkit_web_view_get_title(view)) == "Printed"; }, 15));
    coordinator->printPage(id);
    ASSERT_TRUE(runMainLoopUntil([] { return openPrintDialog() != nullptr; }, 15));
    {
        auto operation = adoptGObject(webkit_print_operation_new(view));
        auto choice = WebViewCoordinator::printSettingsFor(view, operation.get());
        gtk_print_settings_set_printer(choice.get(), "Print to File");
        gtk_print_unix_dialog_set_settings(openPrintDialog(), choice.get());
        ASSERT_TRUE(runMainLoopUntil(
            [] {
                GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(openPrintDialog());
                return printer && std::string(gtk_printer_get_name(printer)) == "Print to File";
            },
            15));
        gtk_dialog_response(GTK_DIALOG(openPrintDialog()), GTK_RESPONSE_OK);
    }
    const auto named = std::filesystem::path(folder) / "Printed.pdf";
    EXPECT_TRUE(runMainLoopUntil([&] { return startsAsPDF(named); }, 30)) << named;
    std::filesystem::remove(named);

    // The page's own print() gets the same dialog; Cancel prints nothing.
    std::filesystem::remove(printed);
    // A page asking again and again gets the one dialog already open.
    EXPECT_EQ(pageValue(view, "for (let i = 0; i < 5; i++) window.print(); 'asked'"), "asked");
    ASSERT_TRUE(runMainLoopUntil([] { return openPrintDialog() != nullptr; }, 15));
    runMainLoopFor(0.3);
    EXPECT_EQ(printDialogCount(), 1);
    gtk_dialog_response(GTK_DIALOG(openPrintDialog()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(runMainLoopUntil([] { return openPrintDialog() == nullptr; }, 5));
    runMainLoopFor(0.5);
    EXPECT_FALSE(std::filesystem::exists(printed));
}

TEST_F(CoordinatorTest, AWebViewMovesBetweenHostsWithoutReloading) {
    server.serve("/hosted", "<html><body style='background:#3a6'>hosted</body></html>");
    auto& tab = store.addTab(url(server.url("/hosted")));
    BrowserTab hostedTab = tab;
    store.active = tab.id;

    Gtk::Window window;
    window.set_default_size(800, 600);
    Gtk::Box box(Gtk::Orientation::HORIZONTAL);
    WebViewHostContainer first;
    SplitWebViewHostContainer second;
    box.append(first);
    box.append(second);
    window.set_child(box);
    window.present();

    first.update(hostedTab, *coordinator, store, {});
    ASSERT_TRUE(waitLoaded(*coordinator, hostedTab.id));
    auto parentOf = [&] {
        auto* view = coordinator->existingWebView(hostedTab.id);
        return view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return parentOf() == GTK_WIDGET(first.gobj()); }, 15));
    EXPECT_EQ(coordinator->hostedActiveTabID(), hostedTab.id);
    WebKitWebView* view = coordinator->existingWebView(hostedTab.id);

    // The split pane takes the view; the single-page host has left the window.
    box.remove(first);
    second.update(hostedTab, 1, *coordinator, store, {});
    ASSERT_TRUE(runMainLoopUntil([&] { return parentOf() == GTK_WIDGET(second.gobj()); }, 15));
    EXPECT_EQ(second.get_name(), "split-pane-1");
    EXPECT_EQ(coordinator->existingWebView(hostedTab.id), view);
    EXPECT_EQ(server.requestCount("/hosted"), 1);

    // A picture of the page as shown, at the view's own width.
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_width(GTK_WIDGET(view)) > 0; }, 15));
    Image picture;
    bool answered = false;
    coordinator->captureVisiblePage(hostedTab.id, [&](Image image) {
        picture = image;
        answered = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, 15));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), gtk_widget_get_width(GTK_WIDGET(view)));
    window.hide();
}

// The picture a page wakes behind is taken once the window has had no switch
// for a moment: going on through tabs quickly never waits on it, a page hidden
// by then is drawn all the same, and one held by its question holds up none.
TEST_F(CoordinatorTest, APageLeftIsPicturedOnceTheSwitchingStops) {
    // Red, green, blue (the one that asks) and the page shown last.
    const std::vector<std::pair<std::string, int>> pages{
        {"/red", 0}, {"/green", 1}, {"/asks", 2}, {"/shown", -1}};
    std::vector<BrowserTab> tabs;
    for (const auto& [path, channel] : pages) {
        std::string colour = "#000000";
        if (channel >= 0)
            colour.replace(std::size_t(1 + 2 * channel), 2, "ff");
        server.serve(path, "<html><body style='background:" + colour + "'></body></html>");
        tabs.push_back(store.addTab(url(server.url(path))));
    }
    Gtk::Window window;
    window.set_default_size(800, 600);
    WebViewHostContainer host;
    window.set_child(host);
    window.present();
    auto show = [&](const BrowserTab& tab) {
        store.active = tab.id;
        host.update(tab, *coordinator, store, {});
        return runMainLoopUntil(
            [&] {
                auto* view = coordinator->existingWebView(tab.id);
                return coordinator->hostedActiveTabID() == tab.id && view &&
                       !webkit_web_view_is_loading(view) && gtk_widget_get_width(GTK_WIDGET(view)) > 0;
            },
            15);
    };
    for (const auto& tab : tabs)
        ASSERT_TRUE(show(tab));
    runMainLoopFor(0.3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(coordinator->wakeSnapshot(tabs[i].id)) << pages[i].first;
    ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(coordinator->existingWebView(tabs[0].id))));
    // The last page left asks its question out of sight, where it waits.
    webkit_web_view_evaluate_javascript(coordinator->existingWebView(tabs[2].id),
                                        "setTimeout(() => alert('?'))", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->scriptDialogPanel(tabs[2].id) != nullptr; }, 15));

    clock->advance(Seconds(WebViewCoordinator::wakeSnapshotDelay));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return coordinator->wakeSnapshot(tabs[0].id) && coordinator->wakeSnapshot(tabs[1].id); }, 15));
    for (std::size_t i = 0; i < 2; ++i) {
        Image picture = coordinator->wakeSnapshot(tabs[i].id);
        const guint8* centre =
            gdk_pixbuf_get_pixels(picture.get()) +
            gdk_pixbuf_get_height(picture.get()) / 2 * gdk_pixbuf_get_rowstride(picture.get()) +
            gdk_pixbuf_get_width(picture.get()) / 2 * gdk_pixbuf_get_n_channels(picture.get());
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(centre[channel], channel == pages[i].second ? 255 : 0) << pages[i].first;
    }
    EXPECT_FALSE(coordinator->wakeSnapshot(tabs[2].id));
    // The page on screen is taken when it is left.
    EXPECT_FALSE(coordinator->wakeSnapshot(tabs[3].id));
    window.hide();
}

TEST_F(CoordinatorTest, IdlePagesHibernateOnVirtualTimeUnlessInputOrPausedMediaWouldBeLost) {
    server.serve("/before", "<p>before</p>");
    server.serve("/idle", "<p>idle</p>");
    server.serve("/typed", "<input value='start'>");
    server.serve("/frame", "<textarea></textarea>");
    server.serve("/framed", "<p>outer</p><iframe src='/frame'></iframe>");
    server.serve("/editable", "<div contenteditable='plaintext-only'></div>");
    // A clip too small to be the page's main video, paused part way, and
    // another watched to its end.
    const std::string clip = testVideo(env.tmp());
    ASSERT_FALSE(clip.empty());
    server.serve("/clip.webm", clip, "video/webm");
    server.serve("/paused", "<video style='width:320px;height:180px' src='/clip.webm'></video>");
    server.serve("/ended", "<video style='width:320px;height:180px' src='/clip.webm?ended'></video>");

    Uuid idle = openTab("/before");
    coordinator->load(url(server.url("/idle")), idle);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/idle") == 1; }, 15));
    ASSERT_TRUE(waitLoaded(*coordinator, idle));
    coordinator->adjustZoom(idle, 1);
    coordinator->adjustZoom(idle, 1);
    Uuid typed = openTab("/typed");
    Uuid framed = openTab("/framed");
    Uuid editable = openTab("/editable");
    store.active = std::nullopt;

    auto type = [&](const Uuid& id, const std::string& script) {
        pageValue(coordinator->existingWebView(id), script);
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->hasUnsavedInputInSomeFrame(id); }, 15));
    };
    type(typed, "const f = document.querySelector('input'); f.value = 'typed'; "
                "f.dispatchEvent(new Event('input', {bubbles: true})); 'ok'");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return pageValue(coordinator->existingWebView(framed),
                             "String(frames.length && !!frames[0].document.querySelector('textarea'))") ==
                   "true";
        },
        15));
    type(framed, "const t = frames[0].document.querySelector('textarea'); t.value = 'draft'; "
                 "t.dispatchEvent(new Event('input', {bubbles: true})); 'ok'");
    type(editable, "const e = document.querySelector('div'); e.textContent = 'note'; "
                   "e.dispatchEvent(new Event('input', {bubbles: true})); 'ok'");
    Uuid paused = openTab("/paused");
    Uuid ended = openTab("/ended");
    // A page loads its media once it has been shown.
    Gtk::Window window;
    window.set_default_size(800, 600);
    WebViewHostContainer host;
    window.set_child(host);
    window.present();
    auto seek = [&](const Uuid& id, const char* time, const char* state) {
        store.active = id;
        host.update(
            *std::find_if(store.tabList.begin(), store.tabList.end(), [&](auto& t) { return t.id == id; }),
            *coordinator, store, {});
        WebKitWebView* view = coordinator->existingWebView(id);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return pageValue(view, "String(document.querySelector('video').readyState >= 1)") == "true";
            },
            15));
        pageValue(view, std::string("document.querySelector('video').currentTime = ") + time + "; 'ok'");
        ASSERT_TRUE(runMainLoopUntil([&] { return pageValue(view, state) == "true"; }, 15));
    };
    seek(paused, "20", "String(document.querySelector('video').currentTime === 20)");
    seek(ended, "1e9", "String(document.querySelector('video').ended)");
    window.hide();
    store.active = std::nullopt;

    for (auto& tab : store.tabList)
        tab.lastAccessedAt = clock->now();
    // Idle for exactly 900 s at the 15th scan: not yet.
    clock->advance(Seconds(900));
    runMainLoopFor(0.3);
    EXPECT_TRUE(coordinator->hasLoadedWebView(idle));
    clock->advance(Seconds(60));
    ASSERT_TRUE(runMainLoopUntil([&] { return !coordinator->hasLoadedWebView(idle); }, 15));
    EXPECT_TRUE(coordinator->isHibernated(idle));
    EXPECT_TRUE(coordinator->holdsTab(idle));
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->isHibernated(ended); }, 15));
    runMainLoopFor(0.3);
    for (const auto& kept : {typed, framed, editable, paused})
        EXPECT_TRUE(coordinator->hasLoadedWebView(kept));
    EXPECT_FALSE(coordinator->isHibernated(paused)) << "the clip would start again from the beginning";

    // Waking restores the page, its history and its zoom instead of loading the tab's address.
    auto tab =
        std::find_if(store.tabList.begin(), store.tabList.end(), [&](auto& t) { return t.id == idle; });
    coordinator->ensureLoaded(*tab);
    EXPECT_TRUE(coordinator->isRestoring(idle));
    EXPECT_FALSE(coordinator->isHibernated(idle));
    ASSERT_TRUE(waitLoaded(*coordinator, idle));
    ASSERT_TRUE(runMainLoopUntil([&] { return !coordinator->isRestoring(idle); }, 15));
    EXPECT_EQ(webkit_web_view_get_uri(coordinator->existingWebView(idle)), server.url("/idle"));
    EXPECT_TRUE(coordinator->navigationState(idle).canGoBack);
    EXPECT_EQ(server.requestCount("/before"), 1);
    EXPECT_DOUBLE_EQ(coordinator->pageZoom(idle), 1.25);
}

// A form's answer stays loaded however long it is idle: woken from its kept
// state it would post the form again, placing an order twice. Once the tab
// has gone on to a page fetched plainly it sleeps as any other.
TEST_F(CoordinatorTest, AnIdleFormAnswerIsKeptLoadedSoWakingNeverPostsItAgain) {
    int orders = 0;
    server.serve("/shop",
                 "<form method=post action=/order><input name=item value=book><button>Buy</button></form>");
    server.serve("/placed", "<p>placed</p>");
    server.serve("/elsewhere", "<p>elsewhere</p>");
    server.route("/order", orderCounter(orders));
    // The answer shown at the form's address, and one that redirects to a
    // page of its own (which waking fetches plainly).
    server.route("/redirecting", [&](const LocalHttpServer::Request& request) {
        LocalHttpServer::Response response;
        if (request.method == "POST")
            ++orders;
        response.status = 303;
        response.headers["Location"] = "/placed";
        return response;
    });
    // Done once the answer has loaded where it lands: the server counts the
    // order before the window hears that the load began, and the idle scans
    // below come at once.
    auto post = [&](const Uuid& id, const char* action, int expected, const char* landsAt) {
        WebKitWebView* view = coordinator->existingWebView(id);
        pageValue(view, std::string("document.forms[0].action = '") + action +
                            "'; document.forms[0].submit(); 'sent'");
        return runMainLoopUntil(
            [&] {
                const char* shown = webkit_web_view_get_uri(view);
                return orders == expected && !webkit_web_view_is_loading(view) && !store.isLoading(id) &&
                       shown && shown == server.url(landsAt);
            },
            15);
    };
    Uuid answer = openTab("/shop");
    ASSERT_TRUE(post(answer, "/order", 1, "/order"));
    Uuid redirected = openTab("/shop");
    ASSERT_TRUE(post(redirected, "/redirecting", 2, "/placed"));
    EXPECT_EQ(server.requestCount("/placed"), 1);
    store.active = std::nullopt;

    for (auto& tab : store.tabList)
        tab.lastAccessedAt = clock->now();
    clock->advance(Seconds(960));
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->isHibernated(redirected); }, 15));
    runMainLoopFor(0.3);
    EXPECT_TRUE(coordinator->hasLoadedWebView(answer));
    EXPECT_FALSE(coordinator->isHibernated(answer));
    auto tabOf = [&](const Uuid& id) {
        return *std::find_if(store.tabList.begin(), store.tabList.end(), [&](auto& t) { return t.id == id; });
    };
    coordinator->ensureLoaded(tabOf(redirected));
    ASSERT_TRUE(waitLoaded(*coordinator, redirected));
    EXPECT_EQ(webkit_web_view_get_uri(coordinator->existingWebView(redirected)), server.url("/placed"));
    EXPECT_EQ(orders, 2);

    // Gone on to another page, the tab sleeps; woken, it posts nothing.
    coordinator->load(url(server.url("/elsewhere")), answer);
    ASSERT_TRUE(waitLoaded(*coordinator, answer));
    for (auto& tab : store.tabList)
        tab.lastAccessedAt = clock->now();
    clock->advance(Seconds(960));
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->isHibernated(answer); }, 15));
    coordinator->ensureLoaded(tabOf(answer));
    ASSERT_TRUE(runMainLoopUntil([&] { return !coordinator->isRestoring(answer); }, 15));
    ASSERT_TRUE(waitLoaded(*coordinator, answer));
    EXPECT_TRUE(coordinator->navigationState(answer).canGoBack);
    EXPECT_EQ(orders, 2);
}

// A hibernated page takes its web process with it, but not while a pop-up it
// opened still lives in that process; the last of the two ends it.
TEST_F(CoordinatorTest, HibernatedPagesLeaveNoWebProcessUnlessAPopUpSharesIt) {
    server.serve("/lone", "<p>lone</p>");
    server.serve("/opener", "<p>opener</p>");
    server.serve("/popup", "<p>popup</p>");
    Uuid lone = openTab("/lone");
    Uuid opener = openTab("/opener");
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::allow,
                                             SitePermission::popupWindows, url(server.url("/opener")));
    ASSERT_EQ(pageValue(coordinator->existingWebView(opener), "String(window.open('/popup') !== null)"),
              "true");
    Uuid popup = store.tabList.back().id;
    ASSERT_NE(popup, opener);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/popup") == 1; }, 15));
    ASSERT_TRUE(waitLoaded(*coordinator, popup));
    store.active = std::nullopt;
    const int before = webProcesses();

    auto idle = [&](const Uuid& id, bool isIdle) {
        for (auto& tab : store.tabList)
            if (tab.id == id)
                tab.lastAccessedAt = clock->now() + std::chrono::hours(isIdle ? 0 : 2);
    };
    idle(lone, true);
    idle(opener, true);
    idle(popup, false);
    clock->advance(Seconds(960));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return coordinator->isHibernated(lone) && coordinator->isHibernated(opener); }, 15));
    EXPECT_TRUE(runMainLoopUntil([&] { return webProcesses() == before - 1; }, 15)) << webProcesses();
    runMainLoopFor(0.5);
    EXPECT_EQ(webProcesses(), before - 1);
    EXPECT_TRUE(store.terminations.empty());
    EXPECT_EQ(pageValue(coordinator->existingWebView(popup), "document.body.textContent"), "popup");

    idle(popup, true);
    clock->advance(Seconds(960));
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator->isHibernated(popup); }, 15));
    EXPECT_TRUE(runMainLoopUntil([&] { return webProcesses() == before - 2; }, 15)) << webProcesses();
    // A hibernated tab closed: its kept page goes with it.
    coordinator->removeWebView(popup, HibernationData::discard);
    EXPECT_FALSE(coordinator->isHibernated(popup));
    EXPECT_FALSE(coordinator->holdsTab(popup));

    // Woken, the page comes back in a process of its own.
    auto tab =
        std::find_if(store.tabList.begin(), store.tabList.end(), [&](auto& t) { return t.id == lone; });
    coordinator->ensureLoaded(*tab);
    ASSERT_TRUE(waitLoaded(*coordinator, lone));
    EXPECT_EQ(pageValue(coordinator->existingWebView(lone), "document.body.textContent"), "lone");
    EXPECT_TRUE(runMainLoopUntil([&] { return webProcesses() == before - 1; }, 15)) << webProcesses();
}

TEST_F(CoordinatorTest, PageContextLeavesSecretsOnThePageAndAgentActionsNeedTheirPage) {
    server.serve("/login",
                 R"(<html><head><title>Sign in</title><meta name="description" content="Fixture login">
        </head><body><h1>Welcome back</h1>
        <p><label for="user">Username</label><input id="user" value="alice"></p>
        <p><label for="pw">Password</label><input id="pw" type="password" value="hunter2"></p>
        <p><input type="hidden" name="csrf" value="csrf-token-xyz"></p>
        <p><label for="card">Card</label><input id="card" autocomplete="cc-number" value="4111111111111111"></p>
        <p><button>Continue</button> Plans starting at $1,299.00 <a href="/help">Help</a></p>
        <script>window.__orvaneHasUnsavedInput = () => false;</script></body></html>)");
    auto& tab = store.addTab(url(server.url("/login")));
    Uuid id = tab.id;
    store.active = id;
    Gtk::Window window;
    window.set_default_size(1000, 700);
    WebViewHostContainer host;
    window.set_child(host);
    window.present();
    host.update(tab, *coordinator, store, {});
    ASSERT_TRUE(waitLoaded(*coordinator, id));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* view = GTK_WIDGET(coordinator->existingWebView(id));
            return gtk_widget_get_parent(view) && gtk_widget_get_width(view) > 0;
        },
        15));

    std::optional<std::optional<std::string>> text, controls;
    bool settled = false;
    coordinator->waitForAIPageContextSettled(id, [&] { settled = true; });
    for (int i = 0; i < 16 && !settled; ++i)
        clock->advance(Seconds(0.15));
    EXPECT_TRUE(settled);
    // After an agent step the first look waits for a load the step may start.
    bool agentSettled = false;
    coordinator->waitForBrowserAgentPageSettled(id, [&] { agentSettled = true; });
    clock->advance(Seconds(0.6));
    EXPECT_FALSE(agentSettled);
    for (int i = 0; i < 12 && !agentSettled; ++i)
        clock->advance(Seconds(0.25));
    EXPECT_TRUE(agentSettled);
    coordinator->readablePageText(id, [&](std::optional<WebViewCoordinating::ReadablePage> result) {
        text = result ? std::optional(result->text) : std::nullopt;
    });
    coordinator->visiblePageControlsText(id, [&](std::optional<std::string> result) { controls = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return text && controls; }, 15));
    ASSERT_TRUE(*text && *controls);
    for (const char* expected : {"Sign in", "Fixture login", "Welcome back", "input: Username", "Link: Help"})
        EXPECT_NE((*text)->find(expected), std::string::npos) << expected << " in " << **text;
    for (const char* expected :
         {"Visible page controls and links:", "- input (password): Password", "[price: 1299.00]", "[url: "})
        EXPECT_NE((*controls)->find(expected), std::string::npos) << expected << " in " << **controls;
    for (const char* secret : {"hunter2", "csrf-token-xyz", "4111111111111111"}) {
        EXPECT_EQ((*text)->find(secret), std::string::npos) << secret;
        EXPECT_EQ((*controls)->find(secret), std::string::npos) << secret;
    }
    // The page's own globals cannot answer for the program's scripts.
    EXPECT_FALSE(coordinator->hasUnsavedInputInSomeFrame(id));

    // Agent actions run only against the page they were checked on.
    auto click = [](std::optional<std::string> pageURL) {
        return PageActionProposal(PageActionKind::click, "Sign in", std::nullopt, "ref", Uuid::random(),
                                  std::move(pageURL), BrowserAgentControl::Kind::button);
    };
    std::vector<PageActionResult> results;
    auto collect = [&](PageActionResult result) { results.push_back(result); };
    coordinator->performAIPageAction(click(std::nullopt), id, collect);
    coordinator->performAIPageAction(click(server.url("/other")), id, collect);
    coordinator->performAIPageAction(click(server.url("/login")), Uuid::random(), collect);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].message(), "Orvane stopped because the page changed after it was inspected.");
    EXPECT_EQ(results[1].message(), "Orvane stopped because the page changed after it was inspected.");
    EXPECT_EQ(results[2].message(), "That page is not ready for an action.");
    window.hide();
}

namespace {

// What a window gives its store, a real coordinator on the clock among it;
// the store owns the coordinator, which is left in `coordinator`.
BrowserStore::Collaborators withEngine(const std::shared_ptr<VirtualScheduler>& clock,
                                       WebViewCoordinator*& coordinator) {
    auto engine = std::make_shared<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                       Preferences::standard(), clock);
    coordinator = engine.get();
    BrowserStore::Collaborators collaborators;
    collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>();
    collaborators.webCoordinator = std::move(engine);
    collaborators.scheduler = clock;
    return collaborators;
}

// A window's store over a real coordinator on the virtual clock.
struct EngineWindow {
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* coordinator = nullptr;
    BrowserWindowModel window{withEngine(clock, coordinator)};
};

} // namespace

TEST(CoordinatorInWindowStoreTest, PageEventsReachTheWindowsStore) {
    TestEnvironment env;
    LocalHttpServer server;
    server.serve("/page", "<p>page</p>");
    server.serve("/popup", "<p>popup</p>");
    int closedPort = 0;
    {
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserWindowModel window(withEngine(clock, engine));
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;

    BrowserTab failing = store.newTab(url("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(failing.id).has_value(); }, 20));
    EXPECT_EQ(window.pageState().loadFailure(failing.id)->kind, TabLoadFailure::Kind::connectionFailure);

    BrowserTab page = store.newTab(url(server.url("/page")));
    ASSERT_TRUE(waitLoaded(coordinator, page.id));
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.pageState().isLoading(page.id); }, 15));
    EXPECT_EQ(store.activeTabID(), page.id);

    // A page-opened window becomes the store's new, selected tab.
    std::size_t count = store.tabs().size();
    EXPECT_EQ(pageValue(coordinator.existingWebView(page.id), "String(window.open('/popup') !== null)"),
              "true");
    ASSERT_EQ(store.tabs().size(), count + 1);
    ASSERT_NE(store.activeTabID(), page.id);
    Uuid popup = *store.activeTabID();
    EXPECT_TRUE(coordinator.hasLoadedWebView(popup));

    // The page it came from is no longer shown: its crash shows the recovery page.
    webkit_web_view_terminate_web_process(coordinator.existingWebView(page.id));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(page.id).has_value(); }, 15));
    EXPECT_EQ(window.pageState().loadFailure(page.id)->kind, TabLoadFailure::Kind::processTerminated);
}

namespace {

// A download whose first part the server sends at once (enough for the
// engine to look at the content) and whose rest it holds back until the test
// lets it go.
class HeldDownload {
public:
    HeldDownload(LocalHttpServer& server, const std::string& path) {
        soup_server_add_handler(server.server(), path.c_str(), &HeldDownload::handle, this, nullptr);
    }
    bool started() const { return static_cast<bool>(message_); }
    void release() {
        SoupMessageBody* body = soup_server_message_get_response_body(message_.get());
        soup_message_body_append(body, SOUP_MEMORY_STATIC, second, std::strlen(second));
        soup_message_body_complete(body);
        soup_server_message_unpause(message_.get());
        message_.reset();
    }
    static inline const std::string first = std::string(2048, 'a');
    static constexpr const char* second = "the rest";

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
        soup_message_headers_append(headers, "Content-Disposition", "attachment; filename=\"held.bin\"");
        soup_message_headers_set_content_length(headers, goffset(first.size() + std::strlen(second)));
        static_cast<HeldDownload*>(data)->message_ = refGObject(message);
        // The first half goes out on the next turn; the server waits for the rest.
        soup_server_message_pause(message);
        g_idle_add_once(
            [](gpointer message) {
                soup_message_body_append(soup_server_message_get_response_body(SOUP_SERVER_MESSAGE(message)),
                                         SOUP_MEMORY_STATIC, first.data(), first.size());
                soup_server_message_unpause(SOUP_SERVER_MESSAGE(message));
            },
            message);
    }
    GObjectRef<SoupServerMessage> message_;
};

// Tells whether an object still lives, holding no reference to it.
class WeakObject {
public:
    explicit WeakObject(GObject* object) { g_weak_ref_init(&ref_, object); }
    ~WeakObject() { g_weak_ref_clear(&ref_); }
    WeakObject(const WeakObject&) = delete;
    WeakObject& operator=(const WeakObject&) = delete;
    bool alive() { return static_cast<bool>(adoptGObject(static_cast<GObject*>(g_weak_ref_get(&ref_)))); }

private:
    GWeakRef ref_;
};

// Any handler on the object whose data is the pointer.
bool hasHandlerWithData(gpointer object, const void* data) {
    return g_signal_handler_find(object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                 const_cast<void*>(data)) != 0;
}

} // namespace

// Normal windows share one downloads list: a download whose window closes
// while it runs is followed to its end by a window still open.
TEST_F(CoordinatorTest, ADownloadWhoseWindowClosesStillEndsInTheSharedList) {
    HeldDownload held(server, "/held");
    FakeEngineStore otherStore;
    otherStore.downloads = store.downloads;
    auto other = std::make_unique<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                      Preferences::standard(), clock);
    other->attach(otherStore);
    // The window that stays open shows a page of the same network session.
    server.serve("/page", "<p>page</p>");
    openTab("/page");
    auto& tab = otherStore.addTab(url(server.url("/held")));
    other->ensureLoaded(tab);
    DownloadsStore& downloads = *store.downloads;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return held.started() && !downloads.items().empty() && downloads.items().front().isActive(); },
        15));

    other.reset();
    held.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.items().front().isActive(); }, 15));
    EXPECT_EQ(downloads.items().front().phase, DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(readFile(WebViewCoordinator::downloadsFolder() / "held.bin"),
              HeldDownload::first + HeldDownload::second);
    EXPECT_EQ(coordinator->activeDownloadCount(), 0u);
}

// Closing a tab through the window's store leaves nothing of it in the
// engine, whatever it was doing: hibernated, crashed or downloading. A view
// still held elsewhere keeps no handler of its tab, and what it does later
// reaches neither the store nor the coordinator; the download goes on to
// its file.
TEST(CoordinatorInWindowStoreTest, AClosedTabLeavesNothingBehindAndHearsNothingMore) {
    TestEnvironment env;
    LocalHttpServer server;
    server.serve("/page", "<p>page</p>");
    server.serve("/after", "<title>after</title><p>after</p>");
    HeldDownload held(server, "/held");
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserWindowModel window(withEngine(clock, engine));
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;
    auto open = [&] {
        Uuid id = store.newTab(url(server.url("/page"))).id;
        EXPECT_TRUE(waitLoaded(coordinator, id));
        return id;
    };

    // What a closed tab's view could still reach: the view, its content
    // manager and its find controller, each with handlers whose data is the tab.
    struct Held {
        GObjectRef<WebKitWebView> view;
        const WebTab* tab;
        std::vector<GObjectRef<GObject>> objects;
    };
    auto hold = [&](const Uuid& id) {
        WebKitWebView* view = coordinator.existingWebView(id);
        Held kept{refGObject(view), WebTab::of(view), {}};
        for (gpointer object : {gpointer(view), gpointer(webkit_web_view_get_user_content_manager(view)),
                                gpointer(webkit_web_view_get_find_controller(view))})
            kept.objects.push_back(refGObject(G_OBJECT(object)));
        EXPECT_TRUE(kept.tab);
        EXPECT_TRUE(hasHandlerWithData(view, kept.tab));
        return kept;
    };
    auto keepsHandlers = [](const Held& kept) {
        return std::any_of(kept.objects.begin(), kept.objects.end(),
                           [&](const auto& object) { return hasHandlerWithData(object.get(), kept.tab); });
    };

    // Hibernated: its page goes with every handler; the tab keeps its state.
    Uuid hibernatedID = open();
    Uuid shown = open();
    Held hibernated = hold(hibernatedID);
    clock->advance(Seconds(WebViewCoordinator::idleInterval + 2 * WebViewCoordinator::scanInterval));
    ASSERT_TRUE(runMainLoopUntil([&] { return coordinator.isHibernated(hibernatedID); }, 15));
    EXPECT_FALSE(keepsHandlers(hibernated));

    // Crashed in the background: the tab keeps the time of the crash.
    Uuid crashedID = open();
    store.switchTab(shown);
    Held crashed = hold(crashedID);
    bool crashArrived = false;
    ScopedSignalHandler crashSeen =
        ScopedSignalHandler::connect(crashed.view.get(), "web-process-terminated",
                                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                    gpointer data) { *static_cast<bool*>(data) = true; }),
                                     &crashArrived);
    webkit_web_view_terminate_web_process(crashed.view.get());
    ASSERT_TRUE(runMainLoopUntil([&] { return crashArrived; }, 15));
    crashSeen.disconnect();
    ASSERT_TRUE(window.pageState().loadFailure(crashedID));
    EXPECT_EQ(window.pageState().loadFailure(crashedID)->kind, TabLoadFailure::Kind::processTerminated);

    // Downloading: the page's navigation became a download that is still running.
    Uuid downloadingID = open();
    store.switchTab(shown);
    coordinator.load(url(server.url("/held")), downloadingID);
    DownloadsStore& downloads = store.downloadsStore();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return held.started() && !downloads.items().empty() && downloads.items().front().isActive(); },
        15));
    EXPECT_TRUE(coordinator.navigationBecameDownload(downloadingID));
    WeakObject downloadingView(G_OBJECT(coordinator.existingWebView(downloadingID)));

    for (const Uuid& id : {hibernatedID, crashedID, downloadingID}) {
        ASSERT_TRUE(coordinator.holdsTab(id));
        store.closeTab(id);
        EXPECT_FALSE(coordinator.holdsTab(id));
    }
    EXPECT_EQ(coordinator.loadedTabIDs(), std::vector<Uuid>{shown});
    EXPECT_FALSE(coordinator.isHibernated(hibernatedID));
    EXPECT_FALSE(coordinator.navigationBecameDownload(downloadingID));
    EXPECT_FALSE(window.pageState().loadFailure(crashedID));
    // A picture of the page that arrives after its tab has gone is not kept.
    coordinator.storeWakeSnapshot(adoptImage(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4)),
                                  hibernatedID);
    EXPECT_FALSE(coordinator.holdsTab(hibernatedID));
    EXPECT_FALSE(coordinator.wakeSnapshot(hibernatedID));
    for (const Held* kept : {&hibernated, &crashed})
        EXPECT_FALSE(keepsHandlers(*kept));

    // The download outlives its tab and ends in its file.
    held.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.items().front().isActive(); }, 15));
    EXPECT_EQ(downloads.items().front().phase, DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(readFile(WebViewCoordinator::downloadsFolder() / "held.bin"),
              HeldDownload::first + HeldDownload::second);
    EXPECT_EQ(coordinator.activeDownloadCount(), 0u);
    // Its download done, nothing holds the closed tab's view any more.
    EXPECT_TRUE(runMainLoopUntil([&] { return !downloadingView.alive(); }, 5));

    // The views the test still holds load a page and lose their process:
    // none of it reaches the store or brings the tabs back.
    const std::vector<BrowserTab> before = store.tabs();
    const std::array<const Held*, 2> closedViews{&hibernated, &crashed};
    for (const Held* kept : closedViews)
        webkit_web_view_load_uri(kept->view.get(), server.url("/after").c_str());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return server.requestCount("/after") == 2 &&
                   std::none_of(closedViews.begin(), closedViews.end(), [](const Held* kept) {
                       return webkit_web_view_is_loading(kept->view.get());
                   });
        },
        15));
    int crashes = 0;
    std::vector<ScopedSignalHandler> crashesSeen;
    for (const Held* kept : closedViews) {
        crashesSeen.push_back(
            ScopedSignalHandler::connect(kept->view.get(), "web-process-terminated",
                                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                                        gpointer data) { ++*static_cast<int*>(data); }),
                                         &crashes));
        webkit_web_view_terminate_web_process(kept->view.get());
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return crashes == 2; }, 15));
    // What the views' signals would have queued runs now.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(store.tabs(), before);
    for (const Uuid& id : {hibernatedID, crashedID})
        EXPECT_FALSE(window.pageState().loadFailure(id));
    for (const Uuid& id : {hibernatedID, crashedID, downloadingID})
        EXPECT_FALSE(coordinator.holdsTab(id));
    EXPECT_EQ(coordinator.loadedTabIDs(), std::vector<Uuid>{shown});
}

// A deleted Space's data store goes once its data is cleared, and so does one
// that clearing browsing data woke for a deleted Space: kept, each would hold
// threads here and a session in the network process for the rest of the run.
// A store that a remaining Space shares stays; an id asked for again gets a
// session anew.
TEST(CoordinatorInWindowStoreTest, ADeletedSpacesDataStoreGoesOnceItsDataIsCleared) {
    TestEnvironment env;
    LocalHttpServer server;
    server.serve("/page", "<p>page</p>");
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserWindowModel window(withEngine(clock, engine));
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;

    const Uuid firstStore = store.dataStoreID(store.activeSpaceID());
    const BrowserSpace own = store.createSpace({.name = "Own"});
    const Uuid ownPage = store.newTab(url(server.url("/page"))).id;
    ASSERT_TRUE(waitLoaded(coordinator, ownPage));
    const BrowserSpace sharing = store.createSpace({.name = "Sharing", .dataStoreID = firstStore});
    const Uuid sharingPage = store.newTab(url(server.url("/page"))).id;
    ASSERT_TRUE(waitLoaded(coordinator, sharingPage));
    ASSERT_NE(own.dataStoreID, firstStore);

    WeakObject ownSession(G_OBJECT(WebViewCoordinator::sharedDataStore(own.dataStoreID)));
    WeakObject firstSession(G_OBJECT(WebViewCoordinator::sharedDataStore(firstStore)));
    store.deleteSpace(sharing.id);
    store.deleteSpace(own.id);
    EXPECT_TRUE(runMainLoopUntil([&] { return !ownSession.alive(); }, 15));
    EXPECT_FALSE(WebViewCoordinator::holdsDataStore(own.dataStoreID));
    EXPECT_TRUE(firstSession.alive());
    EXPECT_TRUE(WebViewCoordinator::holdsDataStore(firstStore));

    // Clearing browsing data reaches every store ever made, the deleted
    // Space's too; the one it made for that goes again, the one in use stays.
    WebsiteDataCleaner cleaner(nullptr);
    for (const Uuid& id : {own.dataStoreID, firstStore}) {
        bool done = false;
        cleaner.removeData(id, std::nullopt, {}, [&] { done = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 15));
    }
    EXPECT_FALSE(WebViewCoordinator::holdsDataStore(own.dataStoreID));
    EXPECT_TRUE(firstSession.alive());

    WeakObject again(G_OBJECT(WebViewCoordinator::sharedDataStore(own.dataStoreID)));
    EXPECT_TRUE(again.alive());
    EXPECT_TRUE(WebViewCoordinator::holdsDataStore(own.dataStoreID));
}

// Each finished load leaves one visit in the history file, titled with the
// page's title even when the engine tells it after the load finished.
TEST(CoordinatorInWindowStoreTest, HistoryVisitsCarryThePagesTitle) {
    TestEnvironment env;
    LocalHttpServer server;
    server.serve("/titled", "<html><head><title>Static Title</title></head><body>page</body></html>");
    server.serve("/late",
                 "<html><body>late<script>addEventListener('load', () =>"
                 " setTimeout(() => { document.title = 'Late Title'; }, 50));</script></body></html>");
    server.serve("/untitled", "<html><body>no title</body></html>");
    PersistenceService persistence(env.tmp() / "stores" / "History.sqlite",
                                   PersistenceSyncConfiguration::localOnly());
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserStore::Collaborators collaborators = withEngine(clock, engine);
    collaborators.historyRepository = std::make_shared<SqliteHistoryRepository>(persistence);
    BrowserWindowModel window(collaborators);
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;

    auto stored = [&] {
        persistence.waitForPendingWrites();
        std::map<std::string, std::vector<std::string>> titles; // by address
        for (const auto& visit : persistence.history("", std::nullopt, 100, 0))
            titles[visit.url().absoluteString()].push_back(visit.title());
        return titles;
    };
    for (const char* path : {"/titled", "/late", "/untitled"}) {
        BrowserTab tab = store.newTab(url(server.url(path)));
        ASSERT_TRUE(waitLoaded(coordinator, tab.id)) << path;
    }
    const std::map<std::string, std::vector<std::string>> expected{
        {server.url("/titled"), {"Static Title"}},
        {server.url("/late"), {"Late Title"}},
        {server.url("/untitled"), {"127.0.0.1"}},
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return stored() == expected; }, 15));
    EXPECT_EQ(stored(), expected);
}

// A woken tab keeps its title while its page comes back, and when it cannot:
// the new view names no title until the page has one, and the row had shown
// the site's host.
TEST(CoordinatorInWindowStoreTest, AWokenTabKeepsItsTitleWhileItsPageComesBack) {
    TestEnvironment env;
    auto server = std::make_unique<LocalHttpServer>();
    server->route("/slept", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response page;
        page.headers["Cache-Control"] = "no-store"; // the restore asks the server again
        page.body = "<title>Slept page</title><p>slept</p>";
        return page;
    });
    server->serve("/other", "<p>other</p>");
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserWindowModel window(withEngine(clock, engine));
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;
    auto titleOf = [&](const Uuid& id) {
        auto tab = std::find_if(store.tabs().begin(), store.tabs().end(),
                                [&](const BrowserTab& t) { return t.id == id; });
        return tab == store.tabs().end() ? std::string() : tab->title;
    };

    const Uuid slept = store.newTab(url(server->url("/slept"))).id;
    ASSERT_TRUE(waitLoaded(coordinator, slept));
    ASSERT_TRUE(runMainLoopUntil([&] { return titleOf(slept) == "Slept page"; }, 10));
    const Uuid other = store.newTab(url(server->url("/other"))).id;
    ASSERT_TRUE(waitLoaded(coordinator, other));
    auto idle = [&] {
        store.switchTab(other);
        clock->advance(Seconds(WebViewCoordinator::idleInterval + 2 * WebViewCoordinator::scanInterval));
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinator.isHibernated(slept); }, 15));
    };
    std::vector<std::string> titles;
    sigc::connection watch = store.tabs.signalItemsChanged().connect(
        [&](const ItemChanges&) { titles.push_back(titleOf(slept)); });
    auto wake = [&] {
        titles.clear();
        store.switchTab(slept);
        coordinator.ensureLoaded(*store.activeTab()); // as the page host does
        ASSERT_TRUE(coordinator.isRestoring(slept));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return !coordinator.isRestoring(slept) && !window.pageState().isLoading(slept); }, 15));
    };

    idle();
    const int requests = server->requestCount("/slept");
    wake();
    runMainLoopUntil([&] { return titleOf(slept) == "Slept page"; }, 5);
    EXPECT_EQ(server->requestCount("/slept"), requests + 1);
    ASSERT_FALSE(titles.empty());
    for (const auto& title : titles)
        EXPECT_EQ(title, "Slept page");
    EXPECT_EQ(titleOf(slept), "Slept page");

    // The site gone: the tab shows its recovery page under its own title.
    idle();
    server.reset();
    wake();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(slept).has_value(); }, 15));
    runMainLoopFor(0.5);
    watch.disconnect();
    for (const auto& title : titles)
        EXPECT_EQ(title, "Slept page");
    EXPECT_EQ(titleOf(slept), "Slept page");
}

TEST(CoordinatorInWindowStoreTest, ATabKeepsItsAddressWhenItsWebProcessDies) {
    TestEnvironment env;
    LocalHttpServer server;
    server.route("/page", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.body = "<html><head><title>Kept</title></head><body>page</body></html>";
        response.headers["Cache-Control"] = "no-store";
        return response;
    });
    auto clock = std::make_shared<VirtualScheduler>();
    WebViewCoordinator* engine = nullptr;
    BrowserWindowModel window(withEngine(clock, engine));
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine;
    const Url address = url(server.url("/page"));
    const std::set<int> before = webProcessIDsBelow("/proc/self");
    // Killed from outside, as the kernel or the user does: the engine then
    // reports the page without any address.
    auto killPage = [&] {
        std::set<int> pages = webProcessIDsBelow("/proc/self");
        for (int process : before)
            pages.erase(process);
        ASSERT_FALSE(pages.empty());
        for (int process : pages)
            ::kill(process, SIGKILL);
    };
    auto tabURL = [&](const Uuid& id) {
        auto tab = std::find_if(store.tabs().begin(), store.tabs().end(),
                                [&](const BrowserTab& t) { return t.id == id; });
        return tab == store.tabs().end() ? std::nullopt : tab->url;
    };

    BrowserTab tab = store.newTab(address);
    ASSERT_TRUE(waitLoaded(coordinator, tab.id));
    int requests = server.requestCount("/page");

    // The first death of the shown page reloads it.
    killPage();
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/page") == requests + 1; }, 15));
    ASSERT_TRUE(waitLoaded(coordinator, tab.id));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeTab()->title == "Kept"; }, 10));
    EXPECT_EQ(tabURL(tab.id), address);

    // The second, soon after, shows the recovery page for the tab's own address.
    clock->advance(Seconds(5));
    killPage();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(tab.id).has_value(); }, 15));
    runMainLoopUntil([] { return false; }, 0.5); // what the engine reports after the death
    EXPECT_EQ(window.pageState().loadFailure(tab.id)->kind, TabLoadFailure::Kind::processTerminated);
    EXPECT_EQ(window.pageState().loadFailure(tab.id)->failedURL, address);
    EXPECT_EQ(tabURL(tab.id), address);
    EXPECT_EQ(store.activeTab()->title, "Kept");

    // Its button brings the page back.
    window.pageState().retryLoadFailure(tab.id);
    EXPECT_TRUE(runMainLoopUntil([&] { return !window.pageState().loadFailure(tab.id).has_value(); }, 15));
    EXPECT_EQ(tabURL(tab.id), address);
}

TEST(CoordinatorInWindowStoreTest, TryAgainAfterARedirectToAScriptRunsNoScriptInThePageShown) {
    TestEnvironment env;
    LocalHttpServer site;
    LocalHttpServer other; // another origin, whose link the user follows
    other.route("/away", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = 302;
        response.headers["Location"] = "javascript:void(document.title='Taken')";
        return response;
    });
    site.serve("/page", "<html><head><title>Kept</title></head><body><a id=away href='" + other.url("/away") +
                            "'>away</a></body></html>");
    EngineWindow engine;
    BrowserWindowModel& window = engine.window;
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine.coordinator;

    BrowserTab tab = store.newTab(url(site.url("/page")));
    ASSERT_TRUE(waitLoaded(coordinator, tab.id));
    WebKitWebView* view = coordinator.existingWebView(tab.id);
    pageValue(view, "document.getElementById('away').click(); 'clicked'");
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(tab.id).has_value(); }, 15));
    auto failedURL = window.pageState().loadFailure(tab.id)->failedURL;
    ASSERT_TRUE(failedURL);
    EXPECT_EQ(failedURL->scheme(), "http");

    // The button loads a page, never the server's script in the page shown.
    const int requests = site.requestCount("/page") + other.requestCount("/away");
    window.pageState().retryLoadFailure(tab.id);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return site.requestCount("/page") + other.requestCount("/away") > requests; }, 10));
    ASSERT_TRUE(waitLoaded(coordinator, tab.id));
    EXPECT_EQ(pageValue(view, "document.title"), "Kept");
    EXPECT_TRUE(runMainLoopUntil([&] { return !window.pageState().isLoading(tab.id); }, 5));
}

TEST(CoordinatorInWindowStoreTest, AnErrorAnswerWithNothingToShowFailsThePageInsteadOfSavingIt) {
    TestEnvironment env;
    LocalHttpServer server;
    server.serve("/broken", "not a page", "application/octet-stream", 500);
    server.route("/refused", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = 403;
        response.body = "<p>no</p>";
        response.headers["Content-Disposition"] = "attachment; filename=denied.html";
        return response;
    });
    EngineWindow engine;
    BrowserWindowModel& window = engine.window;
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine.coordinator;
    auto isOpen = [&](const Uuid& id) {
        return std::ranges::any_of(store.tabs(), [&](const BrowserTab& t) { return t.id == id; });
    };

    for (const auto& [path, status] : {std::pair{"/broken", "500"}, std::pair{"/refused", "403"}}) {
        BrowserTab tab = store.newTab(url(server.url(path)));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return window.pageState().loadFailure(tab.id).has_value() ||
                       coordinator.navigationBecameDownload(tab.id) || !isOpen(tab.id);
            },
            15))
            << path;
        runMainLoopUntil([] { return false; }, 0.5); // what the engine reports after the decision
        EXPECT_TRUE(isOpen(tab.id)) << path;
        EXPECT_FALSE(coordinator.navigationBecameDownload(tab.id)) << path;
        auto failure = window.pageState().loadFailure(tab.id);
        ASSERT_TRUE(failure) << path;
        EXPECT_EQ(failure->kind, TabLoadFailure::Kind::generic) << path;
        EXPECT_NE(failure->message.find(status), std::string::npos) << path << ": " << failure->message;
        EXPECT_EQ(failure->failedURL, url(server.url(path)));
    }
}

TEST(CoordinatorInWindowStoreTest, AReloadOfAFailedPageAsksForThatPageAgain) {
    TestEnvironment env;
    LocalHttpServer server;
    bool busy = true;
    server.route("/flaky", [&busy](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.headers["Cache-Control"] = "no-store";
        if (std::exchange(busy, false)) {
            response.status = 503;
            response.contentType = "application/octet-stream";
            response.body = "busy";
        } else {
            response.body = "<html><head><title>Back</title></head><body>up</body></html>";
        }
        return response;
    });
    server.serve("/before", "<html><head><title>Before</title></head><body>before</body></html>");
    EngineWindow engine;
    BrowserWindowModel& window = engine.window;
    BrowserStore& store = window.store();
    WebViewCoordinator& coordinator = *engine.coordinator;
    auto title = [&](const Uuid& id) {
        auto tab = std::ranges::find_if(store.tabs(), [&](const BrowserTab& t) { return t.id == id; });
        return tab == store.tabs().end() ? std::string() : tab->title;
    };

    // A tab whose first page failed, and one whose page failed after another.
    BrowserTab fresh = store.newTab(url(server.url("/flaky")));
    BrowserTab went = store.newTab(url(server.url("/before")));
    ASSERT_TRUE(waitLoaded(coordinator, went.id));
    store.switchTab(fresh.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(fresh.id).has_value(); }, 15));
    store.reloadActiveTab();
    EXPECT_TRUE(runMainLoopUntil([&] { return title(fresh.id) == "Back"; }, 15)) << title(fresh.id);
    EXPECT_FALSE(window.pageState().loadFailure(fresh.id));

    busy = true;
    store.switchTab(went.id);
    coordinator.load(url(server.url("/flaky")), went.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return window.pageState().loadFailure(went.id).has_value(); }, 15));
    store.reloadActiveTabFromOrigin();
    EXPECT_TRUE(runMainLoopUntil([&] { return title(went.id) == "Back"; }, 15)) << title(went.id);
    EXPECT_FALSE(window.pageState().loadFailure(went.id));
}

namespace {

// Awaits the promise an async function body returns, as text.
std::optional<std::string> asyncPageValue(WebKitWebView* view, const std::string& body, double timeout = 15) {
    struct Result {
        bool done = false;
        std::optional<std::string> text;
    } result;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    async, nullptr);
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                result->text = text;
                g_free(text);
            }
            if (value)
                g_object_unref(value);
            result->done = true;
        },
        &result);
    runMainLoopUntil([&] { return result.done; }, timeout);
    return result.text;
}

} // namespace

TEST_F(CoordinatorTest, StoredCameraDecisionsAnswerThePageAndALiveCameraKeepsItLoaded) {
    server.serve("/camera", "<p>camera</p>");
    auto pageURL = url(server.url("/camera"));
    struct Case {
        SitePermissionDecision decision;
        std::string answer;
    } cases[] = {{SitePermissionDecision::deny, "NotAllowedError"},
                 {SitePermissionDecision::allow, "granted"}};
    // Capture is only granted to a page shown in a window.
    Gtk::Window window;
    window.set_default_size(400, 300);
    WebViewHostContainer host;
    window.set_child(host);
    window.present();
    for (const auto& item : cases) {
        SitePermissionConfiguration::setDecision(Preferences::standard(), item.decision,
                                                 SitePermission::camera, pageURL);
        Uuid id;
        WebKitWebView* view = showWithCamera(host, "/camera", id);
        int loads = server.requestCount("/camera");
        webkit_web_view_reload(view);
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/camera") > loads; }, 15));
        ASSERT_TRUE(waitLoaded(*coordinator, id));
        EXPECT_EQ(pageValue(view, "typeof navigator.mediaDevices"), "object");
        auto answer = asyncPageValue(view, "return navigator.mediaDevices.getUserMedia({video: true})"
                                           ".then(stream => { window.kept = stream; return 'granted'; },"
                                           " error => error.name);");
        EXPECT_EQ(answer, item.answer);
        EXPECT_EQ(shownToplevel("permission-panel"), nullptr); // a stored decision never asks
        if (item.decision != SitePermissionDecision::allow)
            continue;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE; },
            15));
        auto tab =
            std::find_if(store.tabList.begin(), store.tabList.end(), [&](auto& t) { return t.id == id; });
        tab->lastAccessedAt = clock->now() - std::chrono::hours(1);
        store.active = std::nullopt;
        EXPECT_FALSE(coordinator->isHibernatable(*tab, clock->now()));
    }
    window.hide();
}

// The switch written as 1 in a hand-edited file is on, as the Advanced pane
// shows it.
TEST_F(CoordinatorTest, AWebInspectorSwitchWrittenAsOneIsOn) {
    server.serve("/page", "<html><body>page</body></html>");
    Preferences::standard().setInteger(WebInspectorConfiguration::preferenceKey, 1);
    auto* view = coordinator->existingWebView(openTab("/page"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
}

// Pages are inspectable as the preference stood when the run's first page
// was made; a change applies from the next launch.
TEST_F(CoordinatorTest, TheWebInspectorFollowsThePreferenceAsTheRunFoundIt) {
    server.serve("/page", "<html><body>page</body></html>");
    Preferences::standard().setBool(WebInspectorConfiguration::preferenceKey, true);
    const Uuid first = openTab("/page");
    Preferences::standard().setBool(WebInspectorConfiguration::preferenceKey, false);
    const Uuid second = openTab("/page");
    for (const Uuid& id : {first, second}) {
        auto* view = coordinator->existingWebView(id);
        ASSERT_TRUE(view);
        EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    }
}

// A page that asks for the camera again each time it is refused would hold
// the window behind one question after another, with only Allow to end it:
// once refused, the site is refused without asking while the tab stays on
// it, also when it loads itself again; the user's reload and another site ask.
TEST_F(CoordinatorTest, ACameraRefusedOnceIsNotAskedForAgainByTheSamePage) {
    const std::string page = "<script>window.asked = 0; function ask() { asked++;"
                             " navigator.mediaDevices.getUserMedia({video: true}).catch(ask); }</script>";
    server.serve("/camera", page);
    Gtk::Window window;
    window.set_default_size(400, 300);
    WebViewHostContainer host;
    window.set_child(host);
    window.present();
    Uuid id;
    WebKitWebView* view = showWithCamera(host, "/camera", id);
    // After each load the page asks once, and again whenever it is refused.
    auto askAfter = [&](const std::function<void()>& load) {
        const int loads = server.requestCount("/camera");
        load();
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/camera") > loads; }, 15));
        ASSERT_TRUE(waitLoaded(*coordinator, id));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return pageValue(view, "String(typeof ask)").value_or("") == "function"; }, 15));
        pageValue(view, "ask(); 1");
    };
    auto panel = [] { return dynamic_cast<Gtk::Dialog*>(shownToplevel("permission-panel")); };
    auto pageLoads = [&](const std::string& address) {
        return [&, address] { webkit_web_view_load_uri(view, address.c_str()); };
    };
    askAfter(pageLoads(server.url("/camera")));
    ASSERT_TRUE(runMainLoopUntil([&] { return panel() != nullptr; }, 10));
    panel()->response(Gtk::ResponseType::CANCEL);
    // Refused again and again, and no question shows.
    EXPECT_TRUE(
        runMainLoopUntil([&] { return std::stoi(pageValue(view, "String(asked)").value_or("0")) > 5; }, 5));
    EXPECT_EQ(panel(), nullptr);
    askAfter([&] { pageValue(view, "location.reload(); 1"); });
    runMainLoopFor(1);
    EXPECT_EQ(panel(), nullptr);
    // The user's own reload asks again, and so does another site in the tab.
    std::string other = server.url("/camera");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    for (const auto& load :
         std::vector<std::function<void()>>{[&] { coordinator->reload(id); }, pageLoads(other)}) {
        askAfter(load);
        ASSERT_TRUE(runMainLoopUntil([&] { return panel() != nullptr; }, 10));
        panel()->response(Gtk::ResponseType::CANCEL);
    }
    window.hide();
}
