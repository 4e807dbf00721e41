/*
 * Filters the ids that may share a split and computes fractions that add up to 1 for them, within
 * rounding. Carried fractions go through the same normalisation as given ones, which falls back to
 * equal shares when the input cannot be used. Fewer than two panes have no fractions, so callers
 * get an empty list.
 */
#include "models/SplitGroupRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace orvane {
namespace {

bool contains(const std::vector<Uuid>& ids, const Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::vector<Uuid> SplitGroupRules::validSplitGroupIDs(const std::vector<Uuid>& ids,
                                                      const std::optional<Uuid>& activeTabID,
                                                      const Uuid& activeSpaceID,
                                                      const std::vector<BrowserTab>& tabs,
                                                      bool includesActiveTabID) {
    std::vector<Uuid> candidates = ids;
    // Inserting in front before the cap keeps a valid active tab in the group: with four other
    // valid ids listed, the last one drops out. An active tab already listed keeps its place.
    if (includesActiveTabID && activeTabID && !contains(candidates, *activeTabID))
        candidates.insert(candidates.begin(), *activeTabID);
    std::vector<Uuid> kept;
    for (const auto& id : candidates) {
        // The cap counts kept ids, so duplicates and tabs of other Spaces use up no place.
        if (kept.size() == maximumPanes)
            break;
        if (contains(kept, id))
            continue;
        const bool inSpace = std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) {
            return t.id == id && t.spaceID == activeSpaceID;
        });
        if (inSpace)
            kept.push_back(id);
    }
    return kept;
}

std::vector<double> SplitGroupRules::equalPaneRatios(std::size_t paneCount) {
    if (paneCount < 2)
        return {};
    return std::vector<double>(paneCount, 1.0 / static_cast<double>(paneCount));
}

std::vector<double> SplitGroupRules::normalizedPaneRatios(const std::vector<double>& ratios,
                                                          std::size_t paneCount) {
    if (paneCount < 2)
        return {};
    if (ratios.size() != paneCount)
        return equalPaneRatios(paneCount);
    // One bad entry discards the whole list, since the remaining proportions would not cover every
    // pane.
    if (std::any_of(ratios.begin(), ratios.end(), [](double r) { return !std::isfinite(r) || r <= 0; }))
        return equalPaneRatios(paneCount);
    const double sum = std::accumulate(ratios.begin(), ratios.end(), 0.0);
    // Finite entries can still overflow when added, such as two of 1e308.
    if (!(sum > 0) || !std::isfinite(sum))
        return equalPaneRatios(paneCount);
    std::vector<double> result;
    result.reserve(paneCount);
    for (double r : ratios)
        result.push_back(r / sum);
    return result;
}

std::vector<double> SplitGroupRules::paneRatios(const std::vector<Uuid>& ids,
                                                const std::vector<Uuid>& carriedFrom,
                                                const std::vector<double>& previousRatios) {
    const std::size_t count = ids.size();
    if (count < 2)
        return {};
    // Without one fraction for each earlier id the two lists cannot be paired.
    if (carriedFrom.empty() || carriedFrom.size() != previousRatios.size())
        return equalPaneRatios(count);
    std::unordered_map<Uuid, double> previous;
    for (std::size_t i = 0; i < carriedFrom.size(); ++i)
        previous.try_emplace(carriedFrom[i], previousRatios[i]); // the first fraction of an id wins
    std::vector<double> carried;
    carried.reserve(count);
    for (const auto& id : ids) {
        auto found = previous.find(id);
        // A newcomer enters with an equal share before scaling. Adding a third pane to 0.5 and 0.5
        // gives 0.5, 0.5 and 0.333, which normalise to 0.375, 0.375 and 0.25.
        carried.push_back(found != previous.end() ? found->second : 1.0 / static_cast<double>(count));
    }
    // Scaling also spreads the share of a removed pane: 0.5 and 0.25 left over become about 0.667
    // and 0.333.
    return normalizedPaneRatios(carried, count);
}

} // namespace orvane
