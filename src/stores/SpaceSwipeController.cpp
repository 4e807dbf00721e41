/*
 * Runs the switch between Spaces for both a swipe and a pick in the strip. A swipe goes through
 * begin, progress updates, settle and complete, while a pick posts a settle request through
 * onStateChanged and relies on the same completion. Both remember the source Space, and the commit
 * switches only if that Space is still active. The theme blend lives in the store's chrome
 * transition, which a reset clears together with the state here.
 */
#include "stores/SpaceSwipeController.h"

#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

std::optional<std::size_t> indexOf(const std::vector<BrowserSpace>& spaces, const Uuid& id) {
    for (std::size_t i = 0; i < spaces.size(); ++i)
        if (spaces[i].id == id)
            return i;
    return std::nullopt;
}

} // namespace

SpaceSwipeController::SpaceSwipeController(BrowserWindowModel& model)
    : model_(model), store_(model.store()) {}

// Paging needs at least two Spaces and a window free of onboarding, the Space form, the command
// palette and a tab being dragged.
bool SpaceSwipeController::canSwipeSpaces() const {
    return store_.spaces().size() > 1 && !model_.onboarding().isInitialOnboardingPresented() &&
           !model_.spaceSetup().isSpaceSetupPresented() && !model_.palette().isCommandPalettePresented() &&
           !model_.tabDrag().draggedTabID().has_value();
}

std::optional<Uuid> SpaceSwipeController::spaceID(int slot) const {
    const auto& spaces = store_.spaces();
    auto active = indexOf(spaces, store_.activeSpaceID());
    if (spaces.empty() || !active)
        return std::nullopt;
    // A picked Space need not be a neighbour, so it takes over the page on the side it slides in
    // from.
    if (slot != 0 && selectedSpaceTransitionDirection_ == slot && selectedSpaceTransitionID_)
        return selectedSpaceTransitionID_;
    auto count = static_cast<long>(spaces.size());
    // The second modulo handles negative remainders. With 3 Spaces and the first active, slot -1
    // gives (-1 % 3 + 3) % 3 = 2, the last Space. With 2 Spaces, both side slots name the same
    // one.
    long index = ((static_cast<long>(*active) + slot) % count + count) % count;
    return spaces[static_cast<std::size_t>(index)].id;
}

void SpaceSwipeController::beginSpaceSwipeGesture(int direction) {
    // The flag is raised by this method itself, so a second begin is ignored until the first is
    // completed or reset.
    if (isSettlingSpaceSwipe_)
        return;
    // An old pick must go before spaceID(direction) is asked below, or that page would still show
    // the picked Space instead of the neighbour.
    selectedSpaceTransitionID_.reset();
    selectedSpaceTransitionDirection_ = direction;
    spaceSwipeSettleRequest_.reset();
    spaceSwipeSourceID_ = store_.activeSpaceID();
    isSpaceSwipePrepared_ = true;
    isSettlingSpaceSwipe_ = true;
    store_.chromeTransition().update(0, spaceID(direction));
    changed();
}

void SpaceSwipeController::updateSpaceSwipeThemeProgress(double amount) {
    if (!isSpaceSwipePrepared_)
        return;
    // A positive amount moves toward slot -1 and a negative one toward +1. Zero has no side, so
    // the current destination is kept. An amount of -0.4 blends 0.4 toward the next Space, and 1.2
    // is held at 1.
    auto destination =
        amount == 0 ? store_.chromeTransition().destinationSpaceID() : spaceID(amount > 0 ? -1 : 1);
    store_.chromeTransition().update(std::min(std::abs(amount), 1.0), destination);
}

void SpaceSwipeController::settleSpaceSwipeTheme(int direction) {
    // The backdrops ease to the end; the value reached is 1 either way.
    store_.chromeTransition().update(1, spaceID(direction), SpaceChromeTransition::settleSeconds);
}

void SpaceSwipeController::completeSpaceSwipe(int direction) {
    if (!spaceSwipeSourceID_) {
        resetSpaceSwipeProgress();
        return;
    }
    commitSpaceSwipe(direction, *spaceSwipeSourceID_);
}

void SpaceSwipeController::commitSpaceSwipe(int direction, const Uuid& source) {
    std::optional<Uuid> target = direction != 0 ? spaceID(direction) : std::nullopt;
    auto targetIndex = target ? indexOf(store_.spaces(), *target) : std::nullopt;
    // A swipe is dropped when direction is 0, when the target has gone, or when something else
    // changed the active Space since the swipe began.
    if (store_.activeSpaceID() == source && targetIndex) {
        auto name = store_.spaces()[*targetIndex].name;
        store_.switchSpace(*target);
        if (onAnnounce)
            onAnnounce(name + " Space");
    } else {
        resetSpaceSwipeProgress();
    }
    // After a successful switch only the settling flag drops here. The source, the pick and the
    // blend stay until resetSpaceSwipeProgress() or the next begin or pick.
    isSettlingSpaceSwipe_ = false;
    changed();
}

void SpaceSwipeController::resetSpaceSwipeProgress() {
    isSpaceSwipePrepared_ = false;
    isSettlingSpaceSwipe_ = false;
    spaceSwipeSourceID_.reset();
    spaceSwipeSettleRequest_.reset();
    selectedSpaceTransitionID_.reset();
    selectedSpaceTransitionDirection_.reset();
    store_.chromeTransition().reset();
    changed();
}

void SpaceSwipeController::animateSpaceSelection(const Uuid& spaceID) {
    const auto& spaces = store_.spaces();
    auto picked = indexOf(spaces, spaceID);
    if (spaceID == store_.activeSpaceID() || !picked)
        return;
    auto active = indexOf(spaces, store_.activeSpaceID());
    // When paging is blocked or another switch is settling, the pick still takes effect, just
    // without the slide.
    if (!canSwipeSpaces() || isSettlingSpaceSwipe_ || !active) {
        selectSpaceWithoutAnimation(spaceID);
        return;
    }
    // The direction follows list order and does not wrap: going from index 3 to index 0 slides by
    // -1, even in a list of 4.
    int direction = *active < *picked ? 1 : -1;
    selectedSpaceTransitionID_ = spaceID;
    selectedSpaceTransitionDirection_ = direction;
    spaceSwipeSourceID_ = store_.activeSpaceID();
    isSpaceSwipePrepared_ = true;
    isSettlingSpaceSwipe_ = true;
    // The random id makes two picks in the same direction distinct requests.
    spaceSwipeSettleRequest_ = SpaceSwipeSettleRequest{Uuid::random(), direction};
    changed();
}

void SpaceSwipeController::selectSpaceWithoutAnimation(const Uuid& spaceID) {
    // The form and the palette close and the old swipe is reset before the switch, so none of them
    // is still in place when the new Space becomes active.
    model_.spaceSetup().dismissSpaceSetup();
    model_.palette().dismissCommandPalette();
    resetSpaceSwipeProgress();
    store_.switchSpace(spaceID);
}

void SpaceSwipeController::changed() {
    if (onStateChanged)
        onStateChanged();
}

} // namespace orvane
