/*
 * Places a player widget and eight resize handles by hand within the area it is given, and
 * animates the player between its resting frame and a morph target. Drags change origin_ and
 * expandedSize_, morphs change morphProgress_, and both then queue an allocation, where
 * size_allocate_vfunc turns that state into child transforms. A summon waits for the first
 * non-empty allocation, then grows from 0 to 1; a return runs from 1 to 0 and reports to the model
 * when it ends. Starting one morph stops the one before.
 */
#include "views/miniplayer/FloatingMiniPlayerContainer.h"

#include "stores/MiniPlayerModel.h"
#include "views/miniplayer/FloatingMiniPlayerView.h"
#include "views/miniplayer/MiniPlayerResizeHandle.h"
#include "views/ui/Motion.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

using MiniPlayerLayout::Size;

// Distances the pointer must cover before a drag counts; below them the press is left to the
// controls as a click. An offset of (2, 3) is about 3.6 long: enough to start a resize, not a
// move.
constexpr double moveThreshold = 4;
constexpr double resizeThreshold = 2;
constexpr MiniPlayerSpring summonSpring{0.42, 0.85};
constexpr MiniPlayerSpring returnSpring{0.4, 0.86};

// The share is not limited to 0..1, so a spring value past its end overshoots: lerp(100, 200,
// 1.05) is 205.
double lerp(double from, double to, double share) {
    return from + (to - from) * share;
}

int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

// The two reference parameters are written to by drags and clamping, so the window sees each
// change. summon_ is a copy that morphTarget still reads after the model's summon has been
// consumed, and it must stay declared before isSummoning_, which is initialised from it.
FloatingMiniPlayerContainer::FloatingMiniPlayerContainer(MiniPlayerModel& miniPlayer,
                                                         WebViewCoordinator& coordinator,
                                                         const BrowserTab& tab, const TabMediaState& state,
                                                         std::optional<Point>& origin, Size& expandedSize)
    : Glib::ObjectBase("OrvaneFloatingMiniPlayerContainer"), miniPlayer_(miniPlayer),
      coordinator_(coordinator), tab_(tab), state_(state), origin_(origin), expandedSize_(expandedSize),
      summon_(miniPlayer.pendingMiniPlayerSummon()), isSummoning_(summon_.has_value()) {
    set_name("floating-mini-player-container");
    // A managed container's destructor runs after its widget is finalized:
    // the children and the tick go while it is disposed.
    signal_destroy().connect([this] { release(); });
    // A summoned player is first drawn on its target; any other appears at rest without a morph.
    morphProgress_ = isSummoning_ ? 0 : 1;
    player_ = Gtk::make_managed<FloatingMiniPlayerView>(
        miniPlayer_, coordinator_, tab_.id, [this](bool scrubbing) { isProgressScrubbing_ = scrubbing; });
    // Children attached with set_parent are not removed by a container class, so release has to
    // unparent each of them.
    player_->set_parent(*this);
    // Later children lie above: the edge strips over the player's controls, the corners over the strips.
    for (std::size_t index = 0; index < handles_.size(); ++index) {
        handles_[index] = Gtk::make_managed<MiniPlayerResizeHandle>(MiniPlayerResizeEdges::allCases[index]);
        handles_[index]->set_parent(*this);
    }
    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    // Ahead of the player's controls, so a drag from a control still moves or resizes.
    drag_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &FloatingMiniPlayerContainer::dragBegan));
    drag_->signal_drag_update().connect(sigc::mem_fun(*this, &FloatingMiniPlayerContainer::dragUpdated));
    drag_->signal_drag_end().connect([this](double, double) { dragEnded(); });
    add_controller(drag_);
    player_->update(state_, hidesControls());
}

FloatingMiniPlayerContainer::~FloatingMiniPlayerContainer() {
    release();
}

// Runs from the destroy signal and again from the destructor, so every step must bear repeating.
// The idle source and the tick go first because their callbacks use the children. A null player_
// afterwards makes update, size_allocate_vfunc and the summon's idle callback return early.
void FloatingMiniPlayerContainer::release() {
    pendingSettle_.disconnect();
    stopMorph();
    for (auto*& handle : handles_) {
        if (handle)
            handle->unparent();
        handle = nullptr;
    }
    if (player_)
        player_->unparent();
    player_ = nullptr;
}

