/*
 * Tracks the hovered anchor apart from the anchor whose tooltip is waiting or shown. A move within
 * the same anchor does nothing, which is why a tooltip hidden by a click stays hidden until the
 * pointer has left; a move to another anchor dismisses the old tooltip and starts a new delay.
 */
#include "stores/ShortcutTooltipTracker.h"

namespace orvane {

ShortcutTooltipTracker::ShortcutTooltipTracker(std::shared_ptr<Scheduler> scheduler, Presenter presenter)
    : scheduler_(std::move(scheduler)), presenter_(std::move(presenter)) {}

ShortcutTooltipTracker::~ShortcutTooltipTracker() {
    pendingShow_.cancel();
}

void ShortcutTooltipTracker::pointerMoved(std::optional<AnchorID> hit, std::function<Content()> content) {
    if (hit == hoveredAnchor_)
        return;
    if (hoveredAnchor_)
        dismiss(*hoveredAnchor_);
    hoveredAnchor_ = hit;
    if (hit)
        schedule(*hit, std::move(content));
}

void ShortcutTooltipTracker::userInteracted() {
    if (!isShown_)
        return;
    pendingShow_.cancel();
    hidePanel();
}

void ShortcutTooltipTracker::anchorRemoved(AnchorID anchor) {
    dismiss(anchor);
    // Forgotten, so that the same anchor can start a new delay if it is hit again.
    if (hoveredAnchor_ == anchor)
        hoveredAnchor_.reset();
}

void ShortcutTooltipTracker::dismiss(AnchorID anchor) {
    if (anchorView_ != anchor)
        return;
    pendingShow_.cancel();
    hidePanel();
    anchorView_.reset();
}

void ShortcutTooltipTracker::schedule(AnchorID anchor, std::function<Content()> content) {
    pendingShow_.cancel();
    hidePanel();
    anchorView_ = anchor;
    auto alive = lifetime_.observer();
    pendingShow_ = scheduler_->schedule(showDelay, [this, alive, anchor, content = std::move(content)] {
        // The observer is asked first, because nothing of this object may be read once it is gone.
        if (!alive.isAlive() || anchorView_ != anchor)
            return;
        Content shown = content ? content() : Content{};
        // Stays false when the presenter refuses, so hide is not called for a tooltip that never
        // showed.
        isShown_ = presenter_.show && presenter_.show(anchor, shown);
    });
}

void ShortcutTooltipTracker::hidePanel() {
    if (!isShown_)
        return;
    // Cleared before the call, so a hide that leads back here does not hide twice.
    isShown_ = false;
    if (presenter_.hide)
        presenter_.hide();
}

} // namespace orvane
