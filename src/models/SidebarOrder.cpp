#include "models/SidebarOrder.h"

#include "models/TabPlacement.h"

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

std::vector<Uuid> sortedBucketTabIDs(const std::vector<BrowserTab>& tabs, const TabPlacement& bucket) {
    std::vector<const BrowserTab*> order;
    for (const auto& tab : tabs) {
        if (bucket.contains(tab))
            order.push_back(&tab);
    }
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

void numberTabs(std::vector<BrowserTab>& tabs, const std::vector<Uuid>& orderedIDs) {
    // The first tab with each id, as a pass over the list would find it.
    std::unordered_map<Uuid, std::size_t> indexByID;
    for (std::size_t i = tabs.size(); i-- > 0;)
        indexByID[tabs[i].id] = i;
    for (std::size_t position = 0; position < orderedIDs.size(); ++position) {
        auto found = indexByID.find(orderedIDs[position]);
        if (found != indexByID.end())
            tabs[found->second].sortOrder = static_cast<double>(position);
    }
}

void numberBucket(std::vector<BrowserTab>& tabs, const TabPlacement& bucket) {
    numberTabs(tabs, sortedBucketTabIDs(tabs, bucket));
}

void numberFolders(std::vector<BrowserFolder>& folders, const Uuid& spaceID) {
    std::vector<std::optional<Uuid>> parents;
    for (const auto& folder : folders) {
        if (folder.spaceID == spaceID &&
            std::find(parents.begin(), parents.end(), folder.parentFolderID) == parents.end())
            parents.push_back(folder.parentFolderID);
    }
    for (const auto& parent : parents) {
        std::vector<BrowserFolder> siblings;
        for (const auto& folder : folders) {
            if (folder.spaceID == spaceID && folder.parentFolderID == parent)
                siblings.push_back(folder);
        }
        siblings = bySortOrder(std::move(siblings));
        for (std::size_t position = 0; position < siblings.size(); ++position) {
            // The first folder with the id, as a lookup by id would find it.
            auto first = std::find_if(folders.begin(), folders.end(),
                                      [&](const BrowserFolder& f) { return f.id == siblings[position].id; });
            first->sortOrder = static_cast<double>(position);
        }
    }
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
    numberBucket(tabs, TabPlacement::favorites());
    for (const auto& space : spaces) {
        numberFolders(folders, space.id);
        numberBucket(tabs, TabPlacement::pinned(space.id));
        for (const auto& folder : folders) {
            if (folder.spaceID == space.id)
                numberBucket(tabs, TabPlacement::folder(space.id, folder.id));
        }
        numberBucket(tabs, TabPlacement::regular(space.id));
    }
}

} // namespace orvane