void FloatingMiniPlayerContainer::update(const BrowserTab& tab, const TabMediaState& state) {
    if (!player_)
        return;
    tab_ = tab;
    state_ = state;
    const bool returning = miniPlayer_.miniPlayerReturn().has_value();
    // Acts only when the model's return appears or disappears, so repeated updates during a flight
    // do not restart it.
    if (returning && !isReturning_) {
        startReturn();
    } else if (!returning && isReturning_) {
        // Another tab was chosen meanwhile: back to rest at once.
        stopMorph();
        // stopMorph has dropped the completion, so finishMiniPlayerReturn is not called for the
        // abandoned return.
        isReturning_ = false;
        morphProgress_ = 1;
        queue_allocate();
    }
    player_->update(state_, hidesControls());
    for (auto* handle : handles_)
        handle->set_visible(!hidesControls());
}

// --- layout ------------------------------------------------------------------------

Size FloatingMiniPlayerContainer::currentSize() const {
    // Clamps on reading and leaves expandedSize_ as it is; only clampLayout and a resize write to
    // it.
    return MiniPlayerLayout::clampedExpandedSize(expandedSize_, availableSize_);
}

Point FloatingMiniPlayerContainer::currentOrigin() const {
    const Size size = currentSize();
    // An empty origin_ means no position has been chosen yet, so the default one is used. The size
    // comes first because both the default and the clamping depend on it.
    return MiniPlayerLayout::clampedOrigin(
        origin_.value_or(MiniPlayerLayout::defaultOrigin(size, availableSize_)), size, availableSize_);
}

Rect FloatingMiniPlayerContainer::restingFrame() const {
    const Point origin = currentOrigin();
    const Size size = currentSize();
    return {origin.x, origin.y, size.width, size.height};
}

// Stores the clamped values in the window's variables. The size is clamped before the origin,
// which is fitted to it, and from here on origin_ holds a value even if it started empty.
void FloatingMiniPlayerContainer::clampLayout() {
    expandedSize_ = MiniPlayerLayout::clampedExpandedSize(expandedSize_, availableSize_);
    origin_ = MiniPlayerLayout::clampedOrigin(currentOrigin(), expandedSize_, availableSize_);
}

std::optional<MiniPlayerLayout::MorphTarget> FloatingMiniPlayerContainer::morphTarget() const {
    // Must be tested before the summon, since a return also keeps the tick running and would
    // otherwise be aimed at the summon's frame.
    if (isReturning_) {
        const auto& context = miniPlayer_.miniPlayerReturn();
        return MiniPlayerLayout::morphTarget(context ? context->targetFrame : std::nullopt, restingFrame(),
                                             availableSize_);
    }
    // isSummoning_ covers the wait before growth, and the running tick covers the growth itself,
    // when that flag is already cleared.
    if (isSummoning_ || morphTick_.isRunning())
        return MiniPlayerLayout::morphTarget(summon_ ? summon_->pageVideoFrame : std::nullopt, restingFrame(),
                                             availableSize_);
    return std::nullopt;
}

Rect FloatingMiniPlayerContainer::drawnFrame() const {
    const Rect resting = restingFrame();
    auto target = morphTarget();
    if (!target)
        return resting;
    // Progress 1 gives the resting frame and 0 the target. With the target at x 100 and rest at x
    // 500, a progress of 0.25 draws at 100 + 400 * 0.25 = 200.
    const double p = morphProgress_;
    return {lerp(target->frame.x, resting.x, p), lerp(target->frame.y, resting.y, p),
            lerp(target->frame.width, resting.width, p), lerp(target->frame.height, resting.height, p)};
}

