/*
 * Keeps the state of a swipe or slide between pages and reports it through callbacks. A touchpad
 * gesture runs from scrollBegan through scroll to scrollEnded, which completes it at once. A wheel
 * step or settle request goes through slide instead and completes in finishSlide; until then
 * slidingDirection_ blocks new gestures.
 */
#include "models/SpaceSwipeTracker.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void SpaceSwipeTracker::scrollBegan() {
    fingersDown_ = true;
}

bool SpaceSwipeTracker::scroll(double dx, double dy, Unit unit, bool shiftHeld, double time) {
    // A tracked gesture skips the checks below, so turning vertical or pressing Shift midway does
    // not end it.
    if (isTracking_) {
        trackedDx_ += dx;
        amount_ = std::clamp(-trackedDx_ / pageWidth_, -1.0, 1.0);
        if (onSwipeProgress)
            onSwipeProgress(amount_);
        return true;
    }
    if (!isEnabled || slidingDirection_ || shiftHeld || std::abs(dx) <= std::abs(dy) || dx == 0)
        return false;
    // Scrolling right reveals the next page.
    int direction = dx > 0 ? 1 : -1;
    if (unit == Unit::wheel) {
        if (std::abs(dx) < 1)
            return false;
        // A step that comes too soon is consumed without renewing the time, so steady turning
        // cannot put off the next slide.
        if (lastWheelStep_ && time - *lastWheelStep_ < wheelStepInterval)
            return true;
        lastWheelStep_ = time;
        if (onGestureBegan)
            onGestureBegan(direction);
        slide(direction);
        return true;
    }
    if (!fingersDown_)
        return false;
    isTracking_ = true;
    trackedDx_ = dx;
    if (onGestureBegan)
        onGestureBegan(direction);
    amount_ = std::clamp(-trackedDx_ / pageWidth_, -1.0, 1.0);
    if (onSwipeProgress)
        onSwipeProgress(amount_);
    return true;
}

void SpaceSwipeTracker::scrollEnded() {
    fingersDown_ = false;
    if (!isTracking_)
        return;
    isTracking_ = false;
    // Direction and amount have opposite signs: 0.6 completes as -1 and rests at 1, while 0.3
    // reports 0 and returns to 0.
    int direction = std::abs(amount_) >= completionThreshold ? (amount_ > 0 ? -1 : 1) : 0;
    amount_ = direction == 0 ? 0 : -direction;
    if (onCompletion)
        onCompletion(direction);
}

void SpaceSwipeTracker::setContentID(const Uuid& id) {
    if (contentID_ == id)
        return;
    contentID_ = id;
    slidingDirection_.reset();
    isTracking_ = false;
    trackedDx_ = 0;
    amount_ = 0;
}

void SpaceSwipeTracker::requestSettle(const std::optional<SpaceSwipeSettleRequest>& request) {
    if (!request || lastRequestID_ == request->id)
        return;
    lastRequestID_ = request->id;
    slide(request->destination);
}

void SpaceSwipeTracker::slide(int direction) {
    // The settle owns the pages from here: a swipe still under the fingers
    // no longer moves them, and its release completes nothing.
    isTracking_ = false;
    trackedDx_ = 0;
    slidingDirection_ = direction;
    if (onSettleBegan)
        onSettleBegan(direction);
}

void SpaceSwipeTracker::finishSlide() {
    if (!slidingDirection_)
        return;
    int direction = *slidingDirection_;
    // Cleared before the callback, so onCompletion already sees no slide running.
    slidingDirection_.reset();
    amount_ = -direction;
    if (onCompletion)
        onCompletion(direction);
}

} // namespace orvane
