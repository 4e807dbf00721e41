/*
 * Creates, renames, expands and deletes the sidebar folders of a Space, and appends ready-made
 * folders and tabs to the session. Creation settles the parent first, because the sort order
 * depends on it, then picks a free name and puts the folder ahead of its siblings. Deleting takes
 * the whole subtree but keeps its tabs, which become pinned tabs of the same Space. The user's
 * commands end by flushing the session; the bulk insert leaves that to its caller.
 */
#include "stores/BrowserStore.h"

#include "models/TypedText.h"
#include "platform/Localization.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <unordered_set>

namespace orvane {
namespace {

std::string defaultFolderName() {
    return tr("New Folder");
}

} // namespace

// Names are compared without regard to case across the whole Space, not just among siblings. With
// "Work" and "work 2" taken, asking for "Work" gives "Work 3".
std::string BrowserStore::uniqueFolderName(const std::string& base, const Uuid& spaceID) const {
    std::string candidate = BrowserFolder::normalizedName(base);
    if (candidate.empty())
        candidate = defaultFolderName();

    std::unordered_set<std::string> taken;
    for (const auto& folder : folders()) {
        if (folder.spaceID == spaceID)
            taken.insert(TypedText::lowercased(folder.name));
    }
    if (!taken.contains(TypedText::lowercased(candidate)))
        return candidate;
    for (int n = 2; n <= 99; ++n) {
        std::string numbered = candidate + " " + std::to_string(n);
        if (!taken.contains(TypedText::lowercased(numbered)))
            return numbered;
    }
    // Reached only when the plain name and numbers 2 to 99 are all taken. That takes at least 99
    // folders, so the number here is 100 or more.
    return candidate + " " + std::to_string(folders().size() + 1);
}

double BrowserStore::nextFolderSortOrder(const Uuid& spaceID,
                                         const std::optional<Uuid>& parentFolderID) const {
    std::optional<double> lowest;
    for (const auto& folder : folders()) {
        if (folder.spaceID == spaceID && folder.parentFolderID == parentFolderID)
            lowest = lowest ? std::min(*lowest, folder.sortOrder) : folder.sortOrder;
    }
    // One below the lowest sibling puts the folder first in ascending order: siblings at -1 and 0
    // give -2. The first folder under a parent gets -1.
    return lowest ? *lowest - 1 : -1;
}

BrowserFolder BrowserStore::createFolder(const std::string& name, const std::optional<Uuid>& parentFolderID) {
    const Uuid spaceID = activeSpaceID();
    std::optional<Uuid> parent;
    if (parentFolderID) {
        // A parent that is gone or belongs to another Space is dropped, and the folder is made at
        // the top level.
        if (auto index = folderIndex(*parentFolderID); index && folders()[*index].spaceID == spaceID)
            parent = parentFolderID;
    }

    BrowserFolder folder;
    folder.id = Uuid::random();
    folder.name = uniqueFolderName(name, spaceID);
    folder.spaceID = spaceID;
    folder.parentFolderID = parent;
    folder.sortOrder = nextFolderSortOrder(spaceID, parent);
    folder.isExpanded = true;
    folders.modify([&](std::vector<BrowserFolder>& list) { list.push_back(folder); });

    // The parent is opened so that the new folder can be seen. Its index is looked up again now
    // that the list has changed.
    if (parent) {
        if (auto index = folderIndex(*parent))
            updateFolder(*index, [](BrowserFolder& f) { f.isExpanded = true; });
    }
    folderCreated_.emit(folder.id);
    flushSession();
    return folder;
}

std::optional<BrowserFolder> BrowserStore::createSubfolder(const Uuid& folderID) {
    auto index = folderIndex(folderID);
    if (!index || folders()[*index].spaceID != activeSpaceID())
        return std::nullopt;
    return createFolder(defaultFolderName(), folderID);
}

// A name that normalizes to nothing is refused and the old one stays. Unlike createFolder, this
// lets two folders of a Space share a name.
bool BrowserStore::renameFolder(const Uuid& folderID, const std::string& name) {
    const std::string normalized = BrowserFolder::normalizedName(name);
    if (normalized.empty())
        return false;
    auto index = folderIndex(folderID);
    if (!index)
        return false;
    updateFolder(*index, [&](BrowserFolder& folder) { folder.name = normalized; });
    flushSession();
    return true;
}

void BrowserStore::toggleFolderExpanded(const Uuid& folderID) {
    auto index = folderIndex(folderID);
    if (!index)
        return;
    updateFolder(*index, [](BrowserFolder& folder) { folder.isExpanded = !folder.isExpanded; });
    flushSession();
}

void BrowserStore::deleteFolder(const Uuid& folderID) {
    auto index = folderIndex(folderID);
    if (!index)
        return;
    // Read before the erase below, after which the index no longer points at this folder.
    const Uuid spaceID = folders()[*index].spaceID;

    // The descendants are gathered while the tree is still whole; once the folder is erased, the
    // links to them would be broken.
    auto removed = descendantFolderIDs(folderID);
    removed.insert(folderID);
    folders.modify([&](std::vector<BrowserFolder>& list) {
        std::erase_if(list, [&](const BrowserFolder& f) { return removed.contains(f.id); });
    });

    const std::size_t count = tabs().size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& folder = tabs()[i].folderID;
        if (!folder || !removed.contains(*folder))
            continue;
        // All three fields change together, so the tab is never seen pointing at a removed folder
        // while already counted as pinned.
        updateTab(i, [](BrowserTab& tab) {
            tab.folderID = std::nullopt;
            tab.isFavorite = false;
            tab.isPinned = true;
        });
        // Asked anew for each tab, because the tabs moved in earlier rounds are by now among the
        // pinned ones.
        const double order = nextSortOrder(TabPlacement::pinned(spaceID));
        updateTab(i, [&](BrowserTab& tab) { tab.sortOrder = order; });
    }
    normalizeSortOrder();
    flushSession();
}

bool BrowserStore::folderHasAncestor(const Uuid& folderID, const Uuid& ancestorID) const {
    return BrowserFolder::hasAncestor(folders(), folderID, ancestorID);
}

// Folders go in before tabs, so a tab that names one of them finds it. Sort orders are taken as
// given, and an empty list causes no change at all.
void BrowserStore::insertTabs(std::vector<BrowserFolder> newFolders, std::vector<BrowserTab> newTabs) {
    if (!newFolders.empty())
        folders.modify([&](std::vector<BrowserFolder>& list) {
            list.insert(list.end(), std::make_move_iterator(newFolders.begin()),
                        std::make_move_iterator(newFolders.end()));
        });
    if (!newTabs.empty())
        tabs.modify([&](std::vector<BrowserTab>& list) {
            list.insert(list.end(), std::make_move_iterator(newTabs.begin()),
                        std::make_move_iterator(newTabs.end()));
        });
}

} // namespace orvane
