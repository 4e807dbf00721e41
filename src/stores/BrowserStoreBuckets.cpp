#include "stores/BrowserStore.h"

#include <algorithm>
#include <set>

namespace orvane {
namespace {

template <typename Predicate> std::vector<BrowserTab> tabsWhere(const std::vector<BrowserTab>& tabs, Predicate keep) {
    std::vector<BrowserTab> result;
    for (const auto& tab : tabs) {
        if (keep(tab))
            result.push_back(tab);
    }
    return result;
}

std::vector<BrowserTab> bySortOrder(std::vector<BrowserTab> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BrowserTab& a, const BrowserTab& b) { return a.sortOrder < b.sortOrder; });
    return list;
}

std::vector<BrowserFolder> bySortOrder(std::vector<BrowserFolder> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BrowserFolder& a, const BrowserFolder& b) { return a.sortOrder < b.sortOrder; });
    return list;
}

} // namespace

std::optional<BrowserTab> BrowserStore::activeTab() const {
    if (!activeTabID())
        return std::nullopt;
    if (auto index = tabIndex(*activeTabID()))
        return tabs()[*index];
    return std::nullopt;
}

std::vector<BrowserTab> BrowserStore::favoriteTabs() const {
    return bySortOrder(tabsWhere(tabs(), [](const BrowserTab& t) { return t.isFavorite; }));
}

std::vector<BrowserTab> BrowserStore::pinnedTabs(const Uuid& spaceID) const {
    return bySortOrder(tabsInPlacementBucket({spaceID, false, true, std::nullopt}));
}

std::vector<BrowserTab> BrowserStore::regularTabs(const Uuid& spaceID) const {
    return bySortOrder(tabsInPlacementBucket({spaceID, false, false, std::nullopt}));
}

std::vector<BrowserTab> BrowserStore::tabsInFolder(const Uuid& folderID) const {
    return bySortOrder(tabsWhere(tabs(), [&](const BrowserTab& t) { return t.folderID == folderID; }));
}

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

std::unordered_set<Uuid> BrowserStore::descendantFolderIDs(const Uuid& folderID) const {
    // Depth first; the visited set keeps a stored cycle from looping forever.
    std::unordered_set<Uuid> result;
    std::unordered_set<Uuid> visited{folderID};
    std::vector<Uuid> pending{folderID};
    while (!pending.empty()) {
        Uuid current = pending.back();
        pending.pop_back();
        auto children = subfolders(current);
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (!visited.insert(child->id).second)
                continue;
            result.insert(child->id);
            pending.push_back(child->id);
        }
    }
    return result;
}

std::vector<BrowserTab> BrowserStore::visibleTabs(const Uuid& spaceID) const {
    // One pass sorting pointers; only the result is copied (the sidebar and
    // every close read this).
    std::vector<BrowserFolder> spaceFolders;
    for (const auto& folder : folders()) {
        if (folder.spaceID == spaceID)
            spaceFolders.push_back(folder);
    }
    spaceFolders = bySortOrder(std::move(spaceFolders));
    std::unordered_map<Uuid, std::size_t> folderSlot;
    for (std::size_t i = 0; i < spaceFolders.size(); ++i)
        folderSlot.emplace(spaceFolders[i].id, i); // a repeated id keeps its first place

    std::vector<const BrowserTab*> favorites, pinned, regular;
    std::vector<std::vector<const BrowserTab*>> inFolders(spaceFolders.size());
    for (const auto& tab : tabs()) {
        if (tab.isFavorite)
            favorites.push_back(&tab);
        // Folder tabs are listed whatever their flags or Space.
        if (tab.folderID) {
            if (auto slot = folderSlot.find(*tab.folderID); slot != folderSlot.end())
                inFolders[slot->second].push_back(&tab);
        }
        if (!tab.isFavorite && tab.spaceID == spaceID && !tab.folderID)
            (tab.isPinned ? pinned : regular).push_back(&tab);
    }

    std::vector<BrowserTab> result;
    auto append = [&](std::vector<const BrowserTab*>& list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const BrowserTab* a, const BrowserTab* b) { return a->sortOrder < b->sortOrder; });
        for (const auto* tab : list)
            result.push_back(*tab);
    };
    append(favorites);
    append(pinned);
    for (std::size_t i = 0; i < spaceFolders.size(); ++i) {
        // A folder id listed twice shows its tabs twice, as a pass per folder would.
        auto slot = folderSlot.at(spaceFolders[i].id);
        auto list = inFolders[slot];
        append(list);
    }
    append(regular);
    return result;
}

std::vector<BrowserTab> BrowserStore::activeSplitGroupTabs() const {
    std::vector<BrowserTab> result;
    for (const auto& id : splitGroupTabIDs()) {
        if (auto found = tab(id))
            result.push_back(*found);
    }
    return result;
}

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

std::vector<BrowserTab> BrowserStore::activeSplitTabs() const {
    auto displayed = displayedSplitTabs();
    if (!activeTabID())
        return displayed;
    std::erase_if(displayed, [&](const BrowserTab& t) { return t.id == *activeTabID(); });
    return displayed;
}

