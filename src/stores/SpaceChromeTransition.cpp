/*
 * Stores the easing time first, so handlers read the new one, though it alone notifies nobody.
 * When both others differ, the first signal still shows the old fraction.
 */
#include "stores/SpaceChromeTransition.h"

namespace orvane {

void SpaceChromeTransition::update(double fraction, const std::optional<Uuid>& destinationSpaceID,
                                   double animationSeconds) {
    animationSeconds_ = animationSeconds;
    if (destinationSpaceID_ != destinationSpaceID) {
        destinationSpaceID_ = destinationSpaceID;
        changed_.emit();
    }
    if (fraction_ != fraction) {
        fraction_ = fraction;
        changed_.emit();
    }
}

} // namespace orvane
