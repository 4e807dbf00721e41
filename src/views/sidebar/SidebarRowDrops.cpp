/*
 * Connects sidebar widgets to the shared tab drag model: rows become drag sources, and rows,
 * sections, folder parts and the Space label become drop targets. Marks keep no drop state of
 * their own; they ask the model for the live indicator through a callback whenever they are
 * refreshed. What must follow a drag in place listens to one signal, which refresh() emits, and
 * each listener is tied to its widget so it disconnects when that widget goes.
 */
#include "views/sidebar/SidebarRowDrops.h"

#include "stores/TabDragModel.h"
#include "views/sidebar/SidebarDropIndicators.h"
#include "views/sidebar/SidebarViewState.h"
#include "views/sidebar/TabDragController.h"
#include "views/ui/CssClass.h"

#include <gtkmm/overlay.h>
#include <sigc++/adaptors/track_obj.h>

namespace orvane::views {

SidebarRowDrops::SidebarRowDrops(TabDragModel& tabDrag, SidebarViewState& state)
    : tabDrag_(tabDrag), state_(state) {}

// Wraps the row in an overlay that carries the drag source, the drop target and the marks, so the
// row widget itself needs no drag code. The returned holder is a managed widget: the container it
// is added to owns it.
Gtk::Widget* SidebarRowDrops::holdRow(Gtk::Widget& row, const Uuid& tabID,
                                      const SidebarTabDropPlacement& placement, SidebarTabDropTarget target) {
    auto* holder = Gtk::make_managed<Gtk::Overlay>();
    holder->set_child(row);
    // Read once, here. refresh() does not touch the opacity, so a drag that starts or settles
    // later shows only in a holder made anew.
    holder->set_opacity(tabDrag_.shouldHideSidebarTab(tabID, placement) ? 0 : 1);
    setTabDragSource(*holder, tabID);
    // The handlers hold the model, not this: a drag's last events may reach a page on its way out.
    auto* marks = Gtk::make_managed<SidebarDropMarks>([&tabDrag = tabDrag_, id = tabID, placement] {
        SidebarDropMarkFlags flags;
        auto live = tabDrag.activeSidebarDropIndicator();
        // Both placement and tab must match, so the same tab listed under another placement stays
        // unmarked. With edge `before` on this tab only the top flag is set; with no live
        // indicator all three keep their defaults.
        if (live && live->placement == placement && live->targetTabID == id) {
            flags.top = live->edge == SidebarTabDropEdge::before;
            flags.split = live->edge == SidebarTabDropEdge::split;
            flags.bottom = live->edge == SidebarTabDropEdge::after;
        }
        return flags;
    });
    holder->add_overlay(*marks);
    // A row the page lets go of takes its marks' refresh with it.
    refreshed_.connect(sigc::track_object([marks] { marks->refresh(); }, *marks));
    attachTabDropTarget(*holder, tabDrag_, [target = std::move(target)] { return target; });
    return holder;
}

Gtk::Widget* SidebarRowDrops::makeEndLine(const SidebarTabDropPlacement& placement) {
    auto* marks = Gtk::make_managed<SidebarDropMarks>([&tabDrag = tabDrag_, placement] {
        auto live = tabDrag.activeSidebarDropIndicator();
        // The whole indicator is compared: this placement, no target tab, edge `after`. An `after`
        // on the last row names that row's tab, so it lights the row's bottom mark and not this
        // line; an empty indicator never matches.
        return SidebarDropMarkFlags{
            .line = live == SidebarTabDropIndicator{placement, std::nullopt, SidebarTabDropEdge::after}};
    });
    marks->set_size_request(-1, SidebarDropMarks::lineHeight);
    marks->set_margin_top(2);
    marks->set_margin_bottom(2);
    marks->set_margin_start(placement.folderID() ? 20 : 8);
    marks->set_margin_end(8);
    // A hidden line takes no space, margins included, so visibility has to be set now and again on
    // each refresh; redrawing the marks alone would not bring the line in.
    marks->set_visible(marks->flags().line);
    refreshed_.connect(sigc::track_object(
        [marks] {
            marks->refresh();
            marks->set_visible(marks->flags().line);
        },
        *marks));
    return marks;
}

void SidebarRowDrops::attachSection(Gtk::Widget& section, bool pinned) {
    attachTabDropTarget(section, tabDrag_, [pinned] { return SidebarTabDropTarget::section(pinned); });
}

void SidebarRowDrops::attachFolderHeader(Gtk::Widget& header, const Uuid& folderID) {
    attachTabDropTarget(header, tabDrag_, [id = folderID] { return SidebarTabDropTarget::folderHeader(id); });
}

void SidebarRowDrops::attachFolderBox(Gtk::Widget& box, const Uuid& folderID) {
    attachTabDropTarget(box, tabDrag_, [id = folderID] { return SidebarTabDropTarget::folderBox(id); });
}

void SidebarRowDrops::attachSpaceLabel(Gtk::Widget& label) {
    // Local references let the lambdas below capture the model and the state rather than this.
    auto& tabDrag = tabDrag_;
    auto& state = state_;
    auto highlight = [&tabDrag, &state, &label] {
        // A drag that ends anywhere leaves no highlight behind.
        if (!tabDrag.draggedTabID())
            state.isSpaceDropTargeted = false;
        setCssClass(label, "drop-target", state.isSpaceDropTargeted);
    };
    // The flag lives in the shared view state, so a label made while a drag hovers starts out
    // highlighted.
    highlight();
    refreshed_.connect(sigc::track_object(highlight, label));
    attachTabDropHandlers(label, tabDrag,
                          {
                              .hover =
                                  [&tabDrag, &state, highlight](double x, double y) {
                                      state.isSpaceDropTargeted = true;
                                      // Goes through the dragged-tab check, so a hover while the
                                      // model has no dragged tab drops the flag again and shows no
                                      // highlight.
                                      highlight();
                                      SidebarTabDropTarget::spaceLabel().hover(tabDrag, x, y);
                                      return Gdk::DragAction::MOVE;
                                  },
                              .leave =
                                  [&tabDrag, &state, highlight] {
                                      state.isSpaceDropTargeted = false;
                                      highlight();
                                      tabDrag.clearSidebarDropIndicator();
                                  },
                              .drop =
                                  [&tabDrag, &state](double x, double y) {
                                      // Clears only the flag; the CSS class follows the next time
                                      // highlight runs, as on refresh().
                                      state.isSpaceDropTargeted = false;
                                      return SidebarTabDropTarget::spaceLabel().drop(tabDrag, x, y);
                                  },
                          });
}

void SidebarRowDrops::refresh() {
    refreshed_.emit();
}

} // namespace orvane::views
