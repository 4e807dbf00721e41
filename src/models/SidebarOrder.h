#pragma once

#include "models/BrowserFolder.h"
#include "models/BrowserSpace.h"
#include "models/BrowserTab.h"
#include "models/Uuid.h"

#include <vector>

namespace orvane {

// The order of a window's sidebar, computed from its record lists alone.
struct SidebarOrder {
    // Favorites, pinned tabs, each folder's tabs in folder order, regular tabs.
    static std::vector<BrowserTab> visibleTabs(const std::vector<BrowserTab>& tabs,
                                               const std::vector<BrowserFolder>& folders,
                                               const Uuid& spaceID);
    // Renumbers 0, 1, 2, ... every folder level and every placement bucket of
    // every Space, by sort order and, for tabs, most recently used first on a tie.
    static void normalizeSortOrders(const std::vector<BrowserSpace>& spaces,
                                    std::vector<BrowserFolder>& folders, std::vector<BrowserTab>& tabs);
};

} // namespace orvane
