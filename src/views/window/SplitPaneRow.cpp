/*
 * Places a row of pane widgets at frames computed from the row's own size. setPanes swaps the
 * children and the layout inputs and then queues an allocation; size_allocate_vfunc turns those
 * inputs into frames_, which keeps the old result until that allocation runs.
 */
#include "views/window/SplitPaneRow.h"

#include <cmath>

namespace orvane {

SplitPaneRow::SplitPaneRow() : Glib::ObjectBase("OrvaneSplitPaneRow") {
    set_name("split-pane-row");
    set_hexpand(true);
    set_vexpand(true);
}

SplitPaneRow::~SplitPaneRow() { removePanes(); }

// Unparenting drops only the row's reference to a pane. It must happen before the row is
// finalized, as GTK does not detach a custom widget's children itself.
void SplitPaneRow::removePanes() {
    for (auto* pane : panes_)
        pane->unparent();
    panes_.clear();
}

void SplitPaneRow::setPanes(std::vector<Gtk::Widget*> panes, SplitViewLayout layout, std::vector<double> ratios,
                            double spacing, InterfaceStrips laneInsets) {
    removePanes();
    panes_ = std::move(panes);
    for (auto* pane : panes_)
        pane->set_parent(*this);
    layout_ = layout;
    ratios_ = std::move(ratios);
    spacing_ = spacing;
    laneInsets_ = laneInsets;
    queue_allocate();
}

Gtk::SizeRequestMode SplitPaneRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void SplitPaneRow::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    // The row asks for no space and takes what its parent gives; -1 means it has no baseline.
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void SplitPaneRow::size_allocate_vfunc(int width, int height, int) {
    frames_ = ContentAreaGeometry::splitPaneFrames(layout_, ratios_, width, height, spacing_, laneInsets_);
    // Stops at the shorter list, so a pane without a frame gets no allocation.
    for (std::size_t i = 0; i < panes_.size() && i < frames_.size(); ++i) {
        const Rect& f = frames_[i];
        Gtk::Allocation allocation(static_cast<int>(std::round(f.x)), static_cast<int>(std::round(f.y)),
                                   std::max(1, static_cast<int>(std::round(f.width))),
                                   std::max(1, static_cast<int>(std::round(f.height))));
        // The results go unused: GTK warns when a widget is allocated without having been
        // measured.
        int minimum = 0, natural = 0, minBase = 0, natBase = 0;
        panes_[i]->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBase, natBase);
        panes_[i]->size_allocate(allocation, -1);
    }
}

} // namespace orvane
