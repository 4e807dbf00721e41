#pragma once

#include "models/Rect.h"

#include <optional>

namespace orvane {

// A pending appearance of the floating mini player, with the frame it animates from.
struct MiniPlayerSummonContext {
    std::optional<Rect> pageVideoFrame;
};

} // namespace orvane
