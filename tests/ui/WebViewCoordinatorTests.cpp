// The web view coordinator on real WebKit views, against pages served on
// 127.0.0.1: data stores, request rules, load failures, crashed web
// processes, pop-ups, JavaScript panels, zoom, find, export, hosting,
// hibernation on virtual time and the page context.
#include "BuildConfig.h"
#include "models/SitePermissionConfiguration.h"
#include "models/TabLoadFailure.h"
#include "services/WebsiteDataStoreRegistry.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The window's store as far as the engine sees it; records what it is told.
class FakeStore : public WebEngineStore {
public:
    std::vector<BrowserTab> tabList;
    Uuid spaceID = Uuid::random();
    std::map<Uuid, Uuid> dataStores; // Space id -> data-store id
    std::optional<Uuid> active;
    std::unordered_set<Uuid> split;
    std::vector<std::pair<Uuid, LoadError>> failures;
    std::vector<Uuid> terminations;
    std::vector<Uuid> closed;
    std::vector<std::optional<Url>> popups;

    BrowserTab& addTab(const std::optional<Url>& url, std::optional<Uuid> space = std::nullopt) {
        BrowserTab::Fields fields;
        fields.url = url;
        fields.spaceID = space.value_or(spaceID);
        tabList.emplace_back(fields);
        return tabList.back();
    }

    const std::vector<BrowserTab>& tabs() const override { return tabList; }
    Uuid activeSpaceID() const override { return spaceID; }
    std::optional<Uuid> activeTabID() const override { return active; }
    std::unordered_set<Uuid> displayedSplitTabIDs() const override { return split; }
    Uuid dataStoreID(const Uuid& space) const override {
        auto found = dataStores.find(space);
        return found == dataStores.end() ? space : found->second;
    }
    bool hasMediaState(const Uuid&) const override { return false; }
    std::optional<Uuid> mediaControllerTabID() const override { return std::nullopt; }
    bool isMiniPlayerReturning() const override { return false; }
    void setLoading(bool loading, const Uuid& id) override {
        for (auto& tab : tabList)
            if (tab.id == id)
                tab.isLoading = loading;
    }
    void updateHoveredLink(const Uuid&, const std::optional<std::string>&) override {}
    void clearLoadFailure(const Uuid&) override {}
    void reportLoadFailure(const Uuid& id, const LoadError& error, const std::optional<Url>&) override {
        failures.emplace_back(id, error);
    }
    void reportWebContentTermination(const Uuid& id) override { terminations.push_back(id); }
    BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& space) override {
        popups.push_back(url);
        return addTab(url, space);
    }
    void closeTab(const Uuid& id) override { closed.push_back(id); }
    void focusSplitTab(const Uuid& id) override { active = id; }
};

Url url(const std::string& text) { return *Url::parse(text); }

bool waitLoaded(WebViewCoordinator& coordinator, const Uuid& tabID, double timeout = 15) {
    return runMainLoopUntil(
        [&] {
            auto* view = coordinator.existingWebView(tabID);
            return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
        },
        timeout);
}

// Runs a script in the page's own world and waits for its value as text.
std::optional<std::string> pageValue(WebKitWebView* view, const std::string& script, double timeout = 15) {
    struct Result {
        bool done = false;
        std::optional<std::string> text;
    } result;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value && !jsc_value_is_null(value) && !jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_string(value);
                result->text = text;
                g_free(text);
            }
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
            result->done = true;
        },
        &result);
    runMainLoopUntil([&] { return result.done; }, timeout);
    return result.text;
}

class CoordinatorTest : public EnvironmentTest {
protected:
    LocalHttpServer server;
    FakeStore store;
    std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
    std::unique_ptr<WebViewCoordinator> coordinator;

    void SetUp() override {
        coordinator = std::make_unique<WebViewCoordinator>(WebViewCoordinator::Privacy::normal, clock);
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
};

std::string cookiePage() { return "<html><body>cookies</body></html>"; }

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

    FakeStore otherStore;
    otherStore.dataStores = store.dataStores;
    WebViewCoordinator otherWindow(WebViewCoordinator::Privacy::normal, clock);
    otherWindow.attach(otherStore);
    WebViewCoordinator privateWindow(WebViewCoordinator::Privacy::isPrivate, clock);
    privateWindow.attach(otherStore);

