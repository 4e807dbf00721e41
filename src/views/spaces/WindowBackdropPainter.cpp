/*
 * Draws a widget's backdrop from a model built out of the stores and animates from one state to
 * the next. Store signals lead to storeChanged(), which compares a fresh model with the shown one
 * and may begin a cross-fade; the chrome transition leads to transitionChanged(), which may ease
 * the blend fraction the model is built with. One frame callback serves both animations and stops
 * when neither is left. With no fade running, snapshot() reuses a cached render node.
 */
#include "views/spaces/WindowBackdropPainter.h"

#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceThemeDrawing.h"
#include "views/ui/Motion.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

// Starts fast and slows to a stop: 0.5 gives 1 - 0.25 = 0.75. Callers must cap `t` at 1, since the
// curve falls again beyond it.
double easeOut(double t) {
    return 1 - (1 - t) * (1 - t);
}

// Two parabolas that meet at 0.5, slow at both ends: 0.25 gives 0.125 and 0.75 gives 0.875.
double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

} // namespace

WindowBackdropPainter::WindowBackdropPainter(Gtk::Widget& widget, BrowserStore& store, SpaceSetupModel& setup,
                                             OnboardingModel& onboarding)
    : widget_(widget), store_(store), setup_(setup) {
    // Taken before any observer is connected, so the first change has a model to be compared with.
    shown_ = targetModel();
    // What the backdrop is drawn from: the active Space's theme, the theme
    // a Space setup previews, and whether such a setup is shown.
    auto changed = [this] { storeChanged(); };
    fieldObservers_ += store_.spaces.signalChanged().connect(changed);
    fieldObservers_ += store_.activeSpaceID.signalChanged().connect(changed);
    fieldObservers_ += onboarding.initialOnboardingStep.signalChanged().connect(changed);
    fieldObservers_ += setup_.isCreateSpacePresented.signalChanged().connect(changed);
    fieldObservers_ += setup_.editingSpaceID.signalChanged().connect(changed);
    fieldObservers_ += setup_.spaceThemeAppearancePreview.signalChanged().connect(changed);
    fieldObservers_ += setup_.isSpaceThemeColorPreviewActive.signalChanged().connect(changed);
    fieldObservers_ += setup_.spaceThemeColorHexPreview.signalChanged().connect(changed);
    fieldObservers_ += setup_.spaceThemeAuxiliaryHexPreviews.signalChanged().connect(changed);
    fieldObservers_ += setup_.spaceThemeOpacityPreview.signalChanged().connect(changed);
    fieldObservers_ += setup_.spaceThemeTexturePreview.signalChanged().connect(changed);
    // Handled at once, unlike the fields above, whose changes wait for a deferred read.
    transitionObserver_ = store_.chromeTransition().signalChanged().connect([this] { transitionChanged(); });
    // The scheme's colours are not part of the model, so a redraw is enough: snapshot() looks them
    // up again and stillBackdrop() notices the difference.
    schemeObserver_ = InterfaceStyle::signalSchemeApplied().connect([this] { widget_.queue_draw(); });
    // A managed widget may be finalized before this painter goes; the
    // frame callback goes with the widget by itself.
    destroyObserver_ = widget_.signal_destroy().connect([this] { pendingRead_.disconnect(); });
}

WindowBackdropPainter::~WindowBackdropPainter() = default;

WindowBackdropModel WindowBackdropPainter::targetModel() const {
    return WindowBackdropModel::make(store_, setup_, displayedFraction_);
}

// Several signals in a row share one pending read, so setting three preview fields leads to one
// comparison and at most one fade.
void WindowBackdropPainter::storeChanged() {
    // The store notifies before its values change; read them once it is done.
    if (pendingRead_.connected())
        return;
    // A zero timeout rather than an idle: glibmm leaves an idle at the idle
    // priority whatever is asked, and a busy page load would starve it.
    pendingRead_ = Glib::signal_timeout().connect(
        [this] {
            auto next = targetModel();
            if (next == shown_)
                return false;
            // A theme fade needs both models to allow it, a mapped widget and animations turned
            // on. It also needs a chrome transition at rest, as a swipe or its settling already
            // changes the picture.
            const bool fades = shown_.animatesThemeChanges && next.animatesThemeChanges &&
                               animationsEnabled() && widget_.get_mapped() && !displayedFraction_ &&
                               store_.chromeTransition().fraction() == 0;
            if (fades) {
                // Copies the old model before shown_ is replaced below; the fade draws the two
                // over each other.
                fadingFrom_ = shown_;
                fadeStart_ = g_get_monotonic_time();
                startTicking();
            }
            shown_ = std::move(next);
            widget_.queue_draw();
            return false;
        },
        0, Glib::PRIORITY_DEFAULT);
}

