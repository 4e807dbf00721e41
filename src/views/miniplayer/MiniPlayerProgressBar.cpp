/*
 * Draws a seek bar and turns presses and drags on it into times through MiniPlayerProgress. A
 * gesture passes through dragChanged() and dragEnded() to seek(), which remembers the sought time
 * and calls onSeek_, while onScrubbingChanged_ tells the owner when a scrub runs. update() brings
 * in the player's time and duration, and drawing prefers the remembered time until the player
 * reports a new one. Hovering runs a separate tick that only changes the drawn height.
 */
#include "views/miniplayer/MiniPlayerProgressBar.h"

#include "models/MiniPlayerProgress.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

// The widget's fixed height. Only the capsule drawn inside it grows on hover, so hovering causes
// no new layout and the area to press stays 16 high.
constexpr double barHeight = 16;
constexpr double restingHeight = 5;
constexpr double hoveredHeight = 7;
constexpr double heightSeconds = 0.1;

void appendCapsule(GtkSnapshot* snapshot, const graphene_rect_t& bounds, float alpha) {
    GskRoundedRect shape;
    const float radius = bounds.size.height / 2;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    const GdkRGBA white{1, 1, 1, alpha};
    gtk_snapshot_append_color(snapshot, &white, &bounds);
    gtk_snapshot_pop(snapshot);
}

} // namespace

MiniPlayerProgressBar::MiniPlayerProgressBar(std::function<void(double)> onSeek,
                                             std::function<void(bool)> onScrubbingChanged)
    : Glib::ObjectBase("OrvaneMiniPlayerProgressBar"), onSeek_(std::move(onSeek)),
      onScrubbingChanged_(std::move(onScrubbingChanged)) {
    set_name("mini-player-progress-bar");
    set_hexpand(true);
    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    drag_->signal_drag_begin().connect([this](double x, double) {
        // Later drag signals carry offsets from this point: a start at 40 and an offset of 25 mean
        // x = 65.
        dragStartX_ = x;
        // The bar takes the press, so the player does not move under a scrub.
        drag_->set_state(Gtk::EventSequenceState::CLAIMED);
        // Seeks on the press itself, so a click without movement works too.
        dragChanged(x);
    });
    drag_->signal_drag_update().connect([this](double dx, double) { dragChanged(dragStartX_ + dx); });
    drag_->signal_drag_end().connect([this](double dx, double) { dragEnded(dragStartX_ + dx); });
    add_controller(drag_);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);
    update(0, 0);
}

MiniPlayerProgressBar::~MiniPlayerProgressBar() = default;

void MiniPlayerProgressBar::update(double currentTime, double duration) {
    // Holds the sought position after a scrub until the reported time changes; otherwise the fill
    // would jump back to the old time while the seek is under way. Reports during a scrub do not
    // clear it.
    if (hasShown_ && currentTime != currentTime_ && !isScrubbing_)
        scrubbedTime_.reset();
    hasShown_ = true;
    currentTime_ = currentTime;
    duration_ = duration;
    const bool usable = MiniPlayerProgress::isUsableDuration(duration);
    set_sensitive(usable);
    set_cursor(usable ? "pointer" : "default");
    queue_draw();
}

double MiniPlayerProgressBar::progress() const {
    return MiniPlayerProgress::progress(currentTime_, scrubbedTime_, duration_);
}

void MiniPlayerProgressBar::seek(double x, double width) {
    auto time = MiniPlayerProgress::seekTime(x, width, duration_);
    // Without a time for this position nothing changes and no callback runs.
    if (!time)
        return;
    // Moves the fill at once, ahead of the player's next report.
    scrubbedTime_ = *time;
    queue_draw();
    if (onSeek_)
        onSeek_(*time);
}

void MiniPlayerProgressBar::dragChanged(double x) {
    if (!MiniPlayerProgress::isUsableDuration(duration_))
        return;
    isScrubbing_ = true;
    // Reports true on every movement, not only the first, so the receiver has to accept repeats.
    if (onScrubbingChanged_)
        onScrubbingChanged_(true);
    seek(x, get_width());
}

void MiniPlayerProgressBar::dragEnded(double x) {
    if (!MiniPlayerProgress::isUsableDuration(duration_))
        return;
    // The last seek runs while isScrubbing_ is still true, so an update() it sets off cannot clear
    // the sought time.
    seek(x, get_width());
    isScrubbing_ = false;
    if (onScrubbingChanged_)
        onScrubbingChanged_(false);
}

void MiniPlayerProgressBar::setHovering(bool hovering) {
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    barHeightFrom_ = barHeight_;
    barAnimationStart_ = 0;
    // A running tick picks up the new target and start height on its next frame.
    if (barTick_.isRunning())
        return;
    barTick_.start(*this, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (barAnimationStart_ == 0)
            barAnimationStart_ = now;
        const double t = std::min(1.0, (now - barAnimationStart_) / (heightSeconds * 1e6));
        // Fast at first, then slowing: halfway through the time, 0.75 of the way is done, so
        // growing from 5 gives 6.5.
        const double eased = 1 - (1 - t) * (1 - t);
        const double target = isHovering_ ? hoveredHeight : restingHeight;
        barHeight_ = barHeightFrom_ + (target - barHeightFrom_) * eased;
        queue_draw();
        return t < 1;
    });
}

void MiniPlayerProgressBar::on_unmap() {
    // Never leaves the player thinking a scrub still runs.
    isScrubbing_ = false;
    // Sent on every unmap, even when no scrub was running.
    if (onScrubbingChanged_)
        onScrubbingChanged_(false);
    Gtk::Widget::on_unmap();
}

void MiniPlayerProgressBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                          int& minimumBaseline, int& naturalBaseline) const {
    // Asks for no width of its own; the horizontal expand set in the constructor gives it the
    // row's spare width.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? static_cast<int>(barHeight) : 0;
    minimumBaseline = naturalBaseline = -1;
}

void MiniPlayerProgressBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width());
    if (width <= 0)
        return;
    const float height = static_cast<float>(barHeight_);
    // Centres the capsule in the 16 high widget: height 5 starts at 5.5, height 7 at 4.5.
    const float top = static_cast<float>((barHeight - barHeight_) / 2);
    GtkSnapshot* s = snapshot->gobj();
    graphene_rect_t track = GRAPHENE_RECT_INIT(0, top, width, height);
    appendCapsule(s, track, 0.22f);
    // Keeps at least 5 pixels filled so the start stays visible: at width 200, progress 0.01 would
    // give 2 and draws 5. The later minimum keeps the fill inside a very narrow track.
    const float fill = std::max(width * static_cast<float>(progress()), static_cast<float>(restingHeight));
    graphene_rect_t filled = GRAPHENE_RECT_INIT(0, top, std::min(fill, width), height);
    appendCapsule(s, filled, 0.95f);
}

} // namespace orvane::views
