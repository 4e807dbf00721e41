#pragma once

#include "models/SpaceSwipeSettleRequest.h"
#include "models/Uuid.h"

#include <functional>
#include <optional>

namespace orvane {

// Turns horizontal scrolling into page swipes between Spaces. A touchpad
// swipe (precise deltas, horizontal movement dominant, Shift not held) is
// tracked while the fingers stay down and reports its amount, -1 to 1 of a
// page, positive toward the previous page; a wheel step of at least one line,
// at least 0.2 s after the previous, slides one page at once. The view drives
// the slide's animation and calls finishSlide() when it ends.
class SpaceSwipeTracker {
public:
    enum class Unit { surface, wheel };
    // A released swipe completes once it went this far across the page.
    static constexpr double completionThreshold = 0.5;
    static constexpr double wheelStepInterval = 0.2;

    std::function<void(int)> onGestureBegan;
    std::function<void(double)> onSwipeProgress;
    std::function<void(int)> onSettleBegan;
    std::function<void(int)> onCompletion;

    bool isEnabled = true;
    void setPageWidth(double width) { pageWidth_ = width > 1 ? width : 1; }

    // Touchpad phases; `time` in seconds.
    void scrollBegan();
    bool scroll(double dx, double dy, Unit unit, bool shiftHeld, double time);
    void scrollEnded();

    // A new content id cancels a pending slide and puts the pages back.
    void setContentID(const Uuid& id);
    // Acts on a request with an id not seen before.
    void requestSettle(const std::optional<SpaceSwipeSettleRequest>& request);
    void finishSlide();

    // Where the pages stand, in pages; positive uncovers the previous page.
    double amount() const { return amount_; }
    // The direction a slide runs toward, none when no slide runs.
    std::optional<int> slidingDirection() const { return slidingDirection_; }
    bool isTracking() const { return isTracking_; }

private:
    void slide(int direction);

    double pageWidth_ = 1;
    bool fingersDown_ = false;
    bool isTracking_ = false;
    double trackedDx_ = 0;
    double amount_ = 0;
    std::optional<int> slidingDirection_;
    std::optional<double> lastWheelStep_;
    std::optional<Uuid> contentID_;
    std::optional<Uuid> lastRequestID_;
};

} // namespace orvane
