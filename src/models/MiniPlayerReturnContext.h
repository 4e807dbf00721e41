#pragma once

#include "models/Rect.h"
#include "models/Uuid.h"
#include "platform/Image.h"

#include <optional>

namespace orvane {

// An animated return from the mini player to its tab.
struct MiniPlayerReturnContext {
    Uuid tabID;
    bool updatesAccessTime = true;
    Image snapshot;
    std::optional<Rect> targetFrame;

    friend bool operator==(const MiniPlayerReturnContext&, const MiniPlayerReturnContext&) = default;
};

} // namespace orvane
