#pragma once

#include "models/SplitTabDropSide.h"
#include "models/Uuid.h"

namespace orvane {

// Which side of which pane a dragged tab would split.
struct SplitTabDropPreview {
    Uuid targetTabID;
    SplitTabDropSide side = SplitTabDropSide::leading;

    friend bool operator==(const SplitTabDropPreview&, const SplitTabDropPreview&) = default;
};

} // namespace orvane
