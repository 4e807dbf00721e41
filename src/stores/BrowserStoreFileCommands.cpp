/*
 * Lets the user pick a local file from a fixed list of types and opens it in a new tab as a file
 * URL.
 */
#include "stores/BrowserStore.h"

#include "platform/WindowPlatform.h"

namespace orvane {

const std::vector<std::string>& BrowserStore::openableLocalFileTypes() {
    static const std::vector<std::string> types{"text/html", "multipart/related", "text/plain", "image/*",
                                                "application/pdf"};
    return types;
}

void BrowserStore::openLocalFileViaPanel() {
    platform_->chooseFileToOpen(openableLocalFileTypes(),
                                [this, alive = lifetimeToken()](std::optional<std::filesystem::path> path) {
                                    // The panel may answer after the store is gone, so the token
                                    // is asked before anything touches `this`; an empty path opens
                                    // nothing.
                                    if (!alive.isAlive() || !path)
                                        return;
                                    newTab(Url::fileURL(std::filesystem::absolute(*path).string()));
                                });
}

} // namespace orvane
