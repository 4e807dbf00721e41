/*
 * Answers questions about which tabs and folders belong together: favorites, a space's pinned and
 * regular tabs, folder contents and split groups. Nearly everything is computed on demand from the
 * store's current lists and handed back as copies, so changing a result does not change the store.
 * Placement queries share one filter, and the sidebar-style lists are then sorted by sortOrder.
 * The same filter yields the sort values just before and just after a bucket's members, and
 * renumbering writes the lists back only when something moved.
 */
#include "stores/BrowserStore.h"

#include "models/SidebarOrder.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace orvane {
namespace {

// Copies the matching tabs in list order; callers sort afterwards if they need to.
template <typename Predicate>
std::vector<BrowserTab> tabsWhere(const std::vector<BrowserTab>& tabs, Predicate keep) {
    std::vector<BrowserTab> result;
    for (const auto& tab : tabs) {
        if (keep(tab))
            result.push_back(tab);
    }
    return result;
}

// The sort is stable, so tabs with equal sortOrder keep their order in the store's list instead of
// swapping between calls.
std::vector<BrowserTab> bySortOrder(std::vector<BrowserTab> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BrowserTab& a, const BrowserTab& b) { return a.sortOrder < b.sortOrder; });
    return list;
}

std::vector<BrowserFolder> bySortOrder(std::vector<BrowserFolder> list) {
    std::stable_sort(list.begin(), list.end(), [](const BrowserFolder& a, const BrowserFolder& b) {
        return a.sortOrder < b.sortOrder;
    });
    return list;
}

} // namespace

// Also nullopt when the active ID names a tab that is no longer in the list.
std::optional<BrowserTab> BrowserStore::activeTab() const {
    if (!activeTabID())
        return std::nullopt;
    if (auto index = tabIndex(*activeTabID()))
        return tabs()[*index];
    return std::nullopt;
}

// Favorites are gathered from the whole list, whatever space they belong to, unlike the pinned and
// regular tabs.
std::vector<BrowserTab> BrowserStore::favoriteTabs() const {
    return bySortOrder(tabsWhere(tabs(), [](const BrowserTab& t) { return t.isFavorite; }));
}

std::vector<BrowserTab> BrowserStore::pinnedTabs(const Uuid& spaceID) const {
    return bySortOrder(tabsInPlacementBucket(TabPlacement::pinned(spaceID)));
}

std::vector<BrowserTab> BrowserStore::regularTabs(const Uuid& spaceID) const {
    return bySortOrder(tabsInPlacementBucket(TabPlacement::regular(spaceID)));
}

std::vector<BrowserTab> BrowserStore::tabsInFolder(const Uuid& folderID) const {
    // folderID is optional, and an empty optional never equals an ID, so tabs outside folders drop
    // out without a separate check.
    return bySortOrder(tabsWhere(tabs(), [&](const BrowserTab& t) { return t.folderID == folderID; }));
}

// Only folders with no parent ID count as roots. One whose parent ID names a folder that is gone
// is not returned here.
std::vector<BrowserFolder> BrowserStore::rootFolders(const Uuid& spaceID) const {
    std::vector<BrowserFolder> result;
    for (const auto& folder : folders()) {
        if (folder.spaceID == spaceID && !folder.parentFolderID)
            result.push_back(folder);
    }
    return bySortOrder(std::move(result));
}

std::vector<BrowserFolder> BrowserStore::subfolders(const Uuid& folderID) const {
    std::vector<BrowserFolder> result;
    for (const auto& folder : folders()) {
        if (folder.parentFolderID == folderID)
            result.push_back(folder);
    }
    return bySortOrder(std::move(result));
}

// Walks down from the folder with an explicit stack rather than recursion. The folder itself is
// not in the result: with B inside A and C inside B, asking for A gives B and C.
std::unordered_set<Uuid> BrowserStore::descendantFolderIDs(const Uuid& folderID) const {
    // Children gathered once, so a deep tree costs one pass; the visited set
    // keeps a stored cycle from looping forever.
    std::unordered_map<Uuid, std::vector<Uuid>> children;
    for (const auto& folder : folders()) {
        if (folder.parentFolderID)
            children[*folder.parentFolderID].push_back(folder.id);
    }
    std::unordered_set<Uuid> result;
    // Seeded with the starting folder so that a cycle leading back to it does not add it to its
    // own descendants.
    std::unordered_set<Uuid> visited{folderID};
    std::vector<Uuid> pending{folderID};
    while (!pending.empty()) {
        const Uuid current = pending.back();
        pending.pop_back();
        auto found = children.find(current);
        if (found == children.end())
            continue;
        for (const auto& child : found->second) {
            if (!visited.insert(child).second)
                continue;
            result.insert(child);
            pending.push_back(child);
        }
    }
    return result;
}

