#include "models/SessionRepair.h"

#include "models/SidebarOrder.h"
#include "models/SplitGroupRules.h"
#include "models/SplitViewLayout.h"
#include "platform/Localization.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace orvane {
namespace {

template <typename Record> void keepFirstOfEachID(std::vector<Record>& records, const auto& keep) {
    std::unordered_set<Uuid> seen;
    std::erase_if(records, [&](const Record& r) { return !keep(r) || !seen.insert(r.id).second; });
}

constexpr std::size_t noFolder = std::numeric_limits<std::size_t>::max();

// What the chain of parents from one folder holds: whether it runs into a
// loop, and the smallest list index on it.
struct ChainSummary {
    bool endsInLoop = false;
    std::size_t firstIndex = noFolder;

    // parent[i] is the index of folder i's parent, or noFolder. Each folder is
    // walked once: a chain stops at the first folder already summed up.
    static std::vector<ChainSummary> of(const std::vector<std::size_t>& parent) {
        const std::size_t count = parent.size();
        std::vector<ChainSummary> result(count);
        enum : unsigned char { unseen, onPath, done };
        std::vector<unsigned char> state(count, unseen);
        std::vector<std::size_t> path;
        for (std::size_t start = 0; start < count; ++start) {
            path.clear();
            std::size_t current = start;
            while (current != noFolder && state[current] == unseen) {
                state[current] = onPath;
                path.push_back(current);
                current = parent[current];
            }
            ChainSummary above;
            if (current != noFolder && state[current] == onPath) {
                // A loop: every folder on it sees all the others.
                const auto loopStart = std::find(path.begin(), path.end(), current);
                std::size_t first = noFolder;
                for (auto it = loopStart; it != path.end(); ++it)
                    first = std::min(first, *it);
                for (auto it = loopStart; it != path.end(); ++it) {
                    result[*it] = {true, first};
                    state[*it] = done;
                }
                above = {true, first};
                path.erase(loopStart, path.end());
            } else if (current != noFolder) {
                above = result[current];
            }
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                above = {above.endsInLoop, std::min(above.firstIndex, *it)};
                result[*it] = above;
                state[*it] = done;
            }
        }
        return result;
    }
};

// Folders below the last level move up into it, beside each other, under
// their ancestor one level above it, which is collapsed: the crowd a deep
// chain becomes shows when asked for. Their tabs stay with them. parent[]
// must hold no loop.
void flattenBelowNestingLimit(std::vector<BrowserFolder>& folders, const std::vector<std::size_t>& parent) {
    constexpr std::size_t limit = BrowserFolder::maximumNesting;
    const std::size_t count = folders.size();
    std::vector<std::size_t> level(count, 0);
    // For folders at the level above the last one or deeper: their ancestor at that level.
    std::vector<std::size_t> anchor(count, noFolder);
    std::vector<std::size_t> path;
    bool deeperThanLimit = false;
    for (std::size_t start = 0; start < count; ++start) {
        path.clear();
        for (std::size_t current = start; current != noFolder && level[current] == 0;
             current = parent[current]) {
            if (path.size() > count)
                return; // a loop after all: leave the tree as it is
            path.push_back(current);
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const std::size_t above = parent[*it];
            level[*it] = above == noFolder ? 1 : level[above] + 1;
            if (level[*it] + 1 == limit)
                anchor[*it] = *it;
            else if (level[*it] + 1 > limit)
                anchor[*it] = anchor[above];
            deeperThanLimit = deeperThanLimit || level[*it] > limit;
        }
    }
    if (!deeperThanLimit)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        if (level[i] <= limit)
            continue;
        if (anchor[i] == noFolder) {
            folders[i].parentFolderID = std::nullopt;
        } else {
            folders[i].parentFolderID = folders[anchor[i]].id;
            folders[anchor[i]].isExpanded = false;
        }
    }
}

void repairFolders(BrowserWindowState& state, const std::unordered_set<Uuid>& spaceIDs) {
    // Folders of missing Spaces go; of folders sharing an id the first stays.
    keepFirstOfEachID(state.folders, [&](const BrowserFolder& f) { return spaceIDs.contains(f.spaceID); });

    for (auto& folder : state.folders) {
        folder.name = BrowserFolder::normalizedName(folder.name);
        if (folder.name.empty())
            folder.name = tr("New Folder");
    }

    // Parents that are missing or in another Space are cleared, and so is the
    // parent of a folder whose chain runs into a loop when that folder comes
    // first in the list of all on its chain: settling the folders one by one
    // in list order, each seeing the parents cleared before it, clears exactly
    // these, so a loop breaks once. Worked out in one pass, not a walk per folder.
    const std::size_t count = state.folders.size();
    std::unordered_map<Uuid, std::size_t> indexByID;
    indexByID.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        indexByID.emplace(state.folders[i].id, i);
    std::vector<std::size_t> parent(count, noFolder);
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto& id = state.folders[i].parentFolderID)
            if (auto found = indexByID.find(*id); found != indexByID.end())
                parent[i] = found->second;
    }
    const auto chains = ChainSummary::of(parent);
    for (std::size_t i = 0; i < count; ++i) {
        auto& folder = state.folders[i];
        if (!folder.parentFolderID)
            continue;
        if (parent[i] == noFolder || state.folders[parent[i]].spaceID != folder.spaceID ||
            (chains[i].endsInLoop && chains[i].firstIndex == i)) {
            folder.parentFolderID = std::nullopt;
            parent[i] = noFolder;
        }
    }
    flattenBelowNestingLimit(state.folders, parent);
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

    // Active tab: one of the active Space, else the first of its sidebar. No
    // active tab stays so: the window showed none (its last tab was closed),
    // and choosing one would load a page nobody opened.
    const bool activeFits =
        !state.activeTabID || std::any_of(state.tabs.begin(), state.tabs.end(), [&](const BrowserTab& t) {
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
