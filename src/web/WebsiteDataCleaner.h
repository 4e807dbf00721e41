#pragma once

#include "stores/WebsiteDataCleaning.h"

#include <memory>

namespace orvane {

class FaviconService;

// Clears website data through each data store's WebKitWebsiteDataManager,
// and the icons the normal windows fetched, which are website data too.
class WebsiteDataCleaner : public WebsiteDataCleaning {
public:
    explicit WebsiteDataCleaner(std::shared_ptr<FaviconService> icons) : icons_(std::move(icons)) {}

    std::vector<Uuid> allPersistentDataStoreIdentifiers() override;
    void removeData(const Uuid& dataStoreID, std::optional<Date> modifiedSince,
                    const std::vector<std::string>& visitedHosts, std::function<void()> done) override;
    void removeStoredIcons() override;

private:
    std::shared_ptr<FaviconService> icons_;
};

} // namespace orvane
