#pragma once

#include "models/Rect.h"
#include "models/VectorPath.h"

#include <string>

namespace orvane {

// A path written in a small subset of SVG path data (M L H V C A Z and their
// relative forms; arcs are drawn as straight lines to their end points) on a
// 24-unit canvas. Reading stops quietly at the first thing it cannot read and
// keeps what it drew up to there.
class SVGPathData {
public:
    explicit SVGPathData(std::string text) : text_(std::move(text)) {}

    // The path in canvas units, parsed afresh.
    VectorPath canvasPath() const;
    // The path fitted into the rectangle: uniform scale min(width, height) / 24, centred.
    VectorPath path(const Rect& rect) const { return canvasPath().fittedFromIconCanvas(rect); }

    static bool isCommand(std::string_view character);

private:
    std::string text_;
};

} // namespace orvane
