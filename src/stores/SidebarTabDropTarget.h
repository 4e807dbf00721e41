#pragma once

#include "models/BrowserTab.h"
#include "models/SidebarTabDropEdge.h"
#include "models/SidebarTabDropPlacement.h"
#include "models/SplitTabDropSide.h"
#include "models/Uuid.h"

#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class BrowserStore;
class TabDragModel;

// Rows decide by the vertical position, favorite tiles by the horizontal one.
enum class SidebarDropAxis { vertical, horizontal };

// Drop geometry shared by every sidebar drop target; points are in the
// target's own coordinates, origin top left.
SidebarTabDropEdge dropEdge(double x, double y, SidebarDropAxis axis);
SplitTabDropSide splitDropSide(double x, SidebarDropAxis axis);
// The tab the dragged tab goes in front of; none for a split or the end.
std::optional<Uuid> insertionBeforeID(const Uuid& targetTabID, SidebarTabDropEdge edge,
                                      const std::vector<BrowserTab>& tabs, const Uuid& draggedID);

// The tabs a sidebar section lists, in order. The active Space's split group
// shows as chips of its own, so no section of that Space lists its tabs.
std::vector<BrowserTab> sidebarListedTabs(const BrowserStore& store, const SidebarTabDropPlacement& placement,
                                          const Uuid& spaceID);

// What one drop target does with the window's dragged tab. Each is rebuilt
// with its widget and keeps only ids: a drop reads its section's tabs from
// the store when it arrives, so a sidebar of n rows holds n targets, not n
// copies of its sections. Hover publishes the drop indicator and a drop
// moves or splits through the store's operations, then ends the drag.
// `drop` answers whether the drop was performed: a drop that changes nothing
// or that the store refuses ends the drag without a drop and answers false.
class SidebarTabDropTarget {
public:
    enum class Kind {
        row,
        folderHeader,
        folderRow,
        folderBox,
        section,
        favoriteTile,
        favoritesHint,
        spaceLabel,
        spaceButton
    };

    // A pinned or regular row of the Space's page.
    static SidebarTabDropTarget row(const Uuid& targetTabID, const Uuid& spaceID, bool pinned);
    static SidebarTabDropTarget folderHeader(const Uuid& folderID);
    static SidebarTabDropTarget folderRow(const Uuid& folderID, const Uuid& targetTabID);
    // A folder with its rows: the gaps between them keep a row's line, and
    // elsewhere the pinned section's rule holds.
    static SidebarTabDropTarget folderBox(const Uuid& folderID);
    // The regular or the pinned section as a whole.
    static SidebarTabDropTarget section(bool pinned);
    static SidebarTabDropTarget favoriteTile(const Uuid& targetTabID);
    static SidebarTabDropTarget favoritesHint();
    static SidebarTabDropTarget spaceLabel();
    static SidebarTabDropTarget spaceButton(const Uuid& spaceID);

    // Only a tab drag of this window's sidebar is accepted.
    static bool accepts(const TabDragModel& drag);
    void hover(TabDragModel& drag, double x, double y) const;
    void leave(TabDragModel& drag) const;
    bool drop(TabDragModel& drag, double x, double y) const;

    Kind kind() const { return kind_; }

private:
    SidebarTabDropTarget(Kind kind, SidebarTabDropPlacement placement) : kind_(kind), placement_(placement) {}

    SidebarDropAxis axis() const;
    // `listed` gives the section's tabs, asked only when the drop needs them.
    bool dropOnRow(TabDragModel& drag, const Uuid& dragged, const Uuid& target, SidebarTabDropEdge edge,
                   double x, const std::function<std::vector<BrowserTab>()>& listed) const;
    bool moveTo(TabDragModel& drag, const Uuid& dragged, const std::optional<Uuid>& before,
                bool appendToEnd) const;

    Kind kind_;
    SidebarTabDropPlacement placement_;
    std::optional<Uuid> targetTabID_;
    // The row's page or the Space button's Space.
    std::optional<Uuid> spaceID_;
};

} // namespace orvane
