/*
 * Turns pointer positions over the sidebar into drop indicators, and a release into a move or a
 * split in the store. Hover publishes the indicator through the drag model; drop reads it back
 * first and falls back on the pointer position. Row drops go through dropOnRow, which works out
 * the tab to insert before and hands over to moveTo, while drops without a target row go to moveTo
 * directly. Once there is a dragged tab, a drop ends the drag with either finishTabDrop or
 * finishTabDrag, so a new branch has to do the same.
 */
#include "stores/SidebarTabDropTarget.h"

#include "stores/BrowserStore.h"
#include "stores/TabDragModel.h"

#include <algorithm>
#include <tuple>

namespace orvane {

// On the vertical axis y = 8 is before, 9 to 23 inclusive is split, and anything beyond 23 is
// after. The horizontal axis has no split zone: x = 43 is before, 44 is after.
SidebarTabDropEdge dropEdge(double x, double y, SidebarDropAxis axis) {
    if (axis == SidebarDropAxis::horizontal)
        return x < 44 ? SidebarTabDropEdge::before : SidebarTabDropEdge::after;
    if (y < 9)
        return SidebarTabDropEdge::before;
    return y <= 23 ? SidebarTabDropEdge::split : SidebarTabDropEdge::after;
}

SplitTabDropSide splitDropSide(double x, SidebarDropAxis axis) {
    // The middle itself counts as trailing: on the vertical axis x = 108 is leading and 109
    // trailing.
    const double middle = axis == SidebarDropAxis::vertical ? 109 : 44;
    return x < middle ? SplitTabDropSide::leading : SplitTabDropSide::trailing;
}

// Looks for the successor in the list without the dragged tab, which could otherwise be told to go
// before itself. With tabs A, B, C and B dragged, after A gives C, and after C gives none. None
// also comes back when the target is not in the list, and dropOnRow then appends the tab.
std::optional<Uuid> insertionBeforeID(const Uuid& targetTabID, SidebarTabDropEdge edge,
                                      const std::vector<BrowserTab>& tabs, const Uuid& draggedID) {
    if (edge == SidebarTabDropEdge::split)
        return std::nullopt;
    if (edge == SidebarTabDropEdge::before)
        return targetTabID;
    std::vector<Uuid> ids;
    for (const auto& tab : tabs)
        if (tab.id != draggedID)
            ids.push_back(tab.id);
    auto at = std::find(ids.begin(), ids.end(), targetTabID);
    if (at == ids.end() || std::next(at) == ids.end())
        return std::nullopt;
    return *std::next(at);
}

std::vector<BrowserTab> sidebarListedTabs(const BrowserStore& store, const SidebarTabDropPlacement& placement,
                                          const Uuid& spaceID) {
    std::vector<BrowserTab> tabs;
    switch (placement.kind()) {
    case SidebarTabDropPlacement::Kind::favorites:
        // Returned as they are: the split group's tabs are not taken out of the favorites.
        return store.favoriteTabs();
    case SidebarTabDropPlacement::Kind::folder:
        tabs = store.tabsInFolder(*placement.folderID());
        break;
    case SidebarTabDropPlacement::Kind::pinned:
        tabs = store.pinnedTabs(spaceID);
        break;
    case SidebarTabDropPlacement::Kind::regular:
        tabs = store.regularTabs(spaceID);
        break;
    }
    // The split group belongs to the active Space, so the pinned and regular lists of another
    // Space stay whole. A folder's list is filtered whatever Space is passed.
    if (spaceID != store.activeSpaceID() && placement.kind() != SidebarTabDropPlacement::Kind::folder)
        return tabs;
    const auto split = store.activeSplitGroupTabIDs();
    if (!split.empty())
        std::erase_if(tabs, [&](const BrowserTab& tab) { return split.contains(tab.id); });
    return tabs;
}

// --- targets -------------------------------------------------------------------

SidebarTabDropTarget SidebarTabDropTarget::row(const Uuid& targetTabID, const Uuid& spaceID, bool pinned) {
    SidebarTabDropTarget t(Kind::row,
                           pinned ? SidebarTabDropPlacement::pinned() : SidebarTabDropPlacement::regular());
    t.targetTabID_ = targetTabID;
    // Kept so that a drop reads the list of the page the row is on, which need not be the active
    // Space's.
    t.spaceID_ = spaceID;
    return t;
}

SidebarTabDropTarget SidebarTabDropTarget::folderHeader(const Uuid& folderID) {
    return {Kind::folderHeader, SidebarTabDropPlacement::folder(folderID)};
}

SidebarTabDropTarget SidebarTabDropTarget::folderRow(const Uuid& folderID, const Uuid& targetTabID) {
    SidebarTabDropTarget t(Kind::folderRow, SidebarTabDropPlacement::folder(folderID));
    t.targetTabID_ = targetTabID;
    return t;
}

SidebarTabDropTarget SidebarTabDropTarget::folderBox(const Uuid& folderID) {
    return {Kind::folderBox, SidebarTabDropPlacement::folder(folderID)};
}

SidebarTabDropTarget SidebarTabDropTarget::section(bool pinned) {
    return {Kind::section, pinned ? SidebarTabDropPlacement::pinned() : SidebarTabDropPlacement::regular()};
}

SidebarTabDropTarget SidebarTabDropTarget::favoriteTile(const Uuid& targetTabID) {
    SidebarTabDropTarget t(Kind::favoriteTile, SidebarTabDropPlacement::favorites());
    t.targetTabID_ = targetTabID;
    return t;
}

SidebarTabDropTarget SidebarTabDropTarget::favoritesHint() {
    return {Kind::favoritesHint, SidebarTabDropPlacement::favorites()};
}

SidebarTabDropTarget SidebarTabDropTarget::spaceLabel() {
    return {Kind::spaceLabel, SidebarTabDropPlacement::pinned()};
}

SidebarTabDropTarget SidebarTabDropTarget::spaceButton(const Uuid& spaceID) {
    // The placement only satisfies the constructor: hover ignores this kind, and its drop goes by
    // the Space id alone.
    SidebarTabDropTarget t(Kind::spaceButton, SidebarTabDropPlacement::pinned());
    t.spaceID_ = spaceID;
    return t;
}

bool SidebarTabDropTarget::accepts(const TabDragModel& drag) {
    return drag.draggedTabID().has_value();
}

SidebarDropAxis SidebarTabDropTarget::axis() const {
    return kind_ == Kind::favoriteTile ? SidebarDropAxis::horizontal : SidebarDropAxis::vertical;
}

void SidebarTabDropTarget::hover(TabDragModel& drag, double x, double y) const {
    auto dragged = drag.draggedTabID();
    if (!dragged)
        return;
    switch (kind_) {
    case Kind::row:
    case Kind::folderRow:
    case Kind::favoriteTile:
        // Over the dragged tab's own row the last indicator stays.
        if (*targetTabID_ != *dragged)
            drag.updateSidebarDropIndicator(placement_, *targetTabID_, dropEdge(x, y, axis()));
        return;
    case Kind::section: {
        // A row of this section already shows where the tab lands.
        auto live = drag.activeSidebarDropIndicator();
        // Indicators are compared by placement too, so one left by a row of another section is
        // replaced by this section's own.
        if (live && live->placement == placement_ && live->targetTabID) {
            drag.keepSidebarDropIndicator();
            return;
        }
        drag.updateSidebarDropIndicator(placement_, std::nullopt, SidebarTabDropEdge::after);
        return;
    }
    case Kind::folderBox: {
        auto live = drag.activeSidebarDropIndicator();
        // The folder's placement is matched here, so only an indicator on one of this folder's
        // rows is kept alive.
        if (live && live->placement == placement_ && live->targetTabID) {
            drag.keepSidebarDropIndicator();
            return;
        }
        // Away from the rows the box acts as the pinned section, so the indicator carries the
        // pinned placement and not the folder's.
        section(true).hover(drag, x, y);
        return;
    }
    case Kind::folderHeader:
    case Kind::favoritesHint:
    case Kind::spaceLabel:
        // No target tab, in line with drop, which appends to the end of the placement for these
        // kinds.
        drag.updateSidebarDropIndicator(placement_, std::nullopt, SidebarTabDropEdge::after);
        return;
    case Kind::spaceButton:
        return;
    }
}

void SidebarTabDropTarget::leave(TabDragModel& drag) const {
    drag.clearSidebarDropIndicatorSoon();
}

bool SidebarTabDropTarget::moveTo(TabDragModel& drag, const Uuid& dragged, const std::optional<Uuid>& before,
                                  bool appendToEnd) const {
    BrowserStore& store = drag.store();
    // Read before the move, since afterwards the store would give the new placement.
    auto source = store.sidebarPlacement(dragged);
    store.moveTabToPlacement(dragged, placement_, before, appendToEnd ? BucketEnd::end : BucketEnd::start);
    drag.finishTabDrop(dragged, source, placement_);
    return true;
}

bool SidebarTabDropTarget::dropOnRow(TabDragModel& drag, const Uuid& dragged, const Uuid& target,
                                     SidebarTabDropEdge edge, double x,
                                     const std::function<std::vector<BrowserTab>()>& listed) const {
    BrowserStore& store = drag.store();
    // Checked before the edge, so a tab can be neither split with itself nor moved in front of
    // itself.
    if (target == dragged) {
        // Its own row: the tab stays where it is.
        drag.finishTabDrag();
        return false;
    }
    if (edge == SidebarTabDropEdge::split) {
        auto source = store.sidebarPlacement(dragged);
        // Whether the split was accepted is judged by its effect: these three values are taken
        // before and after, and if none of them changed the split counts as refused.
        auto before = std::make_tuple(store.splitTabIDs(), store.activeTabID(), store.isSplitViewEnabled());
        // The vertical middle always applies, because drop turns a split on a favorite tile into
        // after before it gets here.
        store.splitTab(dragged, target, splitDropSide(x, SidebarDropAxis::vertical));
        if (std::make_tuple(store.splitTabIDs(), store.activeTabID(), store.isSplitViewEnabled()) == before) {
            // Refused (a fifth pane, another Space): no drop happened.
            drag.finishTabDrag();
            return false;
        }
        // A split is reported with the tab's source placement as its destination too; this
        // target's placement stands in only when the tab had none.
        drag.finishTabDrop(dragged, source, source.value_or(placement_));
        return true;
    }
    auto before = insertionBeforeID(target, edge, listed(), dragged);
    // Only `after` on the last tab leaves no tab to go before: the end.
    return moveTo(drag, dragged, before, !before);
}

bool SidebarTabDropTarget::drop(TabDragModel& drag, double x, double y) const {
    BrowserStore& store = drag.store();
    auto dragged = drag.draggedTabID();
    if (!dragged)
        return false;
    const Uuid d = *dragged;
    // Read before any branch ends the drag, because the edge and the target row shown to the user
    // come from it.
    auto live = drag.activeSidebarDropIndicator();
    switch (kind_) {
    case Kind::row:
    case Kind::folderRow:
    // The live edge counts only when the indicator points at this very tab. With an after
    // indicator on it, a release at y = 5 still inserts after, though the position alone would
    // give before.
    case Kind::favoriteTile: {
        // What the user last saw wins over the exact drop point.
        auto edge = live && live->targetTabID == targetTabID_ ? live->edge : dropEdge(x, y, axis());
        // The horizontal axis never yields a split, so one can only come from the live indicator;
        // it is taken as after.
        if (kind_ == Kind::favoriteTile && edge == SidebarTabDropEdge::split)
            edge = SidebarTabDropEdge::after;
        // Folder rows and favorite tiles carry no Space of their own and use the active one.
        const Uuid space = spaceID_.value_or(store.activeSpaceID());
        return dropOnRow(drag, d, *targetTabID_, edge, x,
                         [&] { return sidebarListedTabs(store, placement_, space); });
    }
    case Kind::section: {
        auto list = placement_ == SidebarTabDropPlacement::pinned()
                        ? store.pinnedTabs(store.activeSpaceID())
                        : store.regularTabs(store.activeSpaceID());
        // A release in a gap between rows goes to the row the indicator still marks, provided that
        // tab is in the section's list at this moment. Otherwise the tab is appended to the
        // section.
        if (live && live->placement == placement_ && live->targetTabID) {
            const Uuid t = *live->targetTabID;
            if (std::any_of(list.begin(), list.end(), [&](const BrowserTab& tab) { return tab.id == t; }))
                return dropOnRow(drag, d, t, live->edge, x, [&] { return list; });
        }
        return moveTo(drag, d, std::nullopt, true);
    }
    case Kind::folderBox:
        // Handed to a row target built for the marked tab. Its drop reads the same indicator
        // again, finds its own tab there and so takes over the edge shown.
        if (live && live->placement == placement_ && live->targetTabID)
            return folderRow(*placement_.folderID(), *live->targetTabID).drop(drag, x, y);
        // Elsewhere in the box the tab lands in the pinned section, not in the folder.
        return section(true).drop(drag, x, y);
    case Kind::folderHeader:
    case Kind::favoritesHint:
    case Kind::spaceLabel:
        // The placement decides where the end is: the folder for its header, the favorites for the
        // hint, the pinned tabs for the Space label.
        return moveTo(drag, d, std::nullopt, true);
    case Kind::spaceButton: {
        const auto& tabs = store.tabs();
        auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == d; });
        // The tab has been closed or is in that Space already: nothing to move, so the drag ends
        // without a drop.
        if (tab == tabs.end() || tab->spaceID == *spaceID_) {
            drag.finishTabDrag();
            return false;
        }
        store.moveTab(d, *spaceID_);
        // Ends the drag the usual way: no preview or settle mark stays behind.
        drag.finishTabDrag();
        return true;
    }
    }
    // Every kind returns above; this only covers a value outside the enum.
    return false;
}

} // namespace orvane
