/*
 * Turns a tab dragged over the page area into a split preview, and on drop into a split. Hover
 * points go to updatePreview, which keeps its result in the shared TabDragModel; the model's
 * change signal queues a redraw, and draw paints from the model. performDrop does not rely on the
 * preview: it works out side and target again from the drop point. Both use the same lane insets,
 * so a preview and a drop at one point agree on the side.
 */
#include "views/window/overlays/SplitDropSurface.h"

#include "models/SplitDropSide.h"
#include "stores/BrowserStore.h"
#include "stores/TabDragModel.h"
#include "views/sidebar/TabDragController.h"
#include "views/ui/SplitPaneStyle.h"

namespace orvane::views {

SplitDropSurface::SplitDropSurface(TabDragModel& tabDrag) : tabDrag_(tabDrag) {
    set_name("split-drop-surface");
    set_hexpand(true);
    set_vexpand(true);
    set_draw_func(sigc::mem_fun(*this, &SplitDropSurface::draw));

    views::attachTabDropHandlers(*this, tabDrag_,
                                 {
                                     .hover =
                                         [this](double x, double y) {
                                             // The preview must be updated first, as the answer is
                                             // read from it: no preview means no action, and the
                                             // drag shows that it can't drop here.
                                             updatePreview(x, y);
                                             return tabDrag_.splitDropPreview() ? Gdk::DragAction::MOVE
                                                                                : Gdk::DragAction(0);
                                         },
                                     .leave = [this] { tabDrag_.clearSplitDropPreview(); },
                                     .drop = [this](double x, double y) { return performDrop(x, y); },
                                 });

    previewChanged_ = tabDrag_.splitDropPreview.signalChanged().connect([this] { queue_draw(); });

} // namespace orvane::views

SplitDropSurface::~SplitDropSurface() = default;

void SplitDropSurface::setLaneInsets(InterfaceStrips laneInsets) {
    laneInsets_ = laneInsets;
    queue_draw();
}

void SplitDropSurface::updatePreview(double x, double y) {
    auto dragged = tabDrag_.draggedTabID();
    auto side = splitDropSide(x, y, get_width(), get_height(), laneInsets_.leading, laneInsets_.trailing);
    // Looked up only when a tab is dragged and the point falls on a side. A target therefore
    // implies both, which is why *side is read below without another check.
    auto target = dragged && side ? tabDrag_.store().splitDropTargetTabID(*side, *dragged) : std::nullopt;
    if (target)
        tabDrag_.updateSplitDropPreview(*target, *side);
    else
        tabDrag_.clearSplitDropPreview();
}

bool SplitDropSurface::performDrop(double x, double y) {
    auto dragged = tabDrag_.draggedTabID();
    auto side = splitDropSide(x, y, get_width(), get_height(), laneInsets_.leading, laneInsets_.trailing);
    auto target = dragged && side ? tabDrag_.store().splitDropTargetTabID(*side, *dragged) : std::nullopt;
    if (!target) {
        tabDrag_.clearSplitDropPreview();
        return false;
    }
    BrowserStore& store = tabDrag_.store();
    // Read before splitTab, so that it tells where the tab stood before the drop.
    auto placement = store.sidebarPlacement(*dragged);
    // Tab order, active tab and split state together are compared after the call to tell whether
    // splitTab did anything.
    auto before = std::make_tuple(store.splitTabIDs(), store.activeTabID(), store.isSplitViewEnabled());
    store.splitTab(*dragged, *target, *side);
    if (std::make_tuple(store.splitTabIDs(), store.activeTabID(), store.isSplitViewEnabled()) == before) {
        // Nothing moved: refuse, so the drag shows it went nowhere.
        tabDrag_.clearSplitDropPreview();
        return false;
    }
    tabDrag_.finishTabDrop(*dragged, placement, placement.value_or(SidebarTabDropPlacement::regular()));
    return true;
}

void SplitDropSurface::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    auto preview = tabDrag_.splitDropPreview();
    if (!preview)
        return;
    const double padding = 8;
    double laneX = laneInsets_.leading + padding;
    // With width 1000 and a leading inset of 200, the lane starts at 208 and is 1000 - 200 - 0 -
    // 16 = 784 wide. Insets wider than the surface give 0, not a negative size.
    Rect lane{laneX, padding, std::max(width - laneInsets_.leading - laneInsets_.trailing - 2 * padding, 0.0),
              std::max(height - 2 * padding, 0.0)};
    Rect half = ContentAreaGeometry::splitPaneEdgeHighlightFrame(preview->side, lane);
    // Moved in by 1, half the line width, so that the outer edge of the stroke lies on the edge of
    // the half.
    SplitPaneStyle::roundedRect(cr, half.x + 1, half.y + 1, std::max(half.width - 2, 0.0),
                                std::max(half.height - 2, 0.0), SplitPaneStyle::cornerRadius);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.14));
    cr->fill_preserve();
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.85));
    cr->set_line_width(2);
    cr->stroke();
}

} // namespace orvane::views
