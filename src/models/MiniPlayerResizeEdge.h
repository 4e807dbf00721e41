#pragma once

#include "models/ContentAreaGeometry.h"
#include "models/MiniPlayerLayout.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The eight places the floating mini player is resized from; the last four are corners.
enum class MiniPlayerResizeEdge {
    top,
    bottom,
    leading,
    trailing,
    topLeading,
    topTrailing,
    bottomLeading,
    bottomTrailing
};

namespace MiniPlayerResizeEdges {

inline constexpr std::array<MiniPlayerResizeEdge, 8> allCases{
    MiniPlayerResizeEdge::top,           MiniPlayerResizeEdge::bottom,
    MiniPlayerResizeEdge::leading,       MiniPlayerResizeEdge::trailing,
    MiniPlayerResizeEdge::topLeading,    MiniPlayerResizeEdge::topTrailing,
    MiniPlayerResizeEdge::bottomLeading, MiniPlayerResizeEdge::bottomTrailing};

std::string rawValue(MiniPlayerResizeEdge edge);
// Case-sensitive; any other text gives no edge.
std::optional<MiniPlayerResizeEdge> fromRawValue(std::string_view text);
bool isCorner(MiniPlayerResizeEdge edge);
// The pointer cursor's name (CSS cursor names, as GDK takes them).
const char* cursorName(MiniPlayerResizeEdge edge);

// The width change a drag translation asks for; vertical drags count 16/9 per point.
double widthDelta(MiniPlayerResizeEdge edge, double tx, double ty);
// Resizing from these keeps the opposite side in place.
bool anchorsTrailing(MiniPlayerResizeEdge edge);
bool anchorsBottom(MiniPlayerResizeEdge edge);

// The handle's hit area inside a player of the given size (top-left origin).
Rect handleFrame(MiniPlayerResizeEdge edge, MiniPlayerLayout::Size player);

// One step of a resize: the new size and origin from the start frame and the drag.
struct ResizeResult {
    MiniPlayerLayout::Size size;
    Point origin;
};
ResizeResult resize(MiniPlayerResizeEdge edge, Point startOrigin, MiniPlayerLayout::Size startSize, double tx,
                    double ty, MiniPlayerLayout::Size available);

} // namespace MiniPlayerResizeEdges

} // namespace orvane
