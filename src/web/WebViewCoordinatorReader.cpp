// Reader mode: whether the active tab's page reads as an article, and the
// reader overlay built inside the page from a copy of its own elements.
#include "web/WebPageScripts.h"
#include "web/WebTab.h"

#include <nlohmann/json.hpp>

#include <array>

namespace orvane {

namespace {

bool isTrue(const nlohmann::json& value) {
    return value.is_boolean() && value.get<bool>();
}

bool isReadableScheme(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    auto url = uri ? Url::parse(uri) : std::nullopt;
    return url && (url->scheme() == "https" || url->scheme() == "http" || url->isFileURL());
}

} // namespace

void WebViewCoordinator::probeReaderAvailabilityIfNeeded(const Uuid& tabID) {
    if (!store_ || store_->activeTabID() != tabID)
        return;
    WebKitWebView* view = existingWebView(tabID);
    if (!view || findTab(tabID)->page->readerProbed || webkit_web_view_is_loading(view) ||
        !isReadableScheme(view))
        return;
    findTab(tabID)->page->readerProbed = true;
    evaluate(view, WebPageScripts::readerAvailabilityProbeScript(),
             [this, tabID](const nlohmann::json& value) {
                 // A navigation that started meanwhile has cleared the mark; its answer is stale.
                 WebTab* tab = findTab(tabID);
                 if (!tab || !tab->page || !tab->page->readerProbed || !store_)
                     return;
                 const bool readable = isTrue(value);
                 store_->setReaderAvailable(readable, tabID);
                 if (!readable)
                     probeReaderAgainLater(*tab->page, tabID);
             });
}

void WebViewCoordinator::probeReaderAgainLater(WebTabPage& page, const Uuid& tabID) {
    // Pages that fetch their story once loaded have it within seconds.
    static constexpr std::array delays = {1.0, 2.0, 4.0, 8.0};
    if (page.readerProbeRetries >= delays.size())
        return;
    const Seconds delay(delays[page.readerProbeRetries++]);
    scheduler_->schedule(
        delay, [this, alive = page.lifetime.observer(), &page, navigation = page.readerNavigation, tabID] {
            if (!alive.isAlive() || page.readerNavigation != navigation)
                return;
            // A tab no longer shown is asked again when it is selected.
            page.readerProbed = false;
            probeReaderAvailabilityIfNeeded(tabID);
        });
}

void WebViewCoordinator::showReader(const Uuid& tabID) {
    if (!store_ || !store_->isReaderAvailable(tabID))
        return;
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    evaluate(view, WebPageScripts::enterReaderScript(), [this, tabID](const nlohmann::json& value) {
        if (isTrue(value) && store_ && !store_->isReaderActive(tabID))
            store_->setReaderActive(true, tabID);
    });
}

void WebViewCoordinator::hideReader(const Uuid& tabID) {
    if (!store_ || !store_->isReaderActive(tabID))
        return;
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    store_->setReaderActive(false, tabID);
    evaluate(view, WebPageScripts::exitReaderScript(), [](const nlohmann::json&) {});
}

void WebViewCoordinator::clearReaderState(const Uuid& tabID) {
    if (WebTab* tab = findTab(tabID); tab && tab->page) {
        tab->page->readerProbed = false;
        tab->page->readerProbeRetries = 0;
        ++tab->page->readerNavigation;
    }
    if (!store_)
        return;
    if (store_->isReaderAvailable(tabID))
        store_->setReaderAvailable(false, tabID);
    if (store_->isReaderActive(tabID))
        store_->setReaderActive(false, tabID);
}

} // namespace orvane