void WindowBackdropPainter::transitionChanged() {
    const auto& transition = store_.chromeTransition();
    if (transition.animationSeconds() > 0 && animationsEnabled() && widget_.get_mapped()) {
        // Starts from what is on screen: the eased value if a settle is running, otherwise the
        // last fraction held to 0 to 1. A last fraction of 1.2 thus starts at 1. This must come
        // before fractionTo_ is overwritten.
        fractionFrom_ = displayedFraction_.value_or(std::clamp(fractionTo_, 0.0, 1.0));
        fractionTo_ = transition.fraction();
        fractionStart_ = g_get_monotonic_time();
        fractionSeconds_ = transition.animationSeconds();
        displayedFraction_ = fractionFrom_;
        startTicking();
    } else {
        displayedFraction_.reset();
        // Keeps the fraction just reached as the starting point of a later settle.
        fractionTo_ = transition.fraction();
    }
    // A swipe follows the fingers directly; no theme fade runs under it.
    fadingFrom_.reset();
    shown_ = targetModel();
    widget_.queue_draw();
}

// Both animations share one callback, so a second one starting midway leaves the running callback
// as it is.
void WindowBackdropPainter::startTicking() {
    if (!ticking_.isRunning())
        ticking_.start(widget_, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) { return tick(clock); });
}

// Monotonic time is in microseconds: a difference of 280000 gives 0.28 seconds.
double WindowBackdropPainter::elapsedSince(gint64 start) {
    return double(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
}

void WindowBackdropPainter::advance() {
    // Progress follows the clock, so a frame drawn late still shows the right state.
    if (displayedFraction_) {
        // With a settle from 0.4 to 1, half the time gives 0.4 + 0.6 * 0.75 = 0.85. The duration
        // is above zero here, as transitionChanged() starts a settle only then.
        const double t = std::min(elapsedSince(fractionStart_) / fractionSeconds_, 1.0);
        if (t >= 1)
            displayedFraction_.reset();
        else
            displayedFraction_ = fractionFrom_ + (fractionTo_ - fractionFrom_) * easeOut(t);
        // Rebuilt after the reset too, so the last step shows the model without an eased fraction.
        shown_ = targetModel();
    }
    if (fadingFrom_ && elapsedSince(fadeStart_) >= themeChangeSeconds)
        fadingFrom_.reset();
}

// Returns false once both animations are over, which ends the callback. The redraw is queued
// before that, so the final state is still drawn.
bool WindowBackdropPainter::tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    advance();
    widget_.queue_draw();
    return displayedFraction_ || fadingFrom_;
}

void WindowBackdropPainter::snapshot(GtkSnapshot* snapshot, double width, double height) {
    // A draw can come without a tick before it, so the state is brought up to the present here as
    // well.
    advance();
    const ColorScheme scheme = InterfaceStyle::schemeOf(widget_);
    const Gdk::RGBA base = InterfaceStyle::color(scheme, "workspaceBackground");
    const Gdk::RGBA foreground = InterfaceStyle::color(scheme, "label");
    if (fadingFrom_) {
        SpaceThemeDrawing::windowBackdrop(snapshot, width, height, *fadingFrom_, base, foreground);
        // The old backdrop stays at full strength under the new one, whose opacity grows: after
        // 0.07 of 0.28 seconds it is 0.125. The cap at 1 matters because the clock moves on after
        // advance(). The push needs the pop below.
        gtk_snapshot_push_opacity(snapshot,
                                  easeInOut(std::min(elapsedSince(fadeStart_) / themeChangeSeconds, 1.0)));
        SpaceThemeDrawing::windowBackdrop(snapshot, width, height, shown_, base, foreground);
        gtk_snapshot_pop(snapshot);
        return;
    }
    // A drawing with no content gives a null node, which is not appended.
    if (GskRenderNode* node = stillBackdrop(width, height, base, foreground))
        gtk_snapshot_append_node(snapshot, node);
}

// The returned node belongs to still_ and lasts until the next redraw replaces it, so the caller
// must not unref it.
GskRenderNode* WindowBackdropPainter::stillBackdrop(double width, double height, const Gdk::RGBA& base,
                                                    const Gdk::RGBA& foreground) {
    // Compares all that windowBackdrop() draws from. A further input would have to be stored in
    // Still and compared here, or an outdated picture would stay.
    if (still_ && still_->model == shown_ && still_->width == width && still_->height == height &&
        still_->base == base && still_->foreground == foreground)
        return still_->node.get();
    GtkSnapshot* drawing = gtk_snapshot_new();
    SpaceThemeDrawing::windowBackdrop(drawing, width, height, shown_, base, foreground);
    still_ = Still{std::unique_ptr<GskRenderNode, NodeUnref>(gtk_snapshot_free_to_node(drawing)),
                   shown_,
                   width,
                   height,
                   base,
                   foreground};
    return still_->node.get();
}

} // namespace orvane::views