std::optional<SidebarTabDropIndicator> BrowserStore::activeSidebarDropIndicator() const {
    if (!draggedTabID())
        return std::nullopt;
    return sidebarDropIndicator();
}

void BrowserStore::moveTabToFolder(const Uuid& tabID, const Uuid& folderID, const std::optional<Uuid>& before,
                                   bool appendToEnd) {
    moveTabToPlacement(tabID, false, true, folderID, before, appendToEnd);
}

std::vector<BrowserTab> BrowserStore::tabsInPlacementBucket(const BucketKey& bucket) const {
    if (bucket.isFavorite)
        return tabsWhere(tabs(), [](const BrowserTab& t) { return t.isFavorite; });
    return tabsWhere(tabs(), [&](const BrowserTab& t) {
        return !t.isFavorite && t.spaceID == bucket.spaceID && t.isPinned == bucket.isPinned &&
               t.folderID == bucket.folderID;
    });
}

double BrowserStore::nextSortOrder(const BucketKey& bucket) const {
    auto members = tabsInPlacementBucket(bucket);
    if (members.empty())
        return -1;
    double lowest = members.front().sortOrder;
    for (const auto& tab : members)
        lowest = std::min(lowest, tab.sortOrder);
    return lowest - 1;
}

double BrowserStore::lastSortOrder(const BucketKey& bucket) const {
    auto members = tabsInPlacementBucket(bucket);
    if (members.empty())
        return 0;
    double highest = members.front().sortOrder;
    for (const auto& tab : members)
        highest = std::max(highest, tab.sortOrder);
    return highest + 1;
}

std::vector<Uuid> BrowserStore::sortedBucketTabIDs(const std::vector<BrowserTab>& bucketTabs) {
    std::vector<const BrowserTab*> order;
    order.reserve(bucketTabs.size());
    for (const auto& tab : bucketTabs)
        order.push_back(&tab);
    std::stable_sort(order.begin(), order.end(), [](const BrowserTab* a, const BrowserTab* b) {
        if (a->sortOrder != b->sortOrder)
            return a->sortOrder < b->sortOrder;
        return a->lastAccessedAt > b->lastAccessedAt;
    });
    std::vector<Uuid> ids;
    ids.reserve(order.size());
    for (const auto* tab : order)
        ids.push_back(tab->id);
    return ids;
}

void BrowserStore::normalizeSortOrder(const BucketKey& bucket) {
    normalizeSortOrder(sortedBucketTabIDs(tabsInPlacementBucket(bucket)));
}

void BrowserStore::normalizeSortOrder(const std::vector<Uuid>& orderedIDs) {
    // The first tab with each id, as a pass over the list would find it.
    std::unordered_map<Uuid, std::size_t> indexByID;
    const auto& list = tabs();
    for (std::size_t i = list.size(); i-- > 0;)
        indexByID[list[i].id] = i;
    for (std::size_t position = 0; position < orderedIDs.size(); ++position) {
        auto found = indexByID.find(orderedIDs[position]);
        if (found == indexByID.end())
            continue;
        updateTab(found->second, [&](BrowserTab& tab) { tab.sortOrder = static_cast<double>(position); });
    }
}

void BrowserStore::normalizeSortOrder() {
    normalizeSortOrder(BucketKey{Uuid(), true, false, std::nullopt});
    std::vector<Uuid> spaceIDs;
    for (const auto& space : spaces())
        spaceIDs.push_back(space.id);
    for (const auto& spaceID : spaceIDs) {
        normalizeFolderSortOrder(spaceID);
        normalizeSortOrder(BucketKey{spaceID, false, true, std::nullopt});
        std::vector<Uuid> folderIDs;
        for (const auto& folder : folders()) {
            if (folder.spaceID == spaceID)
                folderIDs.push_back(folder.id);
        }
        for (const auto& folderID : folderIDs)
            normalizeSortOrder(BucketKey{spaceID, false, true, folderID});
        normalizeSortOrder(BucketKey{spaceID, false, false, std::nullopt});
    }
}

void BrowserStore::normalizeFolderSortOrder(const Uuid& spaceID) {
    std::vector<std::optional<Uuid>> parents;
    for (const auto& folder : folders()) {
        if (folder.spaceID == spaceID &&
            std::find(parents.begin(), parents.end(), folder.parentFolderID) == parents.end())
            parents.push_back(folder.parentFolderID);
    }
    for (const auto& parent : parents) {
        std::vector<BrowserFolder> siblings;
        for (const auto& folder : folders()) {
            if (folder.spaceID == spaceID && folder.parentFolderID == parent)
                siblings.push_back(folder);
        }
        siblings = bySortOrder(std::move(siblings));
        for (std::size_t position = 0; position < siblings.size(); ++position) {
            if (auto index = folderIndex(siblings[position].id))
                updateFolder(*index,
                             [&](BrowserFolder& folder) { folder.sortOrder = static_cast<double>(position); });
        }
    }
}

Uuid BrowserStore::dataStoreID(const Uuid& spaceID) const {
    if (auto index = spaceIndex(spaceID))
        return spaces()[*index].dataStoreID;
    return spaceID;
}

} // namespace orvane
