// The store's side of a tab drag: the dragged tab, the drop feedback the views
// draw, the watcher that ends a drag released outside every target, and the
// short-lived marks of a tab just dropped.

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr Seconds watcherInterval{0.1};
constexpr Seconds releaseGrace{0.45};
constexpr Seconds settlingDuration{0.48};

} // namespace

std::string BrowserStore::beginTabDrag(const Uuid& tabID) {
    dropSourceClearTask_.cancel();
    dropSourceClearTask_ = {};
    settlingDroppedTabID.set(std::nullopt);
    settlingDroppedTabSource.set(std::nullopt);
    draggedTabID.set(tabID);
    clearSidebarDropIndicator();
    clearSplitDropPreview();
    tabDragButtonPressed_ = true;
    startTabDragSessionWatcher(tabID);
    return tabID.string();
}

void BrowserStore::setTabDragButtonPressed(bool pressed) {
    tabDragButtonPressed_ = pressed;
}

void BrowserStore::startTabDragSessionWatcher(const Uuid& tabID) {
    tabDragSessionWatcher_.cancel();
    auto alive = lifetime_.observer();
    tabDragSessionWatcher_ = scheduler_->schedule(watcherInterval, [this, alive, tabID] {
        if (alive.isAlive())
            tickTabDragSessionWatcher(tabID);
    });
}

void BrowserStore::tickTabDragSessionWatcher(const Uuid& tabID) {
    if (draggedTabID() != tabID) {
        tabDragSessionWatcher_ = {};
        return;
    }
    if (tabDragButtonPressed_) {
        startTabDragSessionWatcher(tabID); // the next tick of the repeating watcher
        return;
    }
    tabDragSessionWatcher_ = {};
    auto alive = lifetime_.observer();
    // Not kept: it guards itself by the dragged tab id.
    scheduler_->schedule(releaseGrace, [this, alive, tabID] {
        if (!alive.isAlive() || draggedTabID() != tabID)
            return;
        if (!sidebarDropIndicator() && !splitDropPreview())
            finishTabDrag();
        else
            startTabDragSessionWatcher(tabID);
    });
}

void BrowserStore::endTabDragSession() {
    draggedTabID.set(std::nullopt);
    clearSidebarDropIndicator();
    clearSplitDropPreview();
    tabDragSessionWatcher_.cancel();
    tabDragSessionWatcher_ = {};
    dropSourceClearTask_.cancel();
    dropSourceClearTask_ = {};
}

void BrowserStore::finishTabDrag() {
    endTabDragSession();
    settlingDroppedTabID.set(std::nullopt);
    settlingDroppedTabSource.set(std::nullopt);
}

void BrowserStore::finishTabDrop(const Uuid& tabID, const std::optional<SidebarTabDropPlacement>& source,
                                 const SidebarTabDropPlacement& destination) {
    endTabDragSession();

    std::optional<SidebarDroppedTabSource> settlingSource;
    if (source && *source != destination)
        settlingSource = SidebarDroppedTabSource{tabID, *source};
    settlingDroppedTabID.set(tabID);
    settlingDroppedTabSource.set(settlingSource);

    auto alive = lifetime_.observer();
    dropSourceClearTask_ = scheduler_->schedule(settlingDuration, [this, alive, tabID, settlingSource] {
        if (!alive.isAlive())
            return;
        if (settlingDroppedTabID() != tabID || settlingDroppedTabSource() != settlingSource)
            return;
        settlingDroppedTabID.set(std::nullopt);
        settlingDroppedTabSource.set(std::nullopt);
        dropSourceClearTask_ = {};
    });
}

void BrowserStore::updateSidebarDropIndicator(const SidebarTabDropPlacement& placement,
                                              const std::optional<Uuid>& targetTabID,
                                              SidebarTabDropEdge edge) {
    SidebarTabDropIndicator indicator{placement, targetTabID, edge};
    if (sidebarDropIndicator() != indicator)
        sidebarDropIndicator.set(indicator);
}

void BrowserStore::clearSidebarDropIndicator() {
    if (sidebarDropIndicator())
        sidebarDropIndicator.set(std::nullopt);
}

void BrowserStore::updateSplitDropPreview(const Uuid& targetTabID, SplitTabDropSide side) {
    SplitTabDropPreview preview{targetTabID, side};
    if (splitDropPreview() != preview)
        splitDropPreview.set(preview);
}

void BrowserStore::clearSplitDropPreview() {
    if (splitDropPreview())
        splitDropPreview.set(std::nullopt);
}

std::optional<SidebarTabDropPlacement> BrowserStore::sidebarPlacement(const Uuid& tabID) const {
    auto index = tabIndex(tabID);
    if (!index)
        return std::nullopt;
    const BrowserTab& t = tabs()[*index];
    if (t.isFavorite)
        return SidebarTabDropPlacement::favorites();
    if (t.folderID)
        return SidebarTabDropPlacement::folder(*t.folderID);
    if (t.isPinned)
        return SidebarTabDropPlacement::pinned();
    return SidebarTabDropPlacement::regular();
}

bool BrowserStore::shouldHideSidebarTab(const Uuid& tabID, const SidebarTabDropPlacement& placement) const {
    return draggedTabID() == tabID || settlingDroppedTabID() == tabID ||
           settlingDroppedTabSource() == SidebarDroppedTabSource{tabID, placement};
}

std::optional<Uuid> BrowserStore::splitDropTargetTabID(SplitTabDropSide side, const Uuid& draggedID) const {
    if (!activeTabID())
        return std::nullopt;
    std::optional<Uuid> candidate;
    if (!isSplitViewDisplayed()) {
        if (*activeTabID() != draggedID)
            candidate = activeTabID();
    } else {
        auto group = splitGroupTabIDs();
        const bool hasDragged = std::find(group.begin(), group.end(), draggedID) != group.end();
        if (group.size() >= 4 && !hasDragged)
            return std::nullopt;
        if (!insertsBeforeTarget(side))
            std::reverse(group.begin(), group.end());
        for (const auto& id : group) {
            if (id != draggedID) {
                candidate = id;
                break;
            }
        }
    }
    if (!candidate)
        return std::nullopt;
    const bool inActiveSpace = std::any_of(tabs().begin(), tabs().end(), [&](const BrowserTab& t) {
        return t.id == *candidate && t.spaceID == activeSpaceID();
    });
    return inActiveSpace ? candidate : std::nullopt;
}

} // namespace orvane
