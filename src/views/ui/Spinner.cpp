/*
 * Runs a frame callback only while the spinner is both spinning and mapped, and draws the arc from
 * the phase that callback leaves behind. Starting, stopping, mapping and unmapping all go through
 * turn, which compares the wanted state with the running one. Each frame stores a fraction of a
 * turn and queues a redraw, and the snapshot makes an angle of it.
 */
#include "views/ui/Spinner.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/snapshot.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::views {

namespace {
constexpr int naturalSize = 16;
// One turn a second, as the desktop's spinners go.
constexpr double secondsPerTurn = 1.0;
} // namespace

Spinner::Spinner() : Glib::ObjectBase("OrvaneSpinner") {
    add_css_class("orvane-spinner");
    property_accessible_role() = Gtk::Accessible::Role::PROGRESS_BAR;
    signal_map().connect([this] { turn(); });
    signal_unmap().connect([this] { turn(); });
}

void Spinner::set_spinning(bool spinning) {
    if (spinning == spinning_)
        return;
    spinning_ = spinning;
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY, gboolean(spinning), -1);
    turn();
    // Also wipes the last arc on stopping, since the snapshot then draws nothing.
    queue_draw();
}

// Frames are asked for only while the arc can be seen turning.
void Spinner::turn() {
    const bool turning = spinning_ && get_mapped();
    if (turning && !tick_.isRunning())
        tick_.start(*this, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            // Frame time is in microseconds: 2,250,000 gives 2.25 turns, of which 0.25 is kept, so
            // the speed follows the clock and not the number of frames.
            turns_ = std::fmod(double(clock->get_frame_time()) / 1e6 / secondsPerTurn, 1.0);
            queue_draw();
            return true;
        });
    else if (!turning)
        tick_.stop();
}

void Spinner::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                            int& naturalBaseline) const {
    // As GTK's spinner: its icon's size, at least.
    minimum = natural = naturalSize;
    minimumBaseline = naturalBaseline = -1;
}

void Spinner::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!spinning_)
        return;
    const double width = get_width(), height = get_height();
    const double size = std::min(width, height);
    if (size <= 0)
        return;
    const Gdk::RGBA colour = get_style_context()->get_color();
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, 0, 0, float(width), float(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    const double line = std::max(1.0, size / 8);
    // The stroke straddles its path, so half its width is taken off: at size 16 the line is 2 and
    // the radius 7, and the outer edge reaches 8.
    const double radius = (size - line) / 2;
    const double x = width / 2, y = height / 2;
    cairo_set_line_width(cr, line);
    // A faint ring, and three quarters of it drawn full, turning.
    cairo_set_source_rgba(cr, colour.get_red(), colour.get_green(), colour.get_blue(),
                          colour.get_alpha() * 0.25);
    cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
    // Cairo measures angles from the right, with y pointing down, so taking off a quarter turn
    // puts phase 0 at the top and moves the arc clockwise.
    const double start = turns_ * 2 * std::numbers::pi - std::numbers::pi / 2;
    cairo_arc(cr, x, y, radius, start, start + 1.5 * std::numbers::pi);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

} // namespace orvane::views
