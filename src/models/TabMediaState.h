#pragma once

#include "models/Rect.h"

#include <optional>

namespace orvane {

// What a page reports about its media.
struct TabMediaState {
    bool hasMedia = false;
    bool isPlaying = false;
    bool isMuted = false;
    bool isMiniPlayerEligible = false;
    double currentTime = 0; // seconds
    double duration = 0;    // seconds
    std::optional<Rect> pageVideoFrame;

    friend bool operator==(const TabMediaState&, const TabMediaState&) = default;
};

} // namespace orvane
