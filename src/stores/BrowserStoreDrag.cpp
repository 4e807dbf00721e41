// Where a dragged tab comes from and which pane it would split; the drag
// itself is the window's TabDragModel.

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

// The order of the checks decides: favorite comes before folder, and folder before pinned. A
// pinned tab inside a folder is therefore reported as in that folder.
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

// Without a displayed split the target is the active tab, unless that is the one being dragged.
// Within a split it is the outermost pane on the drop side.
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
        // Four panes are the limit, but a tab already in the group may still be dragged, as it
        // adds no pane.
        if (group.size() >= 4 && !hasDragged)
            return std::nullopt;
        // With panes A, B and C, dropping before picks A and dropping after picks C, or B if C is
        // the dragged tab.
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
    // A candidate that is gone from the list or belongs to another space is no target.
    const bool inActiveSpace = std::any_of(tabs().begin(), tabs().end(), [&](const BrowserTab& t) {
        return t.id == *candidate && t.spaceID == activeSpaceID();
    });
    return inActiveSpace ? candidate : std::nullopt;
}

} // namespace orvane
