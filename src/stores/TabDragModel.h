#pragma once

#include "models/SidebarDroppedTabSource.h"
#include "models/SidebarTabDropIndicator.h"
#include "models/SplitTabDropPreview.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "stores/Published.h"

#include <optional>
#include <string>

namespace orvane {

class BrowserStore;

// A tab dragged from the sidebar of one window: the dragged tab, the drop
// feedback the sidebar and the content area draw, the watcher that ends a
// drag released outside every target, and the short-lived marks of a tab
// just dropped. The move itself is the store's. Main loop only.
class TabDragModel {
public:
    explicit TabDragModel(BrowserStore& store);
    ~TabDragModel();
    TabDragModel(const TabDragModel&) = delete;
    TabDragModel& operator=(const TabDragModel&) = delete;

    // The workspace the drag moves tabs in.
    BrowserStore& store() { return store_; }
    const BrowserStore& store() const { return store_; }

    Published<std::optional<Uuid>, TabDragModel> draggedTabID;
    Published<std::optional<SidebarTabDropIndicator>, TabDragModel> sidebarDropIndicator;
    Published<std::optional<SplitTabDropPreview>, TabDragModel> splitDropPreview;
    Published<std::optional<Uuid>, TabDragModel> settlingDroppedTabID;
    Published<std::optional<SidebarDroppedTabSource>, TabDragModel> settlingDroppedTabSource;

    // The text handed to the drag: the tab id.
    std::string beginTabDrag(const Uuid& tabID);
    // The drag source reports the primary button (from the toolkit's drag signals).
    void setTabDragButtonPressed(bool pressed);
    void startTabDragSessionWatcher(const Uuid& tabID);
    void finishTabDrag();
    void finishTabDrop(const Uuid& tabID, const std::optional<SidebarTabDropPlacement>& source,
                       const SidebarTabDropPlacement& destination);
    void updateSidebarDropIndicator(const SidebarTabDropPlacement& placement,
                                    const std::optional<Uuid>& targetTabID, SidebarTabDropEdge edge);
    void clearSidebarDropIndicator();
    // The pointer left a target: its indicator goes on the next turn, unless
    // the target it went on to, the section around the row, keeps it first.
    void clearSidebarDropIndicatorSoon();
    void keepSidebarDropIndicator();
    void updateSplitDropPreview(const Uuid& targetTabID, SplitTabDropSide side);
    void clearSplitDropPreview();
    // The indicator while a tab is dragged; none otherwise.
    std::optional<SidebarTabDropIndicator> activeSidebarDropIndicator() const;
    // The dragged tab's rows, and a dropped tab's while they settle, stand empty.
    bool shouldHideSidebarTab(const Uuid& tabID, const SidebarTabDropPlacement& placement) const;

private:
    void tickTabDragSessionWatcher(const Uuid& tabID);
    // Drops the drag mark, the feedback, the watcher and the settling task.
    void endTabDragSession();

    BrowserStore& store_;
    ScheduledTask tabDragSessionWatcher_;
    ScheduledTask dropSourceClearTask_;
    ScheduledTask indicatorClearTask_;
    bool tabDragButtonPressed_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane
