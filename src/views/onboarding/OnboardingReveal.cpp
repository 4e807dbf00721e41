/*
 * Fades and slides a child into place by driving one number, progress_, from 0 to 1 on the frame
 * clock. The first map calls reveal(), whose tick sets the opacity and queues a draw;
 * snapshot_vfunc() turns what is left of progress_ into a downward shift. The shift exists only in
 * the drawing, so layout has the child in its final place from the start. A run ends in finish(),
 * or in the unmap handler if the screen goes first.
 */
#include "views/onboarding/OnboardingReveal.h"

#include "views/ui/Motion.h"

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {
namespace {

constexpr double revealSeconds = 0.22;

} // namespace

OnboardingReveal::OnboardingReveal(Gtk::Widget& child, double offset, std::function<void()> onRevealed)
    : Gtk::Box(Gtk::Orientation::VERTICAL), offset_(offset), onRevealed_(std::move(onRevealed)) {
    set_hexpand(true);
    set_vexpand(true);
    child.set_hexpand(true);
    child.set_vexpand(true);
    append(child);
    set_opacity(0);
    signal_map().connect([this] { reveal(); });
    // Leaving the screen mid-way settles the reveal without the callback.
    signal_unmap().connect([this] {
        if (!tick_.isRunning())
            return;
        tick_.stop();
        progress_ = 1;
        set_opacity(1);
    });
}

void OnboardingReveal::reveal() {
    // Map comes again each time the screen returns; the flag keeps a later one from replaying the
    // fade or calling back twice.
    if (revealsContent_)
        return;
    revealsContent_ = true;
    if (!animationsEnabled()) {
        progress_ = 1;
        finish();
        return;
    }
    // -1 means no frame seen yet: time counts from the first tick, so a slow first frame does not
    // eat into the fade.
    gint64 start = -1;
    tick_.start(*this, [this, start](const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
        const gint64 now = clock->get_frame_time();
        if (start < 0)
            start = now;
        // Frame times are in microseconds, so the run is 220000 long. At 110000, t is 0.5 and
        // progress_ is 1 - 0.125 = 0.875.
        const double t = std::clamp(static_cast<double>(now - start) / (revealSeconds * 1e6), 0.0, 1.0);
        progress_ = 1 - std::pow(1 - t, 3); // ease-out
        set_opacity(progress_);
        queue_draw();
        if (t < 1)
            return true;
        finish();
        return false;
    });
}

void OnboardingReveal::finish() {
    set_opacity(1);
    queue_draw();
    if (onRevealed_)
        onRevealed_();
}

void OnboardingReveal::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // With an offset of 10 and progress_ at 0.875 the child is drawn 1.25 lower.
    const double shift = animationsEnabled() ? offset_ * (1 - progress_) : 0;
    const graphene_point_t point{0, static_cast<float>(shift)};
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &point);
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        snapshot_child(*child, snapshot);
    gtk_snapshot_restore(snapshot->gobj());
}

} // namespace orvane::views
