#include "views/sidebar/SidebarDropIndicators.h"

#include "views/ui/SplitPaneStyle.h"

#include <cmath>

namespace orvane::views {

namespace {

// A ring of 7 points, then a 2-point line to the far end.
void horizontalLine(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& w, double x, double y,
                    double width) {
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.82));
    SplitPaneStyle::roundedRect(cr, x + 6, y + 2.5, std::max(width - 6, 0.0), 2, 1);
    cr->fill();
    cr->arc(x + 3.5, y + 3.5, 2.5, 0, 2 * M_PI);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.92));
    cr->set_line_width(2);
    cr->stroke();
}

void verticalLine(const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& w, double x, double height) {
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(w, 0.82));
    SplitPaneStyle::roundedRect(cr, x, 7, 2, std::max(height - 14, 0.0), 1);
    cr->fill();
}

} // namespace

SidebarDropMarks::SidebarDropMarks(std::function<SidebarDropMarkFlags()> flags) : flags_(std::move(flags)) {
    set_can_target(false);
    set_can_focus(false);
    set_draw_func(sigc::mem_fun(*this, &SidebarDropMarks::draw));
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
    // Nearly every row and tile shows no mark; an empty drawing would still
    // be rasterized and uploaded to the renderer, row by row.
    if (current_ == SidebarDropMarkFlags{})
        return;
    Gtk::DrawingArea::snapshot_vfunc(snapshot);
}

void SidebarDropMarks::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    const auto& f = current_;
    if (f.split) {
        SplitPaneStyle::roundedRect(cr, 0.5, 0.5, width - 1, height - 1, 8);
        Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::label(*this, 0.12));
        cr->fill_preserve();
        Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.62));
        cr->set_line_width(1);
        cr->stroke();
    }
    if (f.top)
        horizontalLine(cr, *this, 8, 0, width - 16);
    if (f.bottom)
        horizontalLine(cr, *this, 8, height - 7, width - 16);
    if (f.line)
        horizontalLine(cr, *this, 0, (height - 7) / 2.0, width);
    if (f.leading)
        verticalLine(cr, *this, 0, height);
    if (f.trailing)
        verticalLine(cr, *this, width - 2, height);
}

} // namespace orvane::views
