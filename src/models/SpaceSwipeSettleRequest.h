#pragma once

#include "models/Uuid.h"

namespace orvane {

// A request to slide the Space pages one page back (-1) or forward (+1); a
// request with a new id triggers one slide.
struct SpaceSwipeSettleRequest {
    Uuid id = Uuid::random();
    int destination = 1;

    friend bool operator==(const SpaceSwipeSettleRequest&, const SpaceSwipeSettleRequest&) = default;
};

} // namespace orvane
