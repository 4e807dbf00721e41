/*
 * Creates, edits, reorders, switches and deletes Spaces, and moves tabs between them. Changes to
 * the lists go through modify or updateTab; the selection, the split group and the web views are
 * then brought in line, and flushSession writes the result at once instead of waiting for the
 * autosave. Positions found by ID hold only while their list keeps its order, so the order of
 * steps within a method matters. applySpaceDesign is the shared editing step of updateSpace and
 * setUpInitialSpace.
 */
#include "stores/BrowserStore.h"

#include "models/SplitGroupRules.h"
#include "platform/DetachedTask.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "repositories/HistoryRepository.h"

#include <algorithm>

namespace orvane {

// --- Spaces ----------------------------------------------------------------

BrowserSpace BrowserStore::createSpace(const SpaceDesign& design) {
    // Counted before the new Space is added: with two Spaces present, an unnamed one becomes
    // "Space 3". A name that is empty after normalizing is treated as missing.
    const std::size_t count = spaces().size();
    std::string name = design.name ? BrowserSpace::normalizedName(*design.name) : std::string();
    if (name.empty())
        name = "Space " + std::to_string(count + 1); // a stored name, never translated

    BrowserSpace::Fields fields;
    fields.id = Uuid::random();
    fields.name = name;
    // The composer always picks an icon; without one the Space takes the first offered.
    fields.symbolName = design.symbolName.value_or(spaceSymbols().front());
    fields.themeColorHex = design.themeColorHex;
    fields.themeAuxiliaryColorHexes = design.themeAuxiliaryColorHexes;
    fields.themeAppearance = design.themeAppearance;
    fields.themeOpacity = design.themeOpacity;
    fields.themeTexture = design.themeTexture;
    // A given ID lets Spaces share one data store; without it the Space gets a fresh store of its
    // own.
    fields.dataStoreID = design.dataStoreID.value_or(Uuid::random());
    fields.createdAt = scheduler_->now();
    BrowserSpace space(fields);

    spaces.modify([&](std::vector<BrowserSpace>& list) { list.push_back(space); });
    switchSpace(space.id);
    flushSession();
    return space;
}

// `i` must be a valid position and `name` already normalized and not empty, which both callers
// check first. A missing symbol keeps the old one, while the theme fields are overwritten with
// whatever the design holds. The data store is not touched here.
void BrowserStore::applySpaceDesign(std::size_t i, const std::string& name, const SpaceDesign& design) {
    auto update = [&](auto&& edit) {
        spaces.modify([&](std::vector<BrowserSpace>& list) { edit(list[i]); });
    };
    update([&](BrowserSpace& s) { s.name = name; });
    update([&](BrowserSpace& s) { s.symbolName = design.symbolName.value_or(s.symbolName); });
    update([&](BrowserSpace& s) { s.themeColorHex = design.themeColorHex; });
    update([&](BrowserSpace& s) {
        s.themeAuxiliaryColorHexes = BrowserSpace::normalizedAuxiliaryThemeColorHexes(
            design.themeAuxiliaryColorHexes, design.themeColorHex);
    });
    update([&](BrowserSpace& s) { s.themeAppearance = design.themeAppearance; });
    update([&](BrowserSpace& s) { s.themeOpacity = BrowserSpace::clampedThemeOpacity(design.themeOpacity); });
    update([&](BrowserSpace& s) { s.themeTexture = BrowserSpace::clampedThemeTexture(design.themeTexture); });
}

// Both refusals come before the first edit, so false means that nothing changed or was saved.
bool BrowserStore::updateSpace(const Uuid& spaceID, const SpaceDesign& design) {
    const std::string name = BrowserSpace::normalizedName(design.name.value_or(""));
    if (name.empty())
        return false;
    auto index = spaceIndex(spaceID);
    if (!index)
        return false;
    const std::size_t i = *index;
    applySpaceDesign(i, name, design);
    updateNavigationState();
    flushSession();
    return true;
}

std::optional<BrowserSpace> BrowserStore::space(const Uuid& spaceID) const {
    if (auto index = spaceIndex(spaceID))
        return spaces()[*index];
    return std::nullopt;
}

void BrowserStore::deleteSpace(const Uuid& spaceID) {
    // One Space must remain: the code below needs another Space to receive the Favorites and to
    // become active.
    if (spaces().size() < 2)
        return;
    auto found = spaceIndex(spaceID);
    if (!found)
        return;
    const std::size_t i = *found;
    // Read now because the record is gone by the time the store's remaining users are looked for.
    const Uuid deletedDataStore = spaces()[i].dataStoreID;
    const bool wasActive = activeSpaceID() == spaceID;

    // Favorites belong to the whole window: they move to the first other Space.
    Uuid receiving;
    for (const auto& space : spaces()) {
        if (space.id != spaceID) {
            receiving = space.id;
            break;
        }
    }
    for (std::size_t t = 0; t < tabs().size(); ++t) {
        if (tabs()[t].spaceID != spaceID || !tabs()[t].isFavorite)
            continue;
        updateTab(t, [&](BrowserTab& tab) {
            tab.spaceID = receiving;
            tab.folderID = std::nullopt;
        });
        // Dropped even when both Spaces share a data store, unlike in moveTab.
        webCoordinator_->removeWebView(tabs()[t].id, HibernationData::discard);
    }

    // Collected after the Favorites moved out, so they are not among the tabs deleted here.
    std::vector<Uuid> removedTabIDs;
    for (const auto& tab : tabs()) {
        if (tab.spaceID == spaceID)
            removedTabIDs.push_back(tab.id);
    }
    const std::unordered_set<Uuid> removed(removedTabIDs.begin(), removedTabIDs.end());
    tabs.modify([&](std::vector<BrowserTab>& list) {
        std::erase_if(list, [&](const BrowserTab& t) { return t.spaceID == spaceID; });
    });
    folders.modify([&](std::vector<BrowserFolder>& list) {
        std::erase_if(list, [&](const BrowserFolder& f) { return f.spaceID == spaceID; });
    });
    for (const auto& id : removedTabIDs)
        webCoordinator_->removeWebView(id, HibernationData::discard);
    // `i` is still right because the list of Spaces has not changed since the lookup.
    spaces.modify(
        [&](std::vector<BrowserSpace>& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); });

