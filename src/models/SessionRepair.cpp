#include "models/SessionRepair.h"

#include "models/SidebarOrder.h"
#include "models/SplitGroupRules.h"
#include "models/SplitViewLayout.h"
#include "platform/Localization.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace orvane {
namespace {

template <typename Record> void keepFirstOfEachID(std::vector<Record>& records, const auto& keep) {
    std::unordered_set<Uuid> seen;
    std::erase_if(records, [&](const Record& r) { return !keep(r) || !seen.insert(r.id).second; });
}

void repairFolders(BrowserWindowState& state, const std::unordered_set<Uuid>& spaceIDs) {
    // Folders of missing Spaces go; of folders sharing an id the first stays.
    keepFirstOfEachID(state.folders, [&](const BrowserFolder& f) { return spaceIDs.contains(f.spaceID); });

    for (auto& folder : state.folders) {
        folder.name = BrowserFolder::normalizedName(folder.name);
        if (folder.name.empty())
            folder.name = tr("New Folder");
    }

    // Parents that are missing, in another Space or on a loop are cleared;
    // the walk sees the parents cleared so far, so a loop breaks once.
    std::unordered_map<Uuid, Uuid> folderSpaces;
    for (const auto& folder : state.folders)
        folderSpaces.emplace(folder.id, folder.spaceID);
    for (auto& folder : state.folders) {
        if (!folder.parentFolderID)
            continue;
        auto parentSpace = folderSpaces.find(*folder.parentFolderID);
        if (parentSpace == folderSpaces.end() || parentSpace->second != folder.spaceID ||
            BrowserFolder::hasAncestor(state.folders, *folder.parentFolderID, folder.id))
            folder.parentFolderID = std::nullopt;
    }
}

void repairTabs(BrowserWindowState& state, const std::unordered_set<Uuid>& spaceIDs) {
    // Tabs of missing Spaces go, favorites included.
    keepFirstOfEachID(state.tabs, [&](const BrowserTab& t) { return spaceIDs.contains(t.spaceID); });

    // Placement flags: a favorite is in no folder and not pinned; a tab in a
    // folder of its Space is pinned; any other folder link goes.
    std::unordered_map<Uuid, Uuid> folderSpaces;
    for (const auto& folder : state.folders)
        folderSpaces.emplace(folder.id, folder.spaceID);
    for (auto& tab : state.tabs) {
        if (tab.isFavorite) {
            tab.folderID = std::nullopt;
            tab.isPinned = false;
            if (!tab.favoriteURL)
                tab.captureFavoriteSnapshot();
        } else if (tab.folderID) {
            auto folderSpace = folderSpaces.find(*tab.folderID);
            if (folderSpace != folderSpaces.end() && folderSpace->second == tab.spaceID)
                tab.isPinned = true;
            else
                tab.folderID = std::nullopt;
        }
    }

    // One favorite per address: the lowest order keeps it, the others become pinned tabs.
    std::vector<BrowserTab*> favorites;
    for (auto& tab : state.tabs) {
        if (tab.isFavorite)
            favorites.push_back(&tab);
    }
    std::stable_sort(favorites.begin(), favorites.end(),
                     [](const BrowserTab* a, const BrowserTab* b) { return a->sortOrder < b->sortOrder; });
    std::unordered_set<std::string> addresses;
    for (BrowserTab* tab : favorites) {
        const auto& address = tab->favoriteURL ? tab->favoriteURL : tab->url;
        if (!address || addresses.insert(address->absoluteString()).second)
            continue;
        tab->isFavorite = false;
        tab->isPinned = true;
        tab->clearFavoriteSnapshot();
    }
}

void clearSplit(BrowserWindowState& state) {
    state.splitTabIDs.clear();
    state.splitPaneRatios.clear();
    state.splitLayout = SplitViewLayouts::rawValue(SplitViewLayout::horizontal);
}

} // namespace

BrowserWindowState SessionRepair::repaired(BrowserWindowState state, Date now) {
    if (state.spaces.empty())
        state.spaces.push_back(BrowserSpace::makeDefault(now));

    // Space names: trimmed, then cut (no second trim after the cut).
    for (auto& space : state.spaces) {
        if (!space.name.empty())
            space.name = BrowserSpace::limitedNameInput(BrowserSpace::normalizedName(space.name));
    }

    std::unordered_set<Uuid> spaceIDs;
    for (const auto& space : state.spaces)
        spaceIDs.insert(space.id);

    repairFolders(state, spaceIDs);
    repairTabs(state, spaceIDs);

    if (!spaceIDs.contains(state.activeSpaceID))
        state.activeSpaceID = state.spaces.front().id;

    SidebarOrder::normalizeSortOrders(state.spaces, state.folders, state.tabs);

    // Active tab: one of the active Space, else the first of its sidebar.
    const bool activeFits =
        state.activeTabID && std::any_of(state.tabs.begin(), state.tabs.end(), [&](const BrowserTab& t) {
            return t.id == *state.activeTabID && t.spaceID == state.activeSpaceID;
        });
    if (!activeFits) {
        const auto visible = SidebarOrder::visibleTabs(state.tabs, state.folders, state.activeSpaceID);
        state.activeTabID = visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front().id);
    }

    // Split group: at least two tabs of the active Space, else no split.
    if (!state.isSplitViewEnabled) {
        clearSplit(state);
        return state;
    }
    const auto oldIDs = state.splitTabIDs;
    auto group = SplitGroupRules::validSplitGroupIDs(oldIDs, state.activeTabID, state.activeSpaceID,
                                                     state.tabs, oldIDs.size() < 2);
    if (group.size() < 2) {
        state.isSplitViewEnabled = false;
        clearSplit(state);
        return state;
    }
    state.splitPaneRatios = SplitGroupRules::paneRatios(group, oldIDs, state.splitPaneRatios);
    state.splitTabIDs = std::move(group);
    return state;
}

} // namespace orvane
