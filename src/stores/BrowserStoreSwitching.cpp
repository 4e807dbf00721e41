/*
 * Moves the window between tabs and Spaces, keeping the active tab, the active Space and the split
 * state in step. A tab switch by id first goes past the interceptor and then to performSwitchTab,
 * which does the work; switching by offset or position only finds an id and hands it on. A Space
 * switch picks its own tab and bypasses the interceptor. In both paths the split state of the old
 * Space is suspended before activeSpaceID changes, and that of the new one restored after.
 */
#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

void BrowserStore::switchTab(const Uuid& id, AccessTime accessTime) {
    if (!tabIndex(id))
        return;
    // When the interceptor returns true the switch ends here, before this store has changed the
    // access time, the Space or the active tab.
    if (tabSwitchInterceptor_ && tabSwitchInterceptor_(id, accessTime))
        return;
    performSwitchTab(id, accessTime);
}

void BrowserStore::stampLastAccess(const Uuid& tabID) {
    if (auto index = tabIndex(tabID)) {
        const Date now = scheduler_->now();
        updateTab(*index, [now](BrowserTab& tab) { tab.lastAccessedAt = now; });
    }
}

void BrowserStore::performSwitchTab(const Uuid& id, AccessTime accessTime) {
    auto index = tabIndex(id);
    if (!index)
        return;
    // Emitted before any change, so listeners still see the tab and Space being left.
    switchingTab_.emit();
    if (accessTime == AccessTime::update) {
        const Date now = scheduler_->now();
        updateTab(*index, [&](BrowserTab& tab) { tab.lastAccessedAt = now; });
    }
    // A favorite comes to the shown Space instead of taking the window to its own. After this its
    // Space equals the active one, so the split state below is left alone.
    if (tabs()[*index].isFavorite && tabs()[*index].spaceID != activeSpaceID())
        reparentTabToActiveSpaceIfNeeded(*index);

    const Uuid previous = activeSpaceID();
    const Uuid target = tabs()[*index].spaceID;
    if (previous != target)
        suspendSplitState(previous);
    activeSpaceID.set(target);
    if (previous != target)
        restoreSplitState(target);

    activeTabID.set(id);
    // Read only now, because restoreSplitState may have brought back another group for the target
    // Space.
    const auto group = splitGroupTabIDs();
    if (std::find(group.begin(), group.end(), id) != group.end())
        applySplitGroup(group, id);
    updateNavigationState();
}

void BrowserStore::switchSpace(const Uuid& spaceID) {
    if (!spaceIndex(spaceID))
        return;
    const Uuid previous = activeSpaceID();
    if (previous != spaceID)
        suspendSplitState(previous);
    activeSpaceID.set(spaceID);
    if (previous != spaceID)
        restoreSplitState(spaceID);

    // The Space's most recently used tab, whatever its section; ties keep list order.
    const BrowserTab* latest = nullptr;
    // The strict comparison keeps the earlier tab on a tie. Access times are only read here, so
    // visiting a Space does not alter which tab counts as latest.
    for (const auto& tab : tabs()) {
        if (tab.spaceID == spaceID && (!latest || tab.lastAccessedAt > latest->lastAccessedAt))
            latest = &tab;
    }
    activeTabID.set(latest ? std::optional<Uuid>(latest->id) : std::nullopt);
    updateNavigationState();
}

void BrowserStore::switchTab(int offset) {
    const auto list = visibleTabsForActiveSpace();
    if (list.empty())
        return;
    // Without an active tab in the list, counting starts at the first one, so an offset of 1 leads
    // to the second.
    long current = 0;
    if (activeTabID()) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const BrowserTab& t) { return t.id == *activeTabID(); });
        if (found != list.end())
            current = found - list.begin();
    }
    const long count = static_cast<long>(list.size());
    // The remainder of a negative number is negative in C++, hence the added count. With 5 tabs,
    // from index 0 by -1: -1, then 4, then 4, the last tab.
    const long next = (((current + offset) % count) + count) % count;
    switchTab(list[static_cast<std::size_t>(next)].id);
}

// Positions start at 1, and one past the end does nothing: position 9 among 4 tabs is ignored
// rather than clamped.
void BrowserStore::switchToTab(int position) {
    const auto list = visibleTabsForActiveSpace();
    if (position < 1 || position > static_cast<int>(list.size()))
        return;
    switchTab(list[static_cast<std::size_t>(position - 1)].id);
}

void BrowserStore::switchToSpace(int position) {
    if (position < 1 || position > static_cast<int>(spaces().size()))
        return;
    switchSpace(spaces()[static_cast<std::size_t>(position - 1)].id);
}

void BrowserStore::reparentTabToActiveSpaceIfNeeded(std::size_t index) {
    if (index >= tabs().size() || tabs()[index].spaceID == activeSpaceID())
        return;
    // Both data stores must be looked up before updateTab, after which the tab already belongs to
    // the active Space and the two would be equal.
    const Uuid fromStore = dataStoreID(tabs()[index].spaceID);
    const Uuid toStore = dataStoreID(activeSpaceID());
    const Uuid target = activeSpaceID();
    updateTab(index, [&](BrowserTab& tab) {
        tab.spaceID = target;
        // newTab accepts a folder only from the tab's own Space; the move keeps to that rule by
        // dropping the folder of the old one.
        tab.folderID = std::nullopt;
    });
    if (fromStore != toStore)
        webCoordinator_->removeWebView(tabs()[index].id, HibernationData::discard);
}

} // namespace orvane