Gtk::SizeRequestMode FloatingMiniPlayerContainer::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FloatingMiniPlayerContainer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                                int& minimumBaseline, int& naturalBaseline) const {
    // It takes whatever area the window gives it and asks for none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void FloatingMiniPlayerContainer::size_allocate_vfunc(int width, int height, int baseline) {
    if (!player_)
        return;
    const Size available{static_cast<double>(width), static_cast<double>(height)};
    // Limits are reapplied only when the area changes, or until a first non-empty layout; frames
    // of a morph or a drag pass by without rewriting the window's values.
    if (!hasLaidOut_ || !(available == availableSize_)) {
        availableSize_ = available;
        clampLayout();
    }
    // An empty area gives no usable frame to grow towards, so the summon stays pending until both
    // sides are above zero.
    if (!hasLaidOut_ && width > 0 && height > 0) {
        hasLaidOut_ = true;
        settleSummonIfNeeded();
    }
    const Rect resting = restingFrame();
    const Rect drawn = drawnFrame();
    const auto target = morphTarget();
    // A fallback target fades with the progress, which is clamped because a spring may overshoot.
    // Setting 1 in the other cases also restores full opacity once the morph is over.
    player_->set_opacity(target && target->isFallback ? std::clamp(morphProgress_, 0.0, 1.0) : 1.0);
    // Children get the resting size even during a morph, and the transform scales them, so their
    // contents are not laid out anew at each step. The minimum of 1 avoids an empty allocation.
    const int w = std::max(rounded(resting.width), 1);
    const int h = std::max(rounded(resting.height), 1);
    // Maps a point of the unscaled player into the drawn frame: step back by half the size, scale,
    // then move to the drawn centre. With a resting width of 400, a drawn width of 200 and a
    // centre at x 300, the left edge goes from 0 to -200, then -100, then 200, where the drawn
    // frame begins.
    auto placed = [&](double x, double y) {
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(drawn.x + drawn.width / 2),
                                                      static_cast<float>(drawn.y + drawn.height / 2));
        graphene_point_t back =
            GRAPHENE_POINT_INIT(static_cast<float>(-w / 2.0 + x), static_cast<float>(-h / 2.0 + y));
        // Each gsk call takes over the transform passed to it, and gtk_widget_allocate takes over
        // the final one, so none is unreferenced here.
        GskTransform* transform = gsk_transform_translate(nullptr, &centre);
        transform =
            gsk_transform_scale(transform, static_cast<float>(drawn.width / std::max(resting.width, 1.0)),
                                static_cast<float>(drawn.height / std::max(resting.height, 1.0)));
        return gsk_transform_translate(transform, &back);
    };
    // GTK wants every child measured before it is allocated.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())); child;
         child = gtk_widget_get_next_sibling(child)) {
        int minimum = 0, natural = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    }
    gtk_widget_allocate(GTK_WIDGET(player_->gobj()), w, h, baseline, placed(0, 0));
    for (auto* handle : handles_) {
        // Handle frames are worked out in the player's unscaled size; the shared transform then
        // keeps them on its edges at any scale.
        const Rect frame = MiniPlayerResizeEdges::handleFrame(
            handle->edge(), {static_cast<double>(w), static_cast<double>(h)});
        gtk_widget_allocate(GTK_WIDGET(handle->gobj()), rounded(frame.width), rounded(frame.height), -1,
                            placed(frame.x, frame.y));
    }
}

bool FloatingMiniPlayerContainer::contains_vfunc(double x, double y) const {
    // Uses the drawn frame, so the area that takes the pointer follows a morph. Right and bottom
    // edges are excluded: a frame at x 10 with width 100 holds 10 but not 110.
    const Rect frame = drawnFrame();
    return x >= frame.x && y >= frame.y && x < frame.x + frame.width && y < frame.y + frame.height;
}

// --- morphs --------------------------------------------------------------------------

void FloatingMiniPlayerContainer::settleSummonIfNeeded() {
    if (!isSummoning_)
        return;
    miniPlayer_.consumeMiniPlayerSummon();
    // First drawn on the page's frame; the growth starts on a later turn.
    pendingSettle_ = Glib::signal_idle().connect(
        [this] {
            if (!player_)
                return false;
            // Cleared before the growth starts, so the controls and handles are visible while the
            // player grows.
            isSummoning_ = false;
            player_->update(state_, hidesControls());
            for (auto* handle : handles_)
                handle->set_visible(!hidesControls());
            animateMorph(1, summonSpring, nullptr);
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE); // a playing page keeps the frame clock busy
}

void FloatingMiniPlayerContainer::startReturn() {
    if (isReturning_)
        return;
    // A summon still waiting for its idle turn would otherwise start growing towards 1 and,
    // through stopMorph, discard this return.
    pendingSettle_.disconnect();
    isSummoning_ = false;
    stopMorph();
    isReturning_ = true;
    // The flight starts from the resting frame even if a growth was cut short halfway.
    morphProgress_ = 1;
    animateMorph(0, returnSpring, [this] { miniPlayer_.finishMiniPlayerReturn(); });
}

// Drops the completion without calling it, so an interrupted morph never reports that it finished.
void FloatingMiniPlayerContainer::stopMorph() {
    morphTick_.stop();
    morphCompletion_ = nullptr;
}

void FloatingMiniPlayerContainer::animateMorph(double to, MiniPlayerSpring spring,
                                               std::function<void()> completion) {
    stopMorph();
    // Starts from wherever the last morph left off, so the progress does not jump here.
    morphFrom_ = morphProgress_;
    morphTo_ = to;
    morphSpring_ = spring;
    morphCompletion_ = std::move(completion);
    // Zero means no frame has been seen yet. The first tick stores its own time, so a delay before
    // it does not eat into the animation.
    morphStart_ = 0;
    // With animations off the end state applies at once, and the completion runs before this
    // method returns.
    if (!animationsEnabled()) {
        morphProgress_ = to;
        queue_allocate();
        if (auto done = std::exchange(morphCompletion_, nullptr))
            done();
        return;
    }
    morphTick_.start(*this, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (morphStart_ == 0)
            morphStart_ = now;
        // Frame times are in microseconds: a difference of 250000 is 0.25 seconds.
        const double elapsed = (now - morphStart_) / 1e6;
        const bool done = elapsed >= morphSpring_.settlingSeconds();
        // The last frame takes the exact end value, since the spring may still be slightly off it.
        morphProgress_ = done ? morphTo_ : lerp(morphFrom_, morphTo_, morphSpring_.value(elapsed));
        queue_allocate();
        if (!done)
            return true;
        // Over before the completion runs: it may start the next morph.
        morphTick_.stop();
        if (auto completion = std::exchange(morphCompletion_, nullptr))
            completion();
        return false;
    });
}

