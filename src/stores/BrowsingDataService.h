#pragma once

#include "models/HistoryClearRange.h"
#include "models/Uuid.h"
#include "repositories/HistoryRepository.h"
#include "stores/WebsiteDataCleaning.h"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Clears the history of a period and, when asked, the website data modified
// in it, then posts browsingDataDidClear.
struct BrowsingDataService {
    static constexpr const char* browsingDataDidClear = "Orvane.BrowsingDataDidClear";

    // One Space's history and its website data store, or every Space's.
    struct Scope {
        std::optional<Uuid> spaceID;
        std::optional<Uuid> dataStoreID;
        // The other Spaces of that store, whose sites' cookies are in it too.
        std::vector<Uuid> sharingSpaceIDs{};

        static Scope space(const Uuid& id, const Uuid& dataStoreID, std::vector<Uuid> sharingSpaceIDs = {}) {
            return {id, dataStoreID, std::move(sharingSpaceIDs)};
        }
        static Scope allSpaces() { return {}; }
        friend bool operator==(const Scope&, const Scope&) = default;
    };

    // The failure's description, for the error alert.
    using Completion = std::function<void(tl::expected<void, std::string>)>;

    // Runs on the main loop and returns at once. The history goes first, on a
    // worker; when it fails, or the period's start cannot be worked out,
    // nothing else happens and completion gets the error. Then each store's
    // data goes, one store after another, and the notification is posted.
    static void clear(HistoryClearRange range, const Scope& scope, bool includeWebsiteData,
                      std::shared_ptr<HistoryRepository> historyRepository,
                      std::shared_ptr<WebsiteDataCleaning> websiteData, Completion completion,
                      Date now = std::chrono::system_clock::now(), const std::string& timeZone = {});
};

} // namespace orvane
