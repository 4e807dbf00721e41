#pragma once

#include "models/HistoryClearRange.h"
#include "stores/BrowsingDataService.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

class BrowserStore;

// What the clear-browsing-data alert says and how its choices become a clear.
struct ClearBrowsingDataPrompt {
    // The Space a window offers as "This Space".
    struct CurrentSpace {
        Uuid id;
        Uuid dataStoreID;
        // The other Spaces that use the same website data store: its data goes
        // for them too, and the period's visits of theirs say which sites'
        // cookies go.
        std::vector<Uuid> sharingSpaceIDs{};
        bool sharesDataStore() const { return !sharingSpaceIDs.empty(); }
        friend bool operator==(const CurrentSpace&, const CurrentSpace&) = default;
    };

    // The Space with its store as the window's store knows it.
    static CurrentSpace currentSpace(const BrowserStore& store, const Uuid& spaceID);

    // "Last Hour", "Today", "Today and Yesterday", "All History".
    static std::vector<std::string> rangeTitles();
    // "This Space", "All Spaces".
    static std::vector<std::string> scopeTitles();

    static std::string informativeText(const std::optional<CurrentSpace>& currentSpace,
                                       bool syncsHistoryWithICloud);
    // Whether the workspace and its history are mirrored through iCloud.
    static bool syncsHistoryWithICloud();

    // The choices of the alert's pop-ups; an index out of range reads as the first.
    static HistoryClearRange range(int rangeIndex);
    static BrowsingDataService::Scope scope(const std::optional<CurrentSpace>& currentSpace, int scopeIndex);
};

} // namespace orvane
