/*
 * Brings the player container in and out by moving one number, presence_, between 0 and 1 on the
 * widget's frame clock. Construction parents the container and animates to 1; leave() animates
 * back to 0 and then runs the caller's callback. Each step sets the opacity and queues an
 * allocation, because size_allocate_vfunc is where presence_ becomes a scale transform on the
 * child.
 */
#include "views/miniplayer/FloatingMiniPlayerLayer.h"

#include "views/miniplayer/FloatingMiniPlayerContainer.h"
#include "views/ui/Motion.h"

#include <gdkmm/frameclock.h>

#include <algorithm>
#include <utility>

namespace orvane::views {

namespace {

// Starts and ends with zero slope: 0.25 gives 0.15625, 0.5 gives 0.5.
double easeInOut(double t) {
    return t * t * (3 - 2 * t);
}

} // namespace

FloatingMiniPlayerLayer::FloatingMiniPlayerLayer(FloatingMiniPlayerContainer& container)
    : Glib::ObjectBase("OrvaneFloatingMiniPlayerLayer"), container_(&container) {
    set_name("floating-mini-player-layer");
    // A managed layer's destructor runs after its widget is finalized.
    signal_destroy().connect([this] {
        // Dropped first, so a layer destroyed in the middle of its fade does not report that it
        // has left.
        gone_ = nullptr;
        if (container_)
            container_->unparent();
        container_ = nullptr;
    });
    container.set_parent(*this);
    animateTo(1);
}

FloatingMiniPlayerLayer::~FloatingMiniPlayerLayer() = default;

// A second call returns early and its callback is discarded; the first one stays in force.
void FloatingMiniPlayerLayer::leave(std::function<void()> gone) {
    if (isLeaving_)
        return;
    isLeaving_ = true;
    gone_ = std::move(gone);
    set_can_target(false);
    animateTo(0);
}

void FloatingMiniPlayerLayer::animateTo(double target) {
    tick_.stop();
    // Starting from the current presence avoids a jump when the direction turns midway: leaving at
    // 0.6 fades from 0.6 to 0.
    from_ = presence_;
    target_ = target;
    start_ = 0;
    auto finish = [this] {
        presence_ = target_;
        set_opacity(presence_);
        queue_allocate();
        // The callback is taken out of gone_ before it runs, so it runs at most once, and last,
        // since the owner may remove the layer in it.
        if (target_ == 0)
            if (auto gone = std::exchange(gone_, nullptr))
                gone();
    };
    // A layer being built is not mapped yet but will be; one that leaves unmapped never ticks.
    if (!animationsEnabled() || (target == 0 && !get_mapped())) {
        finish();
        return;
    }
    set_opacity(presence_);
    tick_.start(*this, [this, finish](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        // Zero means not started. The first tick stamps the time, so t begins at 0; frame times
        // are microseconds, making the whole run 200000.
        if (start_ == 0)
            start_ = now;
        const double t = std::min((now - start_) / (transitionSeconds * 1e6), 1.0);
        if (t >= 1) {
            finish();
            return false;
        }
        presence_ = from_ + (target_ - from_) * easeInOut(t);
        set_opacity(presence_);
        queue_allocate();
        return true;
    });
}

Gtk::SizeRequestMode FloatingMiniPlayerLayer::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FloatingMiniPlayerLayer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                            int& minimumBaseline, int& naturalBaseline) const {
    // Asks for no room, so the layer adds nothing to its parent's size request.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void FloatingMiniPlayerLayer::size_allocate_vfunc(int width, int height, int baseline) {
    if (!container_)
        return;
    int minimum = 0, natural = 0, ignored = 0;
    // GTK expects a measure before each allocation; the results are not used.
    container_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    container_->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
    GskTransform* transform = nullptr;
    if (presence_ < 1) {
        // Scaled about the bottom-leading corner, where the player rests by default.
        const float scale = static_cast<float>(hiddenScale + (1 - hiddenScale) * presence_);
        // The steps apply to a point in reverse. With height 600 and scale 0.98 the top edge goes
        // 0, -600, -588, 12, while the bottom edge stays at 600.
        const graphene_point_t corner = GRAPHENE_POINT_INIT(0.f, static_cast<float>(height));
        const graphene_point_t back = GRAPHENE_POINT_INIT(0.f, -static_cast<float>(height));
        transform = gsk_transform_translate(nullptr, &corner);
        transform = gsk_transform_scale(transform, scale, scale);
        transform = gsk_transform_translate(transform, &back);
    }
    // Takes ownership of the transform, so it is not unreferenced here; null means no transform.
    gtk_widget_allocate(GTK_WIDGET(container_->gobj()), width, height, baseline, transform);
}

bool FloatingMiniPlayerLayer::contains_vfunc(double, double) const {
    // Only the player takes the pointer; the rest of the window lies beneath.
    return false;
}

} // namespace orvane::views
