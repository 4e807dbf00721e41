#include "web/WebsiteDataCleaner.h"

#include "platform/GLibError.h"
#include "platform/Log.h"
#include "services/pages/FaviconService.h"
#include "services/pages/WebsiteDataStoreRegistry.h"
#include "web/WebViewCoordinator.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

namespace orvane {

namespace {

struct Removal {
    WebKitWebsiteDataManager* manager;
    std::vector<std::string> hosts;
    std::function<void()> done;
    // What is still to clear, in order: the kinds and how far back (0: all).
    std::deque<std::pair<WebKitWebsiteDataTypes, GTimeSpan>> clears;
};

void logFailure(const GLibError& error) {
    // Nothing the user could act on: logged, and the clear goes on.
    if (error)
        Log::failure("clear website data", error.message());
}

void finish(Removal* removal) {
    std::unique_ptr<Removal> owned(removal);
    if (owned->done)
        owned->done();
}

// A cookie domain ("example.com", ".example.com") that a host belongs to.
bool belongsTo(const std::string& host, std::string domain) {
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    return host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
}

void removeCookiesOfHosts(Removal* removal) {
    webkit_website_data_manager_fetch(
        removal->manager, WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* removal = static_cast<Removal*>(data);
            GLibError error;
            GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                                      result, error.out());
            logFailure(error);
            GList* chosen = nullptr;
            for (GList* item = records; item; item = item->next) {
                auto* record = static_cast<WebKitWebsiteData*>(item->data);
                const char* name = webkit_website_data_get_name(record);
                if (name && std::any_of(removal->hosts.begin(), removal->hosts.end(),
                                        [&](const std::string& host) { return belongsTo(host, name); }))
                    chosen = g_list_prepend(chosen, record);
            }
            if (!chosen) {
                g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                finish(removal);
                return;
            }
            webkit_website_data_manager_remove(
                removal->manager, WEBKIT_WEBSITE_DATA_COOKIES, chosen, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    GLibError error;
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                              error.out());
                    logFailure(error);
                    finish(static_cast<Removal*>(data));
                },
                removal);
            g_list_free(chosen);
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        removal);
}

// Runs the clears one after another, then removes the hosts' cookies.
void runClears(Removal* removal) {
    if (removal->clears.empty()) {
        if (removal->hosts.empty())
            finish(removal);
        else
            removeCookiesOfHosts(removal);
        return;
    }
    const auto [types, span] = removal->clears.front();
    removal->clears.pop_front();
    webkit_website_data_manager_clear(
        removal->manager, types, span, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GLibError error;
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                     error.out());
            logFailure(error);
            runClears(static_cast<Removal*>(data));
        },
        removal);
}

} // namespace

void WebsiteDataCleaner::removeStoredIcons() {
    if (icons_)
        icons_->removeStoredIcons();
}

std::vector<Uuid> WebsiteDataCleaner::allPersistentDataStoreIdentifiers() {
    return WebsiteDataStoreRegistry::storedIdentifiers();
}

void WebsiteDataCleaner::removeData(const Uuid& dataStoreID, std::optional<Date> modifiedSince,
                                    const std::vector<std::string>& visitedHosts,
                                    std::function<void()> done) {
    // The stores of deleted Spaces are cleared too; one made only for that
    // goes again once its clear is over.
    if (!WebViewCoordinator::holdsDataStore(dataStoreID))
        done = [dataStoreID, done = std::move(done)] {
            WebViewCoordinator::releaseDataStore(dataStoreID);
            if (done)
                done();
        };
    WebKitWebsiteDataManager* manager =
        webkit_network_session_get_website_data_manager(WebViewCoordinator::sharedDataStore(dataStoreID));
    auto* removal = new Removal{manager, visitedHosts, std::move(done), {}};
    if (!modifiedSince) {
        removal->clears.push_back({WEBKIT_WEBSITE_DATA_ALL, 0});
    } else {
        // WebKit takes the span back from now. It cannot pick cookies by
        // time, so those of the period's hosts go afterwards; nor the disk
        // cache, whose entries carry no date it can read here, so the cache
        // goes whole: it holds nothing that cannot be fetched again.
        auto back = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() -
                                                                          *modifiedSince);
        const GTimeSpan span = std::max<GTimeSpan>(1, back.count());
        removal->clears.push_back(
            {static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_COOKIES &
                                                 ~WEBKIT_WEBSITE_DATA_DISK_CACHE),
             span});
        removal->clears.push_back({WEBKIT_WEBSITE_DATA_DISK_CACHE, 0});
    }
    runClears(removal);
}

} // namespace orvane
