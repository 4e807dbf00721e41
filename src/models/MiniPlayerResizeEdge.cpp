/*
 * Turns a drag on one of the player's edges or corners into a new frame. resize takes the width
 * change from widthDelta, lets MiniPlayerLayout settle the size, moves the origin so that the side
 * opposite the drag stays put, and clamps it to the area. Every step is worked out from the start
 * frame, so the translation must be the total since the drag began, not the change since the last
 * step.
 */
#include "models/MiniPlayerResizeEdge.h"

#include "models/RawValueTable.h"

#include <cmath>

namespace orvane::MiniPlayerResizeEdges {

namespace {

using E = MiniPlayerResizeEdge;

// Both conversions read this table, so changing a string here changes what is written and what is
// accepted together.
constexpr RawValueTable<E, 8> rawValues{{{
    {E::top, "top"},
    {E::bottom, "bottom"},
    {E::leading, "leading"},
    {E::trailing, "trailing"},
    {E::topLeading, "topLeading"},
    {E::topTrailing, "topTrailing"},
    {E::bottomLeading, "bottomLeading"},
    {E::bottomTrailing, "bottomTrailing"},
}}};

constexpr double edgeThickness = 10;
constexpr double cornerSide = 18;
constexpr double aspect = 16.0 / 9.0;

// The larger suggestion wins; on a tie the horizontal one.
double larger(double horizontal, double vertical) {
    // Magnitudes are compared but the signed value is returned: 10 and -30 give -30, a shrink.
    return std::abs(vertical) > std::abs(horizontal) ? vertical : horizontal;
}

} // namespace

std::string rawValue(MiniPlayerResizeEdge edge) {
    return rawValues.rawValue(edge);
}

std::optional<MiniPlayerResizeEdge> fromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

bool isCorner(MiniPlayerResizeEdge edge) {
    return edge == E::topLeading || edge == E::topTrailing || edge == E::bottomLeading ||
           edge == E::bottomTrailing;
}

const char* cursorName(MiniPlayerResizeEdge edge) {
    switch (edge) {
    case E::top:
    case E::bottom:
        return "ns-resize";
    case E::leading:
    case E::trailing:
        return "ew-resize";
    case E::topLeading:
    case E::bottomTrailing:
        return "nwse-resize";
    case E::topTrailing:
    case E::bottomLeading:
        return "nesw-resize";
    }
    return "default";
}

double widthDelta(MiniPlayerResizeEdge edge, double tx, double ty) {
    switch (edge) {
    case E::top:
        // y grows downwards, so dragging the top edge up by 9 points gives ty = -9 and a width
        // change of 16.
        return -ty * aspect;
    case E::bottom:
        return ty * aspect;
    case E::leading:
        return -tx;
    case E::trailing:
        return tx;
    case E::topLeading:
        // Each axis is signed so that outward is positive. A drag 20 left and 18 up suggests 20
        // and 32, and 32 wins.
        return larger(-tx, -ty * aspect);
    case E::topTrailing:
        return larger(tx, -ty * aspect);
    case E::bottomLeading:
        return larger(-tx, ty * aspect);
    case E::bottomTrailing:
        return larger(tx, ty * aspect);
    }
    return 0;
}

// True for the handles on the leading side, where the trailing side is the one held still.
bool anchorsTrailing(MiniPlayerResizeEdge edge) {
    return edge == E::leading || edge == E::topLeading || edge == E::bottomLeading;
}

bool anchorsBottom(MiniPlayerResizeEdge edge) {
    return edge == E::top || edge == E::topLeading || edge == E::topTrailing;
}

// The corner squares overlap the ends of the edge strips, so corners have to take precedence over
// edges where both are hit.
Rect handleFrame(MiniPlayerResizeEdge edge, MiniPlayerLayout::Size player) {
    const double w = player.width, h = player.height;
    switch (edge) {
    case E::top:
        return {0, 0, w, edgeThickness};
    case E::bottom:
        return {0, h - edgeThickness, w, edgeThickness};
    case E::leading:
        return {0, 0, edgeThickness, h};
    case E::trailing:
        return {w - edgeThickness, 0, edgeThickness, h};
    case E::topLeading:
        return {0, 0, cornerSide, cornerSide};
    case E::topTrailing:
        return {w - cornerSide, 0, cornerSide, cornerSide};
    case E::bottomLeading:
        return {0, h - cornerSide, cornerSide, cornerSide};
    case E::bottomTrailing:
        return {w - cornerSide, h - cornerSide, cornerSide, cornerSide};
    }
    return {};
}

ResizeResult resize(MiniPlayerResizeEdge edge, Point startOrigin, MiniPlayerLayout::Size startSize, double tx,
                    double ty, MiniPlayerLayout::Size available) {
    // The start height only fills the struct; the resulting height follows from the clamped width.
    const auto size = MiniPlayerLayout::clampedExpandedSize(
        {startSize.width + widthDelta(edge, tx, ty), startSize.height}, available);
    Point origin = startOrigin;
    // Uses the clamped size, not the requested one. A start x of 100 and width of 430 put the
    // trailing side at 530, so a final width of 500 gives x = 30.
    if (anchorsTrailing(edge))
        origin.x = startOrigin.x + startSize.width - size.width;
    if (anchorsBottom(edge))
        origin.y = startOrigin.y + startSize.height - size.height;
    // Keeping the margins comes last and wins over the anchoring, so the held side can shift when
    // the player would grow past the area.
    return {size, MiniPlayerLayout::clampedOrigin(origin, size, available)};
}

} // namespace orvane::MiniPlayerResizeEdges
