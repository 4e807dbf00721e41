// Bringing a workspace that was loaded, cut or replaced back to its
// invariants. Every defect has one rule that settles it; nothing is reported.

#include "stores/BrowserStore.h"

#include "platform/Localization.h"

#include <algorithm>
#include <unordered_map>

namespace orvane {
namespace {

template <typename Record> std::vector<Record> firstOfEachID(std::vector<Record> records, const auto& keep) {
    std::unordered_set<Uuid> seen;
    std::erase_if(records, [&](const Record& r) { return !keep(r) || !seen.insert(r.id).second; });
    return records;
}

} // namespace

void BrowserStore::repairSessionState() {
    // 1. At least one Space.
    if (spaces().empty())
        spaces.set({makeDefaultSpace(scheduler_->now())});

    // 2. Space names: trimmed, then cut (no second trim after the cut).
    for (std::size_t i = 0; i < spaces().size(); ++i) {
        const std::string& name = spaces()[i].name;
        if (name.empty())
            continue;
        std::string repaired = limitedSpaceNameInput(normalizedSpaceName(name));
        if (repaired != name)
            spaces.modify([&](std::vector<BrowserSpace>& list) { list[i].name = std::move(repaired); });
    }

    // 3. The Spaces that exist now.
    std::unordered_set<Uuid> spaceIDs;
    for (const auto& space : spaces())
        spaceIDs.insert(space.id);

    // 4. Folders of missing Spaces go; of folders sharing an id the first stays.
    auto keptFolders =
        firstOfEachID(folders(), [&](const BrowserFolder& f) { return spaceIDs.contains(f.spaceID); });
    if (keptFolders.size() != folders().size())
        folders.set(std::move(keptFolders));

    // 5. Folder names.
    for (std::size_t i = 0; i < folders().size(); ++i) {
        std::string repaired = normalizedFolderName(folders()[i].name);
        if (repaired.empty())
            repaired = tr("New Folder");
        if (repaired != folders()[i].name)
            updateFolder(i, [&](BrowserFolder& f) { f.name = std::move(repaired); });
    }

    // 6. Which Space each folder belongs to.
    std::unordered_map<Uuid, Uuid> folderSpaces;
    for (const auto& folder : folders())
        folderSpaces.emplace(folder.id, folder.spaceID);

    // 7. Parents that are missing, in another Space or on a loop are cleared;
    // the walk sees the parents cleared so far, so a loop breaks once.
    for (std::size_t i = 0; i < folders().size(); ++i) {
        const auto parent = folders()[i].parentFolderID;
        if (!parent)
            continue;
        auto parentSpace = folderSpaces.find(*parent);
        const bool broken = parentSpace == folderSpaces.end() ||
                            parentSpace->second != folders()[i].spaceID ||
                            folderHasAncestor(*parent, folders()[i].id);
        if (broken)
            updateFolder(i, [](BrowserFolder& f) { f.parentFolderID = std::nullopt; });
    }

    // 8. Tabs of missing Spaces go, favorites included.
    auto keptTabs = firstOfEachID(tabs(), [&](const BrowserTab& t) { return spaceIDs.contains(t.spaceID); });
    if (keptTabs.size() != tabs().size())
        tabs.set(std::move(keptTabs));

    // 9. Placement flags.
    for (std::size_t i = 0; i < tabs().size(); ++i) {
        const BrowserTab& tab = tabs()[i];
        if (tab.isFavorite) {
            if (tab.folderID || tab.isPinned)
                updateTab(i, [](BrowserTab& t) {
                    t.folderID = std::nullopt;
                    t.isPinned = false;
                });
            if (!tabs()[i].favoriteURL)
                captureFavoriteSnapshot(i);
        } else if (tab.folderID) {
            auto folderSpace = folderSpaces.find(*tab.folderID);
            if (folderSpace != folderSpaces.end() && folderSpace->second == tab.spaceID) {
                if (!tab.isPinned)
                    updateTab(i, [](BrowserTab& t) { t.isPinned = true; });
            } else {
                updateTab(i, [](BrowserTab& t) { t.folderID = std::nullopt; });
            }
        }
    }

    // 10. One favorite per address: the lowest order keeps it, the others become pinned tabs.
    std::vector<std::size_t> favorites;
    for (std::size_t i = 0; i < tabs().size(); ++i) {
        if (tabs()[i].isFavorite)
            favorites.push_back(i);
    }
    std::stable_sort(favorites.begin(), favorites.end(),
                     [&](std::size_t a, std::size_t b) { return tabs()[a].sortOrder < tabs()[b].sortOrder; });
    std::unordered_set<std::string> addresses;
    for (std::size_t i : favorites) {
        const auto& address = tabs()[i].favoriteURL ? tabs()[i].favoriteURL : tabs()[i].url;
        if (!address)
            continue;
        if (addresses.insert(address->absoluteString()).second)
            continue;
        updateTab(i, [](BrowserTab& t) {
            t.isFavorite = false;
            t.isPinned = true;
        });
        clearFavoriteSnapshot(i);
    }

    // 11. Active Space.
    if (!spaceIDs.contains(activeSpaceID()))
        activeSpaceID.set(spaces().front().id);

    // 12. Sort orders.
    normalizeSortOrder();

    // 13. Active tab: one of the active Space, else the first of its sidebar.
    const bool activeFits =
        activeTabID() && std::any_of(tabs().begin(), tabs().end(), [&](const BrowserTab& t) {
            return t.id == *activeTabID() && t.spaceID == activeSpaceID();
        });
    if (!activeFits) {
        const auto visible = visibleTabs(activeSpaceID());
        activeTabID.set(visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front().id));
    }

    // 14. Split group.
    auto clearSplit = [&] {
        if (!splitTabIDs().empty())
            splitTabIDs.set({});
        if (!splitPaneRatios().empty())
            splitPaneRatios.set({});
        if (splitLayout() != SplitViewLayout::horizontal)
            splitLayout.set(SplitViewLayout::horizontal);
    };
    if (!isSplitViewEnabled()) {
        clearSplit();
        return;
    }
    const auto oldIDs = splitTabIDs();
    const auto oldRatios = splitPaneRatios();
    auto group = validSplitGroupIDs(oldIDs, activeTabID(), activeSpaceID(), tabs(), oldIDs.size() < 2);
    if (group.size() < 2) {
        isSplitViewEnabled.set(false);
        clearSplit();
        return;
    }
    if (group != oldIDs)
        splitTabIDs.set(group);
    auto ratios = paneRatios(group, oldIDs, oldRatios);
    if (ratios != oldRatios)
        splitPaneRatios.set(std::move(ratios));
}

} // namespace orvane
