#pragma once

namespace orvane {

// The side of a target pane a dragged tab would split.
enum class SplitTabDropSide { leading, trailing, top, bottom };

inline bool insertsBeforeTarget(SplitTabDropSide side) {
    return side == SplitTabDropSide::leading || side == SplitTabDropSide::top;
}

inline bool isVerticalAxis(SplitTabDropSide side) {
    return side == SplitTabDropSide::top || side == SplitTabDropSide::bottom;
}

} // namespace orvane
