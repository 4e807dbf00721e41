#include "web/WebsiteDataCleaner.h"

#include "platform/Log.h"
#include "services/pages/WebsiteDataStoreRegistry.h"
#include "web/WebViewCoordinator.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace orvane {

std::vector<Uuid> WebsiteDataCleaner::allPersistentDataStoreIdentifiers() {
    return WebsiteDataStoreRegistry::registeredIdentifiers();
}

void WebsiteDataCleaner::removeData(const Uuid& dataStoreID, std::optional<Date> modifiedSince,
                                    std::function<void()> done) {
    WebKitWebsiteDataManager* manager =
        webkit_network_session_get_website_data_manager(WebViewCoordinator::sharedDataStore(dataStoreID));
    // WebKit takes the span back from now; 0 means everything.
    GTimeSpan span = 0;
    if (modifiedSince) {
        auto back = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() -
                                                                          *modifiedSince);
        span = std::max<GTimeSpan>(1, back.count());
    }
    auto* pending = new std::function<void()>(std::move(done));
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, span, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> finish(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            // Nothing the user could act on: logged, and the clear goes on.
            if (error) {
                Log::failure("clear website data", error->message);
                g_error_free(error);
            }
            if (*finish)
                (*finish)();
        },
        pending);
}

} // namespace orvane