    auto firstVisible = [&](const Uuid& space) -> std::optional<Uuid> {
        auto visible = visibleTabs(space);
        return visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front().id);
    };
    if (wasActive) {
        // The Space that slid into the gap becomes active, or the new last one: of three Spaces,
        // deleting position 1 selects the former position 2, and deleting position 2 selects
        // min(2, 1) = 1.
        activeSpaceID.set(spaces()[std::min(i, spaces().size() - 1)].id);
        activeTabID.set(firstVisible(activeSpaceID()));
    } else if (activeTabID() && removed.contains(*activeTabID())) {
        activeTabID.set(firstVisible(activeSpaceID()));
    }

    const auto& split = splitTabIDs();
    // One deleted member dissolves the whole group; it is not narrowed to the tabs left.
    if (std::any_of(split.begin(), split.end(), [&](const Uuid& id) { return removed.contains(id); })) {
        splitTabIDs.set({});
        splitPaneRatios.set({});
        isSplitViewEnabled.set(false);
    }
    suspendedSplitStatesBySpace_.erase(spaceID);

    // A data store no remaining Space uses would keep its cookies and logins on
    // disk with no way to reach them.
    const bool storeStillUsed = std::any_of(spaces().begin(), spaces().end(), [&](const BrowserSpace& s) {
        return s.dataStoreID == deletedDataStore;
    });
    // The search ran after the Space left the list, so a match means that another Space shares the
    // store.
    if (!storeStillUsed && !isPrivate_)
        webCoordinator_->removeWebsiteData(deletedDataStore);
    // Its visits likewise: no History view shows them, or deletes them, any more.
    if (!isPrivate_ && historyRepository_)
        DetachedTask::run(TaskPriority::utility, [history = historyRepository_, spaceID] {
            // The task works on its own copies of the repository handle and the ID and does not
            // touch this store.
            if (auto deleted = history->deleteVisits(std::nullopt, spaceID); !deleted)
                Log::failure("forget the history of a deleted Space", deleted.error().description());
        });

    // Repair comes before the save, so the stored snapshot is the repaired one.
    repairSessionState();
    updateNavigationState();
    flushSession();
}

void BrowserStore::moveSpace(const Uuid& spaceID, int offset) {
    auto index = spaceIndex(spaceID);
    if (!index)
        return;
    // Signed, so that position 0 with offset -1 gives -1 and is refused instead of wrapping to a
    // huge index.
    const long target = static_cast<long>(*index) + offset;
    if (target < 0 || target >= static_cast<long>(spaces().size()))
        return;
    // The two Spaces trade places and those between stay: A, B, C with A moved by 2 becomes C, B,
    // A.
    spaces.modify([&](std::vector<BrowserSpace>& list) {
        std::swap(list[*index], list[static_cast<std::size_t>(target)]);
        // Stored Spaces come back in the order of their creation times, so the
        // strip's order is kept in them: the next window or launch shows it too.
        std::vector<Date> times;
        for (const auto& space : list)
            times.push_back(space.createdAt);
        // The existing times are dealt out again in strip order: A at 10 and B at 20, once
        // swapped, become B at 10 and A at 20.
        std::sort(times.begin(), times.end());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Equal times would leave the order open, so each must exceed the one before: 10, 10,
            // 10 becomes 10, 11, 12.
            if (i > 0 && times[i] <= times[i - 1])
                times[i] = times[i - 1] + Date::duration(1);
            list[i].createdAt = times[i];
        }
    });
    flushSession();
}

