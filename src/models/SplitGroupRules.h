#pragma once

#include "models/BrowserTab.h"
#include "models/Uuid.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane {

// The pure rules of the split group: which ids form a group, and the pane
// fractions that go with it.
struct SplitGroupRules {
    static constexpr std::size_t maximumPanes = 4;

    // The ids of tabs in the active Space, first of each, at most maximumPanes;
    // the active tab leads when it is to be included and is not listed.
    static std::vector<Uuid> validSplitGroupIDs(const std::vector<Uuid>& ids,
                                                const std::optional<Uuid>& activeTabID,
                                                const Uuid& activeSpaceID,
                                                const std::vector<BrowserTab>& tabs,
                                                bool includesActiveTabID);
    static std::vector<double> normalizedPaneRatios(const std::vector<double>& ratios, std::size_t paneCount);
    static std::vector<double> equalPaneRatios(std::size_t paneCount);
    // The fractions of ids, carried over from the group they had before.
    static std::vector<double> paneRatios(const std::vector<Uuid>& ids, const std::vector<Uuid>& carriedFrom,
                                          const std::vector<double>& previousRatios);
};

} // namespace orvane
