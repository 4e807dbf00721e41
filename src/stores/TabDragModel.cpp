/*
 * Keeps the state of one tab drag and clears it whichever way the drag ends. beginTabDrag marks
 * the tab and starts a watcher that ticks while the button is down. Once the button is up, a grace
 * period leaves time for a drop before the drag is given up. finishTabDrop ends the session first
 * and then sets settling marks, which a delayed task takes away.
 */
#include "stores/TabDragModel.h"

#include "stores/BrowserStore.h"

namespace orvane {
namespace {

constexpr Seconds watcherInterval{0.1};
constexpr Seconds releaseGrace{0.45};
constexpr Seconds settlingDuration{0.48};

} // namespace

TabDragModel::TabDragModel(BrowserStore& store)
    : draggedTabID(), sidebarDropIndicator(), splitDropPreview(), settlingDroppedTabID(),
      settlingDroppedTabSource(), store_(store) {}

TabDragModel::~TabDragModel() {
    tabDragSessionWatcher_.cancel();
    dropSourceClearTask_.cancel();
    indicatorClearTask_.cancel();
}

std::string TabDragModel::beginTabDrag(const Uuid& tabID) {
    // The marks of an earlier drop go first, so they do not hide rows during the new drag.
    dropSourceClearTask_.cancel();
    dropSourceClearTask_ = {};
    settlingDroppedTabID.set(std::nullopt);
    settlingDroppedTabSource.set(std::nullopt);
    draggedTabID.set(tabID);
    clearSidebarDropIndicator();
    clearSplitDropPreview();
    // Taken as down until the drag source reports otherwise. A false left by the last release
    // would send the first tick into the grace period.
    tabDragButtonPressed_ = true;
    startTabDragSessionWatcher(tabID);
    return tabID.string();
}

void TabDragModel::setTabDragButtonPressed(bool pressed) {
    tabDragButtonPressed_ = pressed;
}

void TabDragModel::startTabDragSessionWatcher(const Uuid& tabID) {
    // A restart replaces the pending tick, so at most one is waiting.
    tabDragSessionWatcher_.cancel();
    auto alive = lifetime_.observer();
    tabDragSessionWatcher_ = store_.scheduler().schedule(watcherInterval, [this, alive, tabID] {
        if (alive.isAlive())
            tickTabDragSessionWatcher(tabID);
    });
}

void TabDragModel::tickTabDragSessionWatcher(const Uuid& tabID) {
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
    store_.scheduler().schedule(releaseGrace, [this, alive, tabID] {
        if (!alive.isAlive() || draggedTabID() != tabID)
            return;
        // Feedback still shown means the pointer is over a target, so the watcher goes on instead
        // of ending the drag. With the button seen up at 0.3 s, this runs at 0.75 s; if an
        // indicator shows, the next tick is at 0.85 s and the next check at 1.3 s.
        if (!sidebarDropIndicator() && !splitDropPreview())
            finishTabDrag();
        else
            startTabDragSessionWatcher(tabID);
    });
}

void TabDragModel::endTabDragSession() {
    draggedTabID.set(std::nullopt);
    clearSidebarDropIndicator();
    clearSplitDropPreview();
    tabDragSessionWatcher_.cancel();
    tabDragSessionWatcher_ = {};
    dropSourceClearTask_.cancel();
    dropSourceClearTask_ = {};
}

void TabDragModel::finishTabDrag() {
    endTabDragSession();
    settlingDroppedTabID.set(std::nullopt);
    settlingDroppedTabSource.set(std::nullopt);
}

void TabDragModel::finishTabDrop(const Uuid& tabID, const std::optional<SidebarTabDropPlacement>& source,
                                 const SidebarTabDropPlacement& destination) {
    // Must come before the marks are set: it cancels dropSourceClearTask_, and would cancel the
    // task scheduled below too.
    endTabDragSession();

    std::optional<SidebarDroppedTabSource> settlingSource;
    // A tab dropped where it came from leaves no other place to hide, so only its id is marked.
    if (source && *source != destination)
        settlingSource = SidebarDroppedTabSource{tabID, *source};
    settlingDroppedTabID.set(tabID);
    settlingDroppedTabSource.set(settlingSource);

    auto alive = lifetime_.observer();
    dropSourceClearTask_ =
        store_.scheduler().schedule(settlingDuration, [this, alive, tabID, settlingSource] {
            if (!alive.isAlive())
                return;
            // Marks set by a later drop are left alone; this task clears only the ones it was made
            // for.
            if (settlingDroppedTabID() != tabID || settlingDroppedTabSource() != settlingSource)
                return;
            settlingDroppedTabID.set(std::nullopt);
            settlingDroppedTabSource.set(std::nullopt);
            dropSourceClearTask_ = {};
        });
}

void TabDragModel::updateSidebarDropIndicator(const SidebarTabDropPlacement& placement,
                                              const std::optional<Uuid>& targetTabID,
                                              SidebarTabDropEdge edge) {
    // A clear scheduled by an earlier leave would otherwise remove the indicator set here.
    keepSidebarDropIndicator();
    SidebarTabDropIndicator indicator{placement, targetTabID, edge};
    if (sidebarDropIndicator() != indicator)
        sidebarDropIndicator.set(indicator);
}

void TabDragModel::clearSidebarDropIndicator() {
    keepSidebarDropIndicator();
    if (sidebarDropIndicator())
        sidebarDropIndicator.set(std::nullopt);
}

void TabDragModel::clearSidebarDropIndicatorSoon() {
    // The row's leave comes first on the move that takes the pointer into the
    // gap beside it; the section's hover on that same move keeps the line.
    auto alive = lifetime_.observer();
    indicatorClearTask_.cancel();
    indicatorClearTask_ = store_.scheduler().schedule(Seconds{0}, [this, alive] {
        if (alive.isAlive())
            clearSidebarDropIndicator();
    });
}

void TabDragModel::keepSidebarDropIndicator() {
    indicatorClearTask_.cancel();
    indicatorClearTask_ = {};
}

void TabDragModel::updateSplitDropPreview(const Uuid& targetTabID, SplitTabDropSide side) {
    SplitTabDropPreview preview{targetTabID, side};
    if (splitDropPreview() != preview)
        splitDropPreview.set(preview);
}

void TabDragModel::clearSplitDropPreview() {
    if (splitDropPreview())
        splitDropPreview.set(std::nullopt);
}

std::optional<SidebarTabDropIndicator> TabDragModel::activeSidebarDropIndicator() const {
    if (!draggedTabID())
        return std::nullopt;
    return sidebarDropIndicator();
}

bool TabDragModel::shouldHideSidebarTab(const Uuid& tabID, const SidebarTabDropPlacement& placement) const {
    // The first two tests match the tab in every placement, the last only at the placement it
    // left. An empty optional equals no value, so without a drag or a settling drop no row is
    // hidden.
    return draggedTabID() == tabID || settlingDroppedTabID() == tabID ||
           settlingDroppedTabSource() == SidebarDroppedTabSource{tabID, placement};
}

} // namespace orvane
