#include "stores/BrowserStore.h"

#include <algorithm>
#include <numeric>

namespace orvane {
namespace {

constexpr std::size_t maximumSplitPanes = 4;

} // namespace

std::optional<BrowserTab> BrowserStore::tab(const Uuid& id) const {
    for (const auto& candidate : tabs()) {
        if (candidate.id == id && candidate.spaceID == activeSpaceID())
            return candidate;
    }
    return std::nullopt;
}

std::vector<Uuid> BrowserStore::splitGroupTabIDs() const {
    if (!isSplitViewEnabled())
        return {};
    std::vector<Uuid> result;
    for (const auto& id : splitTabIDs()) {
        if (std::find(result.begin(), result.end(), id) != result.end() || !tab(id))
            continue;
        result.push_back(id);
        if (result.size() == maximumSplitPanes)
            break;
    }
    return result;
}

bool BrowserStore::isSplitViewDisplayed() const {
    if (!activeTabID())
        return false;
    const auto group = splitGroupTabIDs();
    return group.size() >= 2 && std::find(group.begin(), group.end(), *activeTabID()) != group.end();
}

std::vector<Uuid> BrowserStore::validSplitGroupIDs(const std::vector<Uuid>& ids,
                                                   const std::optional<Uuid>& activeTabID, const Uuid& activeSpaceID,
                                                   const std::vector<BrowserTab>& tabs, bool includesActiveTabID) {
    std::vector<Uuid> candidates = ids;
    if (includesActiveTabID && activeTabID &&
        std::find(candidates.begin(), candidates.end(), *activeTabID) == candidates.end())
        candidates.insert(candidates.begin(), *activeTabID);
    std::vector<Uuid> result;
    for (const auto& id : candidates) {
        if (std::find(result.begin(), result.end(), id) != result.end())
            continue;
        const bool inSpace = std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) {
            return t.id == id && t.spaceID == activeSpaceID;
        });
        if (!inSpace)
            continue;
        result.push_back(id);
        if (result.size() == maximumSplitPanes)
            break;
    }
    return result;
}

std::vector<double> BrowserStore::paneRatios(const std::vector<Uuid>& ids, const std::vector<Uuid>& carriedFrom,
                                             const std::vector<double>& previousRatios) {
    if (ids.empty())
        return {};
    const double equalShare = 1.0 / static_cast<double>(ids.size());
    std::vector<double> result(ids.size(), equalShare);
    if (carriedFrom.empty() || carriedFrom.size() != previousRatios.size())
        return result;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto found = std::find(carriedFrom.begin(), carriedFrom.end(), ids[i]);
        if (found != carriedFrom.end())
            result[i] = previousRatios[static_cast<std::size_t>(found - carriedFrom.begin())];
    }
    const double total = std::accumulate(result.begin(), result.end(), 0.0);
    if (total <= 0)
        return std::vector<double>(ids.size(), equalShare);
    for (auto& ratio : result)
        ratio /= total;
    return result;
}

void BrowserStore::applySplitGroup(const std::vector<Uuid>& ids, const std::optional<Uuid>& activeID) {
    std::vector<Uuid> kept;
    for (const auto& id : ids) {
        if (std::find(kept.begin(), kept.end(), id) != kept.end() || !tab(id))
            continue;
        kept.push_back(id);
        if (kept.size() == maximumSplitPanes)
            break;
    }
    const bool activeIsMember = activeID && std::find(kept.begin(), kept.end(), *activeID) != kept.end();
    if (kept.size() >= 2) {
        const auto previousIDs = splitTabIDs();
        const auto previousRatios = splitPaneRatios();
        splitTabIDs.set(kept);
        splitPaneRatios.set(paneRatios(kept, previousIDs, previousRatios));
        isSplitViewEnabled.set(true);
        if (activeIsMember)
            activeTabID.set(activeID);
        return;
    }
    splitTabIDs.set({});
    splitPaneRatios.set({});
    splitLayout.set(SplitViewLayout::horizontal);
    isSplitViewEnabled.set(false);
    if (activeIsMember)
        activeTabID.set(activeID);
    else if (!activeTabID() || !tabIndex(*activeTabID()))
        activeTabID.set(kept.empty() ? std::nullopt : std::optional<Uuid>(kept.front()));
}

void BrowserStore::suspendSplitState(const Uuid& spaceID) {
    if (isSplitViewEnabled() && splitTabIDs().size() >= 2)
        suspendedSplitStatesBySpace_[spaceID] = {splitTabIDs(), splitPaneRatios(), splitLayout()};
    else
        suspendedSplitStatesBySpace_.erase(spaceID);
    splitTabIDs.set({});
    splitLayout.set(SplitViewLayout::horizontal);
    isSplitViewEnabled.set(false);
}

void BrowserStore::restoreSplitState(const Uuid& spaceID) {
    auto found = suspendedSplitStatesBySpace_.find(spaceID);
    if (found == suspendedSplitStatesBySpace_.end())
        return;
    const SuspendedSplitState saved = found->second;
    std::vector<Uuid> ids;
    for (const auto& id : saved.tabIDs) {
        if (auto index = tabIndex(id); index && tabs()[*index].spaceID == spaceID)
            ids.push_back(id);
    }
    if (ids.size() < 2)
        return;
    splitTabIDs.set(ids);
    splitPaneRatios.set(paneRatios(ids, saved.tabIDs, saved.paneRatios));
    splitLayout.set(saved.layout);
    isSplitViewEnabled.set(true);
}

void BrowserStore::moveTabToPlacement(const Uuid& tabID, bool isFavorite, bool isPinned,
                                      const std::optional<Uuid>& folderID, const std::optional<Uuid>& before,
                                      bool appendToEnd) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    Uuid spaceID = tabs()[*index].spaceID;
    std::optional<Uuid> folder = isFavorite ? std::nullopt : folderID;
    if (folder) {
        if (auto f = folderIndex(*folder))
            spaceID = folders()[*f].spaceID;
        else
            folder = std::nullopt;
    }
    const BucketKey bucket{spaceID, isFavorite, isFavorite ? false : (isPinned || folder.has_value()), folder};
    updateTab(*index, [&](BrowserTab& tab) {
        tab.isFavorite = bucket.isFavorite;
        tab.isPinned = bucket.isPinned;
        tab.folderID = bucket.folderID;
        tab.spaceID = spaceID;
    });

    double order = appendToEnd ? lastSortOrder(bucket) : nextSortOrder(bucket);
    if (before && !appendToEnd) {
        for (const auto& target : tabsInPlacementBucket(bucket)) {
            if (target.id == *before && target.id != tabID) {
                order = target.sortOrder - 0.5;
                break;
            }
        }
    }
    updateTab(*index, [&](BrowserTab& tab) { tab.sortOrder = order; });
    normalizeSortOrder();
}

} // namespace orvane
