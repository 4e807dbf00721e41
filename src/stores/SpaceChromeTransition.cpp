#include "stores/SpaceChromeTransition.h"

namespace orvane {

void SpaceChromeTransition::update(double fraction, const std::optional<Uuid>& destinationSpaceID) {
    bool changed = false;
    if (fraction_ != fraction) {
        fraction_ = fraction;
        changed = true;
    }
    if (destinationSpaceID_ != destinationSpaceID) {
        destinationSpaceID_ = destinationSpaceID;
        changed = true;
    }
    if (changed)
        changed_.emit();
}

} // namespace orvane
