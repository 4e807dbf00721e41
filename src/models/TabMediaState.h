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

// What a tab's row shows of its page's media: a report's marks, without the
// time and frame that move on while it plays.
struct TabMediaMarks {
    bool hasMedia = false;
    bool isPlaying = false;
    bool isMuted = false;

    // A report of a page without media marks nothing.
    static TabMediaMarks of(const TabMediaState& state) {
        if (!state.hasMedia)
            return {};
        return {true, state.isPlaying, state.isMuted};
    }

    friend bool operator==(const TabMediaMarks&, const TabMediaMarks&) = default;
};

} // namespace orvane