// --- moving and resizing ----------------------------------------------------------------

void FloatingMiniPlayerContainer::dragBegan(double x, double y) {
    // Clears the previous gesture's choice, so a denied press cannot go on moving or resizing.
    draggedEdge_.reset();
    isMoveDrag_ = false;
    if (!contains_vfunc(x, y)) {
        drag_->set_state(Gtk::EventSequenceState::DENIED);
        return;
    }
    // Climbs from the topmost widget under the pointer towards the container, looking for a
    // handle. With the controls hidden this is skipped, so the drag can only move the player.
    // Nothing is claimed yet, and a plain click still reaches the control below.
    if (!hidesControls())
        for (Gtk::Widget* picked = pick(x, y); picked && picked != this; picked = picked->get_parent())
            if (auto* handle = dynamic_cast<MiniPlayerResizeHandle*>(picked)) {
                draggedEdge_ = handle->edge();
                return;
            }
    isMoveDrag_ = true;
}

void FloatingMiniPlayerContainer::dragUpdated(double dx, double dy) {
    if (draggedEdge_) {
        if (!resizeStartSize_) {
            if (std::hypot(dx, dy) < resizeThreshold)
                return;
            // Claiming takes the press away from the control beneath it, which then does not act
            // as if clicked.
            drag_->set_state(Gtk::EventSequenceState::CLAIMED);
            // dx and dy are measured from the press, not from the last update, so each step is
            // computed from these saved values; adding to the current ones would count the
            // movement repeatedly.
            resizeStartSize_ = currentSize();
            resizeStartOrigin_ = currentOrigin();
        }
        auto result = MiniPlayerResizeEdges::resize(*draggedEdge_, *resizeStartOrigin_, *resizeStartSize_, dx,
                                                    dy, availableSize_);
        expandedSize_ = result.size;
        origin_ = result.origin;
        queue_allocate();
        return;
    }
    if (!isMoveDrag_)
        return;
    // The progress control is using this drag, so the player stays put. Dropping the start makes a
    // later move begin from the current origin.
    if (isProgressScrubbing_) {
        dragStartOrigin_.reset();
        return;
    }
    if (!dragStartOrigin_) {
        if (std::hypot(dx, dy) < moveThreshold)
            return;
        drag_->set_state(Gtk::EventSequenceState::CLAIMED);
        dragStartOrigin_ = currentOrigin();
    }
    // From a start of (100, 50), an offset of (30, -80) asks for (130, -30), which is then fitted
    // to the area.
    origin_ = MiniPlayerLayout::clampedOrigin({dragStartOrigin_->x + dx, dragStartOrigin_->y + dy},
                                              currentSize(), availableSize_);
    queue_allocate();
}

void FloatingMiniPlayerContainer::dragEnded() {
    // Read before the resets below. Start values exist only once a threshold was passed, so a mere
    // click skips the clamping and the new allocation.
    const bool moved = dragStartOrigin_ || resizeStartSize_;
    dragStartOrigin_.reset();
    resizeStartOrigin_.reset();
    resizeStartSize_.reset();
    draggedEdge_.reset();
    isMoveDrag_ = false;
    if (moved) {
        clampLayout();
        queue_allocate();
    }
}

} // namespace orvane::views
