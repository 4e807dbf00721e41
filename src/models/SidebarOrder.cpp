#include "models/SidebarOrder.h"

#include <algorithm>
#include <unordered_map>

namespace orvane {
namespace {

std::vector<BrowserFolder> bySortOrder(std::vector<BrowserFolder> list) {
    std::stable_sort(list.begin(), list.end(), [](const BrowserFolder& a, const BrowserFolder& b) {
        return a.sortOrder < b.sortOrder;
    });
    return list;
}

// Gives the records at these indices, in this order, the sort orders 0, 1,
// 2, ...; a repeated id numbers the first record with that id, as a lookup by
// id would find it.
template <typename Record>
void numberInOrder(std::vector<Record>& records, const std::vector<std::size_t>& ordered,
                   const std::unordered_map<Uuid, std::size_t>& firstIndexByID) {
    std::vector<std::size_t> targets;
    targets.reserve(ordered.size());
    for (std::size_t index : ordered)
        targets.push_back(firstIndexByID.at(records[index].id));
    for (std::size_t position = 0; position < targets.size(); ++position)
        records[targets[position]].sortOrder = static_cast<double>(position);
}

// Orders a bucket's tabs (indices in list order) by sort order, most recently
// used first on a tie, and numbers them from 0.
void numberTabs(std::vector<BrowserTab>& tabs, std::vector<std::size_t> bucket,
                const std::unordered_map<Uuid, std::size_t>& firstIndexByID) {
    std::stable_sort(bucket.begin(), bucket.end(), [&](std::size_t a, std::size_t b) {
        if (tabs[a].sortOrder != tabs[b].sortOrder)
            return tabs[a].sortOrder < tabs[b].sortOrder;
        return tabs[a].lastAccessedAt > tabs[b].lastAccessedAt;
    });
    numberInOrder(tabs, bucket, firstIndexByID);
}

// Each level of a Space's folder tree numbered on its own; one pass over the
// list, however deep the tree.
void numberFolders(std::vector<BrowserFolder>& folders, const Uuid& spaceID,
                   const std::unordered_map<Uuid, std::size_t>& firstIndexByID) {
    std::unordered_map<std::optional<Uuid>, std::vector<std::size_t>> siblingsByParent;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].spaceID == spaceID)
            siblingsByParent[folders[i].parentFolderID].push_back(i);
    }
    for (auto& [parent, siblings] : siblingsByParent) {
        std::stable_sort(siblings.begin(), siblings.end(), [&](std::size_t a, std::size_t b) {
            return folders[a].sortOrder < folders[b].sortOrder;
        });
        numberInOrder(folders, siblings, firstIndexByID);
    }
}

template <typename Record>
std::unordered_map<Uuid, std::size_t> firstIndexByID(const std::vector<Record>& list) {
    std::unordered_map<Uuid, std::size_t> indexByID;
    indexByID.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        indexByID.emplace(list[i].id, i);
    return indexByID;
}

} // namespace

std::vector<BrowserTab> SidebarOrder::visibleTabs(const std::vector<BrowserTab>& tabs,
                                                  const std::vector<BrowserFolder>& folders,
                                                  const Uuid& spaceID) {
    // One pass sorting pointers; only the result is copied (the sidebar and
    // every close read this).
    std::vector<BrowserFolder> spaceFolders;
    for (const auto& folder : folders) {
        if (folder.spaceID == spaceID)
            spaceFolders.push_back(folder);
    }
    spaceFolders = bySortOrder(std::move(spaceFolders));
    std::unordered_map<Uuid, std::size_t> folderSlot;
    for (std::size_t i = 0; i < spaceFolders.size(); ++i)
        folderSlot.emplace(spaceFolders[i].id, i); // a repeated id keeps its first place

    std::vector<const BrowserTab*> favorites, pinned, regular;
    std::vector<std::vector<const BrowserTab*>> inFolders(spaceFolders.size());
    for (const auto& tab : tabs) {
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
        std::stable_sort(list.begin(), list.end(), [](const BrowserTab* a, const BrowserTab* b) {
            return a->sortOrder < b->sortOrder;
        });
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

void SidebarOrder::normalizeSortOrders(const std::vector<BrowserSpace>& spaces,
                                       std::vector<BrowserFolder>& folders, std::vector<BrowserTab>& tabs) {
    // The tabs of every bucket gathered in one pass (TabPlacement's rules), so
    // the work grows with the records, not with folders times tabs.
    std::vector<std::size_t> favorites;
    std::unordered_map<Uuid, std::vector<std::size_t>> pinned, regular, inFolder;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const BrowserTab& tab = tabs[i];
        if (tab.isFavorite)
            favorites.push_back(i);
        else if (tab.folderID && tab.isPinned)
            inFolder[*tab.folderID].push_back(i);
        else if (!tab.folderID)
            (tab.isPinned ? pinned : regular)[tab.spaceID].push_back(i);
    }
    const auto tabIndexByID = firstIndexByID(tabs);
    const auto folderIndexByID = firstIndexByID(folders);
    auto bucketOf = [](const std::unordered_map<Uuid, std::vector<std::size_t>>& buckets, const Uuid& key) {
        auto found = buckets.find(key);
        return found == buckets.end() ? std::vector<std::size_t>{} : found->second;
    };

    numberTabs(tabs, std::move(favorites), tabIndexByID);
    for (const auto& space : spaces) {
        numberFolders(folders, space.id, folderIndexByID);
        numberTabs(tabs, bucketOf(pinned, space.id), tabIndexByID);
        for (const auto& folder : folders) {
            if (folder.spaceID != space.id)
                continue;
            std::vector<std::size_t> bucket;
            if (auto found = inFolder.find(folder.id); found != inFolder.end())
                for (std::size_t index : found->second)
                    if (tabs[index].spaceID == space.id)
                        bucket.push_back(index);
            numberTabs(tabs, std::move(bucket), tabIndexByID);
        }
        numberTabs(tabs, bucketOf(regular, space.id), tabIndexByID);
    }
}

} // namespace orvane
