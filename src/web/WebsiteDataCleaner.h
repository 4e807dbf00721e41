#pragma once

#include "stores/WebsiteDataCleaning.h"

namespace orvane {

// Clears website data through each data store's WebKitWebsiteDataManager.
class WebsiteDataCleaner : public WebsiteDataCleaning {
public:
    std::vector<Uuid> allPersistentDataStoreIdentifiers() override;
    void removeData(const Uuid& dataStoreID, std::optional<Date> modifiedSince,
                    const std::vector<std::string>& visitedHosts, std::function<void()> done) override;
};

} // namespace orvane
