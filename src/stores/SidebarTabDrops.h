#pragma once

#include "models/BrowserFolder.h"
#include "models/BrowserTab.h"
#include "models/SplitTabDropSide.h"
#include "models/Uuid.h"
#include "stores/SidebarTabDropEdge.h"
#include "stores/SidebarTabDropPlacement.h"

#include <optional>
#include <vector>

namespace orvane {

class BrowserStore;

// Rows decide by the vertical position, favorite tiles by the horizontal one.
enum class SidebarDropAxis { vertical, horizontal };

// Drop geometry shared by every sidebar drop target; points are in the
// target's own coordinates, origin top left.
SidebarTabDropEdge dropEdge(double x, double y, SidebarDropAxis axis);
SplitTabDropSide splitDropSide(double x, SidebarDropAxis axis);
// The tab the dragged tab goes in front of; none for a split or the end.
std::optional<Uuid> insertionBeforeID(const Uuid& targetTabID, SidebarTabDropEdge edge,
                                      const std::vector<BrowserTab>& tabs, const Uuid& draggedID);

// What one drop target does with the store's dragged tab. Each is rebuilt
// with its widget and keeps nothing; hover publishes the drop indicator and
// a drop moves or splits through the store's operations, then ends the drag.
// `drop` answers whether the drop was performed: a drop that changes nothing
// or that the store refuses ends the drag without a drop and answers false.
class SidebarTabDropTarget {
public:
    enum class Kind {
        row,
        folderHeader,
        folderRow,
        section,
        favoriteTile,
        favoritesHint,
        spaceLabel,
        spaceButton
    };

    static SidebarTabDropTarget row(const BrowserTab& target, std::vector<BrowserTab> sectionTabs,
                                    bool pinned);
    static SidebarTabDropTarget folderHeader(const BrowserFolder& folder, std::vector<BrowserTab> folderTabs);
    static SidebarTabDropTarget folderRow(const BrowserFolder& folder, const BrowserTab& target,
                                          std::vector<BrowserTab> folderTabs);
    // The regular or the pinned section as a whole.
    static SidebarTabDropTarget section(bool pinned);
    static SidebarTabDropTarget favoriteTile(const BrowserTab& target, std::vector<BrowserTab> favorites);
    static SidebarTabDropTarget favoritesHint();
    static SidebarTabDropTarget spaceLabel();
    static SidebarTabDropTarget spaceButton(const Uuid& spaceID);

    // Only a tab drag of this window's sidebar is accepted.
    static bool accepts(const BrowserStore& store);
    void hover(BrowserStore& store, double x, double y) const;
    void leave(BrowserStore& store) const;
    bool drop(BrowserStore& store, double x, double y) const;

    Kind kind() const { return kind_; }

private:
    SidebarTabDropTarget(Kind kind, SidebarTabDropPlacement placement) : kind_(kind), placement_(placement) {}

    SidebarDropAxis axis() const;
    bool dropOnRow(BrowserStore& store, const Uuid& dragged, const Uuid& target, SidebarTabDropEdge edge,
                   double x) const;
    bool moveTo(BrowserStore& store, const Uuid& dragged, const std::optional<Uuid>& before,
                bool appendToEnd) const;

    Kind kind_;
    SidebarTabDropPlacement placement_;
    std::optional<BrowserTab> target_;
    std::vector<BrowserTab> tabs_;
    std::optional<Uuid> spaceID_;
};

} // namespace orvane