    struct Case {
        WebViewCoordinator* window;
        Uuid space;
        bool seesCookie;
    } cases[] = {{&otherWindow, spaceB, true}, {&otherWindow, spaceC, false}, {&privateWindow, spaceB, false}};
    for (const auto& item : cases) {
        Uuid tabID = Uuid::random();
        auto& tab = otherStore.addTab(url(server.url("/read")), item.space);
        tabID = tab.id;
        item.window->ensureLoaded(tab);
        ASSERT_TRUE(waitLoaded(*item.window, tabID));
        auto request = server.requests().back();
        EXPECT_EQ(request.path, "/read");
        EXPECT_EQ(request.headers.count("cookie") && request.headers["cookie"] == "session=shared", item.seesCookie);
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
    // A port nobody listens on, a name that cannot resolve; a 404 page is no failure.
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
        {"http://orvane-test.invalid/", TabLoadFailure::Kind::dnsFailure},
        {server.url("/missing"), std::nullopt},
    };
    for (const auto& item : cases) {
        store.failures.clear();
        auto& tab = store.addTab(url(item.address));
        Uuid id = tab.id;
        coordinator->ensureLoaded(tab);
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto* view = coordinator->existingWebView(id);
            return !store.failures.empty() || (view && !webkit_web_view_is_loading(view) &&
                                               webkit_web_view_get_uri(view));
        }, 20)) << item.address;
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
}

TEST_F(CoordinatorTest, PopUpsOpenAsTabsUnlessTheSiteDeniesThem) {
    server.serve("/opener", "<p>opener</p>");
    server.serve("/popup", "<p>popup</p>");
    Uuid opener = openTab("/opener");
    auto openerURL = url(server.url("/opener"));
    WebKitWebView* view = coordinator->existingWebView(opener);

    for (auto decision : {SitePermissionDecision::deny, SitePermissionDecision::allow}) {
        SitePermissionConfiguration::setDecision(decision, SitePermission::popupWindows, openerURL);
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

namespace {

Gtk::MessageDialog* shownPanel() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_name() == "javascript-panel" && window->get_visible())
            return dynamic_cast<Gtk::MessageDialog*>(window);
    return nullptr;
}

Gtk::Entry* panelField(Gtk::Widget& widget) {
    if (widget.get_name() == "javascript-panel-field")
        return dynamic_cast<Gtk::Entry*>(&widget);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = panelField(*child))
            return found;
    return nullptr;
}

} // namespace

TEST_F(CoordinatorTest, JavaScriptPanelsAnswerThePageWithTheUsersChoice) {
    server.serve("/panels", "<p>panels</p>");
    Uuid id = openTab("/panels");
    WebKitWebView* view = coordinator->existingWebView(id);
    struct Case {
        std::string script;
        std::optional<std::string> typed;
        Gtk::ResponseType response;
        std::string expected;
    } cases[] = {
        {"alert('hi'); 'done'", std::nullopt, Gtk::ResponseType::OK, "done"},
        {"String(confirm('sure?'))", std::nullopt, Gtk::ResponseType::OK, "true"},
        {"String(confirm('sure?'))", std::nullopt, Gtk::ResponseType::CANCEL, "false"},
        {"JSON.stringify(prompt('name?', 'x'))", std::string("typed"), Gtk::ResponseType::OK, "\"typed\""},
        {"JSON.stringify(prompt('name?', 'x'))", std::string(""), Gtk::ResponseType::OK, "\"\""},
        {"JSON.stringify(prompt('name?', 'x'))", std::nullopt, Gtk::ResponseType::CANCEL, "null"},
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
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
                if (value) {
                    char* text = jsc_value_to_string(value);
                    outcome->text = text;
                    g_free(text);
                    g_object_unref(value);
                }
                outcome->done = true;
            },
            &outcome);
        ASSERT_TRUE(runMainLoopUntil([] { return shownPanel() != nullptr; }, 15)) << item.script;
        auto* panel = shownPanel();
        EXPECT_EQ(panel->property_text().get_value(), "127.0.0.1 says:");
        if (item.typed) {
            auto* field = panelField(*panel);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->get_text(), "x");
            field->set_text(*item.typed);
        }
        panel->response(static_cast<int>(item.response));
        ASSERT_TRUE(runMainLoopUntil([&] { return outcome.done; }, 15)) << item.script;
        EXPECT_EQ(outcome.text, item.expected) << item.script;
        runMainLoopUntil([] { return shownPanel() == nullptr; }, 5);
    }
}
