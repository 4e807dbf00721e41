#pragma once

#include "models/SpaceSwipeSettleRequest.h"
#include "models/Uuid.h"

#include <functional>
#include <optional>
#include <string>

namespace orvane {

class BrowserStore;
class BrowserWindowModel;

// The sidebar's side of paging between Spaces: which Space each of the three
// pages shows, the theme blend while the pages move, and the switch when a
// swipe or a pick in the Space strip completes.
class SpaceSwipeController {
public:
    explicit SpaceSwipeController(BrowserWindowModel& model);

    // Spoken when a swipe reaches a Space ("Work Space").
    std::function<void(const std::string&)> onAnnounce;
    // A settle request was made or cleared; the tracker acts on new ones.
    std::function<void()> onStateChanged;
    bool reduceMotion = false;

    bool isSpaceSwipePrepared() const { return isSpaceSwipePrepared_; }
    bool isSettlingSpaceSwipe() const { return isSettlingSpaceSwipe_; }
    const std::optional<Uuid>& spaceSwipeSourceID() const { return spaceSwipeSourceID_; }
    const std::optional<SpaceSwipeSettleRequest>& spaceSwipeSettleRequest() const {
        return spaceSwipeSettleRequest_;
    }
    const std::optional<Uuid>& selectedSpaceTransitionID() const { return selectedSpaceTransitionID_; }
    const std::optional<int>& selectedSpaceTransitionDirection() const {
        return selectedSpaceTransitionDirection_;
    }

    bool canSwipeSpaces() const;
    // Slot -1, 0 or +1, wrapping around the Space list.
    std::optional<Uuid> spaceID(int slot) const;

    // The tracker's callbacks.
    void beginSpaceSwipeGesture(int direction);
    void updateSpaceSwipeThemeProgress(double amount);
    void settleSpaceSwipeTheme(int direction);
    void completeSpaceSwipe(int direction);

    void resetSpaceSwipeProgress();
    // A pick in a Space strip.
    void animateSpaceSelection(const Uuid& spaceID);
    void selectSpaceWithoutAnimation(const Uuid& spaceID);

private:
    void commitSpaceSwipe(int direction, const Uuid& source);
    void changed();

    BrowserWindowModel& model_;
    BrowserStore& store_;
    bool isSpaceSwipePrepared_ = false;
    bool isSettlingSpaceSwipe_ = false;
    std::optional<Uuid> spaceSwipeSourceID_;
    std::optional<SpaceSwipeSettleRequest> spaceSwipeSettleRequest_;
    std::optional<Uuid> selectedSpaceTransitionID_;
    std::optional<int> selectedSpaceTransitionDirection_;
};

} // namespace orvane
