// Moving a tab between the sidebar's sections: favorites, pinned, folders and
// regular tabs.

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

void BrowserStore::moveTabToPlacement(const Uuid& tabID, bool isFavorite, bool isPinned,
                                      const std::optional<Uuid>& folderID, const std::optional<Uuid>& before,
                                      bool appendToEnd) {
    if (!tabIndex(tabID))
        return;
    const auto& splitIDs = splitTabIDs();
    if (std::find(splitIDs.begin(), splitIDs.end(), tabID) != splitIDs.end())
        removeTabFromSplit(tabID, RemovedTabFocus::keepFocusInGroup);
    std::size_t index = *tabIndex(tabID);
    if (!isFavorite && tabs()[index].isFavorite)
        reparentTabToActiveSpaceIfNeeded(index);
    index = *tabIndex(tabID);
    const Uuid spaceID = tabs()[index].spaceID;

    std::optional<Uuid> folder;
    if (!isFavorite && folderID) {
        auto f = folderIndex(*folderID);
        if (f && folders()[*f].spaceID == spaceID)
            folder = folderID;
    }
    const bool pinned = !isFavorite && (isPinned || folder.has_value());

    const bool wasFavorite = tabs()[index].isFavorite;
    updateTab(index, [&](BrowserTab& t) { t.isFavorite = isFavorite; });
    updateTab(index, [&](BrowserTab& t) { t.isPinned = pinned; });
    updateTab(index, [&](BrowserTab& t) { t.folderID = folder; });
    if (isFavorite) {
        if (!wasFavorite || !tabs()[index].favoriteURL)
            captureFavoriteSnapshot(index);
    } else if (wasFavorite) {
        clearFavoriteSnapshot(index);
    }

    const BucketKey bucket{spaceID, isFavorite, pinned, folder};
    auto inDestination = [&](const BrowserTab& t) {
        if (t.isFavorite != isFavorite)
            return false;
        return isFavorite || (t.spaceID == spaceID && t.isPinned == pinned && t.folderID == folder);
    };
    if (before) {
        auto target = tabIndex(*before);
        if (target && inDestination(tabs()[*target])) {
            auto members = tabsInPlacementBucket(bucket);
            std::stable_sort(members.begin(), members.end(), [](const BrowserTab& a, const BrowserTab& b) {
                return a.sortOrder < b.sortOrder;
            });
            std::vector<Uuid> ids;
            for (const auto& member : members) {
                if (member.id != tabID)
                    ids.push_back(member.id);
            }
            auto at = std::find(ids.begin(), ids.end(), *before);
            ids.insert(at, tabID);
            reorderTabs(ids, isFavorite, pinned, folder);
            return;
        }
    }
    const double order = appendToEnd ? lastSortOrder(bucket) : nextSortOrder(bucket);
    updateTab(index, [&](BrowserTab& t) { t.sortOrder = order; });
    normalizeSortOrder();
}

void BrowserStore::reorderTabs(const std::vector<Uuid>& ids, bool isFavorite, bool isPinned,
                               const std::optional<Uuid>& folderID) {
    for (std::size_t position = 0; position < ids.size(); ++position) {
        auto index = tabIndex(ids[position]);
        if (!index)
            continue;
        const bool wasFavorite = tabs()[*index].isFavorite;
        updateTab(*index, [&](BrowserTab& t) { t.isFavorite = isFavorite; });
        updateTab(*index, [&](BrowserTab& t) { t.isPinned = isPinned && !isFavorite; });
        updateTab(*index, [&](BrowserTab& t) { t.folderID = isFavorite ? std::nullopt : folderID; });
        updateTab(*index, [&](BrowserTab& t) { t.sortOrder = static_cast<double>(position); });
        if (isFavorite) {
            if (!wasFavorite || !tabs()[*index].favoriteURL)
                captureFavoriteSnapshot(*index);
        } else if (wasFavorite) {
            clearFavoriteSnapshot(*index);
        }
    }
}

} // namespace orvane
