// Keeps the window's store in step with each page: title, address, loading
// and progress, finished navigations (history, favicon, web-app prompts) and
// the messages of the program's page scripts.
#include "platform/UnicodeText.h"
#include "services/pages/FaviconService.h"
#include "services/pages/MediaCommandScripts.h"
#include "services/pages/NavigationService.h"
#include "services/pages/PageScriptMessages.h"
#include "web/WebPageScripts.h"
#include "web/WebTab.h"

#include <glibmm/main.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane {

namespace {

std::optional<Url> currentURL(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? Url::parse(uri) : std::nullopt;
}

// The engine reports a bare host with its final slash, and a fragment is
// no other page.
bool samePage(const Url& a, const Url& b) {
    auto text = [](const Url& url) {
        std::string page = url.withoutFragment().absoluteString();
        if (url.path().empty() && !url.query())
            page += '/';
        return page;
    };
    return text(a) == text(b);
}

} // namespace

// A document that is no web page (a PDF, a text file) has no title of its
// own; its file's name tells it apart from the server's other pages.
std::optional<std::string> WebViewCoordinator::shownFileName(WebKitWebView* view) {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const char* shown = webkit_web_view_get_uri(view);
    const char* answered = response ? webkit_uri_response_get_uri(response) : nullptr;
    // The resource of the page being left still answers while the next one starts.
    if (!shown || !answered || g_strcmp0(shown, answered) != 0)
        return std::nullopt;
    const char* type = webkit_uri_response_get_mime_type(response);
    if (!type || g_ascii_strcasecmp(type, "text/html") == 0 ||
        g_ascii_strcasecmp(type, "application/xhtml+xml") == 0)
        return std::nullopt;
    if (const char* suggested = webkit_uri_response_get_suggested_filename(response);
        suggested && !UnicodeText::isBlank(suggested))
        return std::string(suggested);
    auto url = Url::parse(answered);
    if (!url || url->path().empty() || url->path().back() == '/')
        return std::nullopt;
    std::string name = url->lastPathComponent();
    if (UnicodeText::isBlank(name) ||
        !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return std::nullopt;
    return name;
}

namespace {

// The page's own title, else a shown file's name.
std::optional<std::string> pageTitle(WebKitWebView* view) {
    if (const char* title = webkit_web_view_get_title(view); title && !UnicodeText::isBlank(title))
        return std::string(title);
    if (auto name = WebViewCoordinator::shownFileName(view))
        return name;
    const char* title = webkit_web_view_get_title(view);
    return title ? std::optional<std::string>(title) : std::nullopt;
}

} // namespace

void WebViewCoordinator::installPageScripts(WebTab& tab) {
    addUserScriptOnce(WebPageScripts::mediaObserverScript(), tab, true);
    addUserScriptOnce(WebPageScripts::linkHoverObserverScript(), tab, false);
}

// --- observation ----------------------------------------------------------------

void WebViewCoordinator::observe(WebTab& tab) {
    auto changed = +[](WebKitWebView*, GParamSpec*, gpointer data) {
        // The state is read again on the next turn, so what the store gets is
        // current; ahead of the frame clock, which a page that keeps drawing
        // on a slow machine always has due, or its tab would keep an old
        // title and address for as long as the page keeps changing.
        WebTabPage& page = *static_cast<WebTab*>(data)->page;
        if (page.storeUpdateQueued)
            return;
        page.storeUpdateQueued = true;
        page.storeUpdate = ScopedSource(g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            +[](gpointer pageData) -> gboolean {
                auto& queued = *static_cast<WebTabPage*>(pageData);
                queued.storeUpdateQueued = false;
                WebKitWebView* view = queued.view.get();
                if (WebTab* tab = WebTab::of(view))
                    tab->coordinator.updateStore(view, webkit_web_view_is_loading(view));
                return G_SOURCE_REMOVE;
            },
            &page, nullptr));
    };
    WebTabPage& page = *tab.page;
    for (const char* property :
         {"notify::title", "notify::uri", "notify::is-loading", "notify::estimated-load-progress"})
        page.handlers.push_back(
            ScopedSignalHandler::connect(page.view.get(), property, G_CALLBACK(changed), &tab));
}

void WebViewCoordinator::updateStore(WebKitWebView* view, bool isLoading) {
    auto id = tabID(view);
    if (!id)
        return;
    WebTabPage& page = *findTab(*id)->page;
    auto url = page.stayedOnPage && page.stayedURL ? page.stayedURL : currentURL(view);
    if (page.refusedPortURL)
        url = page.refusedPortURL;
    if (!url)
        url = page.requestedURL;
    if (webkit_web_view_get_uri(view))
        page.awaitsFirstLoad = false;
    double progress = webkit_web_view_get_estimated_load_progress(view);
    bool loading = isLoading && progress < 0.999 && !page.stayedOnPage;
    if (!store_)
        return;
    std::optional<std::string> reportedTitle = pageTitle(view);
    // A page brought back (woken, or restored at launch) names no title until
    // its document has one, nor when its load fails: the tab keeps its own
    // meanwhile, not its site's host.
    const bool untitled = !reportedTitle || UnicodeText::isBlank(*reportedTitle);
    if (page.keepsTabTitleFor && (!untitled || (url && !samePage(*url, *page.keepsTabTitleFor))))
        page.keepsTabTitleFor.reset();
    const bool untitledReturn = untitled && (page.restoring || page.keepsTabTitleFor);
    if (page.processGone || untitledReturn) {
        const auto& tabs = store_->tabs();
        auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == *id; });
        if (tab == tabs.end())
            return;
        reportedTitle = tab->title;
        if (page.processGone)
            url = tab->url;
    }
    store_->updateTabFromWebView(*id, reportedTitle, url, loading, loading ? progress : 1.0,
                                 webkit_web_view_can_go_back(view) != FALSE,
                                 webkit_web_view_can_go_forward(view) != FALSE);
}

