#pragma once

#include "models/ContentAreaGeometry.h"
#include "models/Rect.h"

#include <optional>

namespace orvane {

// Where the floating mini player sits and how large it is, in the page area's
// coordinates (origin top-left, y downwards, points). The player keeps 16:9
// and a 10-point margin from every side of the area.
namespace MiniPlayerLayout {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The window's starting size of the player, before any clamping.
inline constexpr Size initialExpandedSize{430, 242};

// 16:9, 360 to 760 wide, inside the area less its margins; the requested height is ignored.
Size clampedExpandedSize(Size requested, Size available);
// The bottom-leading corner of the area.
Point defaultOrigin(Size size, Size available);
Point clampedOrigin(Point origin, Size size, Size available);

// The rectangle a summon grows from or a return flies to: the page rectangle
// when it is usable, else the resting frame shrunk to 84 % in place (a fade).
struct MorphTarget {
    Rect frame;
    bool isFallback = false;
    friend bool operator==(const MorphTarget&, const MorphTarget&) = default;
};
MorphTarget morphTarget(const std::optional<Rect>& pageFrame, const Rect& restingFrame, Size available);

} // namespace MiniPlayerLayout

} // namespace orvane
