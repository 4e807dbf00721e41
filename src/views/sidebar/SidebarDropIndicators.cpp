#include "views/sidebar/SidebarDropIndicators.h"

#include "views/InterfaceStyle.h"
#include "views/ui/SplitPaneStyle.h"

#include <gtkmm/snapshot.h>

#include <cmath>

namespace orvane::views {

namespace {

// Every line casts a shadow in its tint, blurred by 3 points.
void pushShadow(const Glib::RefPtr<Gtk::Snapshot>& snapshot, Gdk::RGBA tint, float dx, float dy) {
    tint.set_alpha(0.22);
    const GskShadow shadow{*tint.gobj(), dx, dy, 3};
    gtk_snapshot_push_shadow(snapshot->gobj(), &shadow, 1);
}

Cairo::RefPtr<Cairo::Context> cairoIn(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y,
                                      double width, double height) {
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(x), float(y), float(width), float(height));
    return snapshot->append_cairo(&bounds);
}

// A ring whose centre shows the sidebar's background, then a 2-point line to
// the far end whose start lies over the ring's edge; `width` wide, 7 high.
void horizontalLine(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Gtk::Widget& w, double x, double y,
                    double width) {
    constexpr double ring = SidebarDropMarks::lineHeight;
    if (width < ring)
        return;
    pushShadow(snapshot, SplitPaneStyle::accent(w, 1), 0, 1);
    auto cr = cairoIn(snapshot, x, y, width, ring);
    cr->arc(x + ring / 2, y + ring / 2, ring / 2, 0, 2 * M_PI);
    Gdk::Cairo::set_source_rgba(cr, InterfaceStyle::color(InterfaceStyle::schemeOf(w), "sidebarBackground"));
    cr->fill();
    // The border, 2 points wide, inside the circle.
    cr->arc(x + ring / 2, y + ring / 2, ring / 2 - 1, 0, 2 * M_PI);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.92));
    cr->set_line_width(2);
    cr->stroke();
    SplitPaneStyle::roundedRect(cr, x + ring - 1, y + (ring - 2) / 2, width - ring, 2, 1);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.82));
    cr->fill();
    snapshot->pop();
}

// A 2-point capsule, `height` high; its shadow falls to the right.
void verticalLine(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Gtk::Widget& w, double x, double y,
                  double height) {
    if (height <= 0)
        return;
    pushShadow(snapshot, SplitPaneStyle::accent(w, 1), 1, 0);
    auto cr = cairoIn(snapshot, x, y, 2, height);
    SplitPaneStyle::roundedRect(cr, x, y, 2, height, 1);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.82));
    cr->fill();
    snapshot->pop();
}

// The whole row, filled and outlined: the tab would open beside it.
void splitHighlight(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Gtk::Widget& w, double width,
                    double height) {
    // The outline is centred on the row's edge.
    auto cr = cairoIn(snapshot, -0.5, -0.5, width + 1, height + 1);
    SplitPaneStyle::roundedRect(cr, 0, 0, width, height, 8);
    Gdk::Cairo::set_source_rgba(
        cr, InterfaceStyle::color(InterfaceStyle::schemeOf(w), "sidebarControlFillDropTarget"));
    cr->fill_preserve();
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.62));
    cr->set_line_width(1);
    cr->stroke();
}

} // namespace

SidebarDropMarks::SidebarDropMarks(std::function<SidebarDropMarkFlags()> flags) : flags_(std::move(flags)) {
    set_can_target(false);
    set_can_focus(false);
    current_ = flags_();
}

void SidebarDropMarks::refresh() {
    auto next = flags_();
    if (next == current_)
        return;
    current_ = next;
    queue_draw();
}

void SidebarDropMarks::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Nearly every row and tile shows no mark, and draws nothing at all.
    const auto& f = current_;
    const double width = get_width(), height = get_height();
    if (f == SidebarDropMarkFlags{} || width <= 0 || height <= 0)
        return;
    // A row's line is inset 8 points at each end; its mark begins 2 points
    // above the row's top, or ends 2 points below its bottom.
    if (f.top)
        horizontalLine(snapshot, *this, 8, -2, width - 16);
    if (f.split)
        splitHighlight(snapshot, *this, width, height);
    if (f.bottom)
        horizontalLine(snapshot, *this, 8, height + 2 - lineHeight, width - 16);
    if (f.line)
        horizontalLine(snapshot, *this, 0, (height - lineHeight) / 2, width);
    // A tile's line is 14 points shorter than the tile, 2 to 4 points outside its edge.
    if (f.leading)
        verticalLine(snapshot, *this, -4, 7, height - 14);
    if (f.trailing)
        verticalLine(snapshot, *this, width + 2, 7, height - 14);
}

} // namespace orvane::views