// --- navigation events ------------------------------------------------------------

void WebViewCoordinator::didStartNavigation(WebKitWebView* view) {
    auto id = tabID(view);
    if (!id)
        return;
    // The overlay goes with the reader state: the page kept for Back would
    // otherwise come back showing it while the reader counts as off.
    if (store_ && store_->isReaderActive(*id))
        evaluate(view, WebPageScripts::exitReaderScript(), [](const nlohmann::json&) {});
    clearReaderState(*id);
}

void WebViewCoordinator::didFinishNavigation(WebKitWebView* view) {
    if (auto id = tabID(view))
        probeReaderAvailabilityIfNeeded(*id);
    recordHistoryVisit(view);
    refreshFavicon(view);
    forwardWebAppPromptIfNeeded(view);
}

void WebViewCoordinator::recordHistoryVisit(WebKitWebView* view) {
    auto id = tabID(view);
    if (!id || !store_)
        return;
    auto url = currentURL(view);
    if (auto broughtBack = std::exchange(findTab(*id)->page->broughtBackURL, std::nullopt))
        if (url && samePage(*url, *broughtBack))
            return;
    store_->recordHistoryVisit(*id, pageTitle(view), url);
}

void WebViewCoordinator::refreshFavicon(WebKitWebView* view) {
    auto id = tabID(view);
    if (!id)
        return;
    Uuid tabID = *id;
    evaluate(view, WebPageScripts::faviconLinkScript(), [this, view, tabID](const nlohmann::json& value) {
        if (existingWebView(tabID) != view || !store_)
            return;
        std::optional<Url> candidate;
        if (auto text = javaScriptText(value); text && !UnicodeText::isBlank(*text))
            candidate = Url::parse(UnicodeText::trimmingWhitespaceAndNewlines(*text));
        auto* service = store_->faviconService();
        if (!service) {
            store_->updateFavicon(tabID, std::nullopt);
            return;
        }
        auto alive = lifetime_.observer();
        WebEngineStore* store = store_;
        // The page's links were just read from it: no second download of it.
        service->loadedPageFaviconData(currentURL(view), candidate,
                                       [this, alive, store, tabID](std::optional<Bytes> data) {
                                           // Written to the store asked, while it is still this
                                           // coordinator's.
                                           if (alive.isAlive() && store_ == store)
                                               store->updateFavicon(tabID, data);
                                       });
    });
}

void WebViewCoordinator::forwardWebAppPromptIfNeeded(WebKitWebView* view) {
    auto id = tabID(view);
    if (!id)
        return;
    const auto& prompt = findTab(*id)->page->webAppPrompt;
    if (!prompt || !store_)
        return;
    if (!NavigationService().canForwardWebAppPrompt(currentURL(view), prompt->providerID))
        return;
    Uuid tabID = *id;
    evaluate(view, WebPageScripts::webAppPromptTypingScript(javaScriptStringLiteral(prompt->query)),
             [this, tabID](const nlohmann::json&) {
                 if (WebTab* tab = findTab(tabID); tab && tab->page)
                     tab->page->webAppPrompt.reset();
             });
}

std::string WebViewCoordinator::javaScriptStringLiteral(const std::string& text) {
    try {
        std::string encoded = nlohmann::json::array({text}).dump();
        if (encoded.size() >= 2 && encoded.front() == '[' && encoded.back() == ']')
            return encoded.substr(1, encoded.size() - 2);
    } catch (const nlohmann::json::exception&) {
    }
    return "\"\"";
}

// --- media ----------------------------------------------------------------------------

void WebViewCoordinator::receiveMediaState(const Uuid& tabID, const nlohmann::json& value) {
    // Only the media script posts this, and it runs in the main frame of the
    // program's script world; the page cannot reach the handler.
    auto state = PageScriptMessages::mediaState(value);
    if (state && store_)
        store_->updateMediaState(tabID, *state);
}

void WebViewCoordinator::toggleMediaMute(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, WebPageScripts::mediaMuteScript(), [](const nlohmann::json&) {});
}

void WebViewCoordinator::requestMediaState(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, "window.__orvaneReportMediaState && window.__orvaneReportMediaState(), true",
                 [](const nlohmann::json&) {});
}

void WebViewCoordinator::toggleMediaPlayback(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, MediaCommandScripts::togglePlaybackScript(), [](const nlohmann::json&) {});
}

void WebViewCoordinator::pauseMediaPlayback(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, MediaCommandScripts::pausePlaybackScript(), [](const nlohmann::json&) {});
}

void WebViewCoordinator::seekMediaBy(const Uuid& tabID, double offsetSeconds) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, MediaCommandScripts::seekByScript(offsetSeconds), [](const nlohmann::json&) {});
}

void WebViewCoordinator::seekMediaTo(const Uuid& tabID, double seconds) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, MediaCommandScripts::seekToScript(seconds), [](const nlohmann::json&) {});
}

} // namespace orvane
