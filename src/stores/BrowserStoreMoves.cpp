// Moving a tab between the sidebar's sections: favorites, pinned, folders and
// regular tabs.

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

// Changes the tab's section first and its position second. With `before` it lands ahead of that
// tab, otherwise at the chosen end of the section.
void BrowserStore::moveTabToPlacement(const Uuid& tabID, const SidebarTabDropPlacement& placement,
                                      const std::optional<Uuid>& before, BucketEnd end) {
    using Kind = SidebarTabDropPlacement::Kind;
    const bool isFavorite = placement.kind() == Kind::favorites;
    if (!tabIndex(tabID))
        return;
    const auto& splitIDs = splitTabIDs();
    // The tab leaves its split before it moves. This may change the tab list, so the index is
    // looked up only afterwards.
    if (std::find(splitIDs.begin(), splitIDs.end(), tabID) != splitIDs.end())
        removeTabFromSplit(tabID, RemovedTabFocus::keepFocusInGroup);
    std::size_t index = *tabIndex(tabID);
    // A tab leaving the favorites joins the active Space. The Space is read after this step, since
    // the folder check and the bucket below depend on it.
    if (!isFavorite && tabs()[index].isFavorite)
        reparentTabToActiveSpaceIfNeeded(index);
    index = *tabIndex(tabID);
    const Uuid spaceID = tabs()[index].spaceID;

    std::optional<Uuid> folder;
    if (const auto& folderID = placement.folderID()) {
        auto f = folderIndex(*folderID);
        // A folder that is gone or in another Space is ignored. The tab is still marked pinned, so
        // it ends up among the pinned tabs outside any folder.
        if (f && folders()[*f].spaceID == spaceID)
            folder = folderID;
    }
    const bool pinned = placement.kind() == Kind::pinned || placement.kind() == Kind::folder;

    // Remembered before the flags change, to tell a tab that enters or leaves the favorites from
    // one moved within them.
    const bool wasFavorite = tabs()[index].isFavorite;
    updateTab(index, [&](BrowserTab& t) { t.isFavorite = isFavorite; });
    updateTab(index, [&](BrowserTab& t) { t.isPinned = pinned; });
    updateTab(index, [&](BrowserTab& t) { t.folderID = folder; });
    if (isFavorite) {
        // A favorite that already has a saved address keeps it, even if the tab now shows another
        // page.
        if (!wasFavorite || !tabs()[index].favoriteURL)
            captureFavoriteSnapshot(index);
    } else if (wasFavorite) {
        clearFavoriteSnapshot(index);
    }
    keepSavedAddressForSection(index);

    const TabPlacement bucket = isFavorite ? TabPlacement::favorites()
                                : folder   ? TabPlacement::folder(spaceID, *folder)
                                : pinned   ? TabPlacement::pinned(spaceID)
                                           : TabPlacement::regular(spaceID);
    if (before) {
        auto target = tabIndex(*before);
        // A target outside the destination section gives no position, and the tab goes to one of
        // the ends instead.
        if (target && bucket.contains(tabs()[*target])) {
            auto members = tabsInPlacementBucket(bucket);
            std::stable_sort(members.begin(), members.end(), [](const BrowserTab& a, const BrowserTab& b) {
                return a.sortOrder < b.sortOrder;
            });
            std::vector<Uuid> ids;
            for (const auto& member : members) {
                // The moved tab already counts as a member here and is left out, so that it is not
                // listed twice. Moving C before A in A, B, C leaves A, B and then gives C, A, B.
                if (member.id != tabID)
                    ids.push_back(member.id);
            }
            auto at = std::find(ids.begin(), ids.end(), *before);
            ids.insert(at, tabID);
            reorderTabs(ids, bucket);
            return;
        }
    }
    const double order = end == BucketEnd::end ? lastSortOrder(bucket) : nextSortOrder(bucket);
    updateTab(index, [&](BrowserTab& t) { t.sortOrder = order; });
    normalizeSortOrder();
}

// Makes every listed tab a member of the bucket and numbers it by its place in the list. Tabs left
// out keep their old numbers, so pass the full section.
void BrowserStore::reorderTabs(const std::vector<Uuid>& ids, const TabPlacement& bucket) {
    const bool isFavorite = bucket.isFavorite();
    for (std::size_t position = 0; position < ids.size(); ++position) {
        auto index = tabIndex(ids[position]);
        // A missing tab leaves a gap but not a wrong order: with the second of three gone, the
        // others get 0 and 2.
        if (!index)
            continue;
        const bool wasFavorite = tabs()[*index].isFavorite;
        updateTab(*index, [&](BrowserTab& t) { t.isFavorite = isFavorite; });
        updateTab(*index, [&](BrowserTab& t) { t.isPinned = bucket.isPinned(); });
        updateTab(*index, [&](BrowserTab& t) { t.folderID = bucket.folderID(); });
        updateTab(*index, [&](BrowserTab& t) { t.sortOrder = static_cast<double>(position); });
        if (isFavorite) {
            if (!wasFavorite || !tabs()[*index].favoriteURL)
                captureFavoriteSnapshot(*index);
        } else if (wasFavorite) {
            clearFavoriteSnapshot(*index);
        }
        keepSavedAddressForSection(*index);
    }
}

} // namespace orvane