void BrowserStore::switchSpace(int offset) {
    auto index = spaceIndex(activeSpaceID());
    if (spaces().empty() || !index)
        return;
    // Signed, because the remainder below may be negative: from position 0 of 3, offset -1 gives
    // -1, then 2, and offset 7 gives 1.
    const long count = static_cast<long>(spaces().size());
    // Wraps for any offset, also one larger than the strip.
    const long destination = (((static_cast<long>(*index) + offset) % count) + count) % count;
    switchSpace(spaces()[static_cast<std::size_t>(destination)].id);
}

void BrowserStore::moveTab(const Uuid& tabID, const Uuid& toSpaceID) {
    auto index = tabIndex(tabID);
    if (!spaceIndex(toSpaceID) || !index || tabs()[*index].spaceID == toSpaceID)
        return;
    // Both stores are read before the tab changes Space; afterwards its record no longer tells
    // where it came from.
    const Uuid fromStore = dataStoreID(tabs()[*index].spaceID);
    const Uuid toStore = dataStoreID(toSpaceID);

    updateTab(*index, [&](BrowserTab& tab) {
        tab.spaceID = toSpaceID;
        tab.folderID = std::nullopt;
    });
    // The order is computed after the tab has its new Space and no folder, so it is the next one
    // in the place the tab moved to.
    const BrowserTab& moved = tabs()[*index];
    const double order = nextSortOrder(TabPlacement::of(moved));
    updateTab(*index, [&](BrowserTab& tab) { tab.sortOrder = order; });

    if (fromStore != toStore)
        webCoordinator_->removeWebView(tabID, HibernationData::discard);

    if (activeTabID() == tabID) {
        switchTab(tabID);
        // The tab is looked up again because its position may differ after the switch. Loading
        // matters when the web view was just discarded for a different store.
        if (auto current = tabIndex(tabID))
            webCoordinator_->ensureLoaded(tabs()[*current]);
    } else {
        // A copy, since splitTabIDs is replaced below while paneRatios still needs the old order
        // to match ratios to tabs.
        const auto oldIDs = splitTabIDs();
        if (std::find(oldIDs.begin(), oldIDs.end(), tabID) != oldIDs.end()) {
            const auto oldRatios = splitPaneRatios();
            std::vector<Uuid> ids;
            for (const auto& id : oldIDs) {
                if (id != tabID)
                    ids.push_back(id);
            }
            splitTabIDs.set(ids);
            // A group of three goes on as two; a group of two has one tab left and is dissolved.
            const bool stays = ids.size() > 1;
            isSplitViewEnabled.set(stays);
            if (stays) {
                splitPaneRatios.set(SplitGroupRules::paneRatios(ids, oldIDs, oldRatios));
            } else {
                splitTabIDs.set({});
                splitPaneRatios.set({});
            }
            updateNavigationState();
        }
    }
    normalizeSortOrder();
    flushSession();
}

// Sets up the active Space, or creates one when there is none. An empty name returns false before
// anything changes, and the callback is then not called.
bool BrowserStore::setUpInitialSpace(const SpaceDesign& design,
                                     const std::function<void()>& thenBeforeSaving) {
    const std::string name = BrowserSpace::normalizedName(design.name.value_or(""));
    if (name.empty())
        return false;
    if (spaces().empty()) {
        BrowserSpace::Fields fields;
        fields.name = name;
        fields.createdAt = scheduler_->now();
        BrowserSpace space(fields);
        space.dataStoreID = design.dataStoreID.value_or(space.id);
        spaces.set({space});
        activeSpaceID.set(space.id);
    }
    const std::size_t i = spaceIndex(activeSpaceID()).value_or(0);
    const Uuid targetID = spaces()[i].id;
    // Kept from before the design's store is assigned, so that recreateWebViewsIfNeeded can
    // compare old and new.
    const Uuid previousStore = spaces()[i].dataStoreID;
    applySpaceDesign(i, name, design);
    if (design.dataStoreID)
        spaces.modify([&](std::vector<BrowserSpace>& list) { list[i].dataStoreID = *design.dataStoreID; });
    activeSpaceID.set(targetID);
    // Runs with the design applied and the Space active, so its changes are part of the repair and
    // save below. It must leave the Space at position `i`, which is used again right after.
    if (thenBeforeSaving)
        thenBeforeSaving();
    recreateWebViewsIfNeeded(targetID, previousStore, spaces()[i].dataStoreID);
    repairSessionState();
    updateNavigationState();
    flushSession();
    return true;
}

} // namespace orvane