std::vector<BrowserTab> BrowserStore::visibleTabs(const Uuid& spaceID) const {
    return SidebarOrder::visibleTabs(tabs(), folders(), spaceID);
}

// Picks the tab of the space with the latest lastAccessedAt. Tabs never activated are skipped even
// if they carry a time, and on a tie the earlier one in the list wins because the comparison is
// strict.
std::optional<Uuid> BrowserStore::lastOpenedTabID(const Uuid& spaceID) const {
    const BrowserTab* last = nullptr;
    for (const auto& tab : tabs())
        if (tab.spaceID == spaceID && tab.hasBeenActivated &&
            (!last || tab.lastAccessedAt > last->lastAccessedAt))
            last = &tab;
    return last ? std::optional<Uuid>(last->id) : std::nullopt;
}

// Follows the order of the split group, not sortOrder, and leaves out IDs that have no tab.
std::vector<BrowserTab> BrowserStore::activeSplitGroupTabs() const {
    std::vector<BrowserTab> result;
    for (const auto& id : splitGroupTabIDs()) {
        if (auto found = tab(id))
            result.push_back(*found);
    }
    return result;
}

// Taken straight from the group's IDs, so unlike activeSplitGroupTabs it can include an ID without
// a tab.
std::unordered_set<Uuid> BrowserStore::activeSplitGroupTabIDs() const {
    auto ids = splitGroupTabIDs();
    return {ids.begin(), ids.end()};
}

std::vector<BrowserTab> BrowserStore::displayedSplitTabs() const {
    return isSplitViewDisplayed() ? activeSplitGroupTabs() : std::vector<BrowserTab>{};
}

std::unordered_set<Uuid> BrowserStore::displayedSplitTabIDs() const {
    std::unordered_set<Uuid> result;
    for (const auto& tab : displayedSplitTabs())
        result.insert(tab.id);
    return result;
}

// The displayed split tabs other than the active one; with no active tab, all of them.
std::vector<BrowserTab> BrowserStore::activeSplitTabs() const {
    auto displayed = displayedSplitTabs();
    if (!activeTabID())
        return displayed;
    std::erase_if(displayed, [&](const BrowserTab& t) { return t.id == *activeTabID(); });
    return displayed;
}

void BrowserStore::moveTabToFolder(const Uuid& tabID, const Uuid& folderID, const std::optional<Uuid>& before,
                                   BucketEnd end) {
    moveTabToPlacement(tabID, SidebarTabDropPlacement::folder(folderID), before, end);
}

std::vector<BrowserTab> BrowserStore::tabsInPlacementBucket(const TabPlacement& bucket) const {
    return tabsWhere(tabs(), [&](const BrowserTab& t) { return bucket.contains(t); });
}

// Gives a value that sorts before every member of the bucket: members at 3 and 5 give 2. An empty
// bucket gives -1.
double BrowserStore::nextSortOrder(const TabPlacement& bucket) const {
    auto members = tabsInPlacementBucket(bucket);
    if (members.empty())
        return -1;
    double lowest = members.front().sortOrder;
    for (const auto& tab : members)
        lowest = std::min(lowest, tab.sortOrder);
    return lowest - 1;
}

// The counterpart for the end of the bucket: members at 3 and 5 give 6, and an empty bucket gives
// 0.
double BrowserStore::lastSortOrder(const TabPlacement& bucket) const {
    auto members = tabsInPlacementBucket(bucket);
    if (members.empty())
        return 0;
    double highest = members.front().sortOrder;
    for (const auto& tab : members)
        highest = std::max(highest, tab.sortOrder);
    return highest + 1;
}

// Renumbers copies of both lists and compares them with the originals, so set is not called for a
// list whose order values were already normal.
void BrowserStore::normalizeSortOrder() {
    auto renumberedFolders = folders();
    auto renumberedTabs = tabs();
    SidebarOrder::normalizeSortOrders(spaces(), renumberedFolders, renumberedTabs);
    if (renumberedFolders != folders())
        folders.set(std::move(renumberedFolders));
    if (renumberedTabs != tabs())
        tabs.set(std::move(renumberedTabs));
}

// For a space that is not in the list, the space's own ID serves as the data store ID.
Uuid BrowserStore::dataStoreID(const Uuid& spaceID) const {
    if (auto index = spaceIndex(spaceID))
        return spaces()[*index].dataStoreID;
    return spaceID;
}

} // namespace orvane
