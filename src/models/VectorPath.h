#pragma once

#include "models/Rect.h"

#include <vector>

namespace orvane {

struct PathPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// One drawing step of a vector path; y grows downwards.
struct PathElement {
    enum class Kind { move, line, curve, close };
    Kind kind = Kind::move;
    // The end point (none for close).
    PathPoint point;
    // The two control points of a cubic curve.
    PathPoint control1;
    PathPoint control2;
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

// A toolkit-free outline: moves, straight lines, cubic curves and closes,
// replayed by the views onto their drawing surface.
class VectorPath {
public:
    void moveTo(PathPoint point) { elements_.push_back({PathElement::Kind::move, point, {}, {}}); }
    void lineTo(PathPoint point) { elements_.push_back({PathElement::Kind::line, point, {}, {}}); }
    void curveTo(PathPoint point, PathPoint control1, PathPoint control2) {
        elements_.push_back({PathElement::Kind::curve, point, control1, control2});
    }
    void close() { elements_.push_back({PathElement::Kind::close, {}, {}, {}}); }

    const std::vector<PathElement>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }

    // Every point scaled by `scale`, then moved by (dx, dy).
    VectorPath transformed(double scale, double dx, double dy) const;
    // A path drawn on the 24-unit icon canvas fitted into the rectangle:
    // uniform scale min(width, height) / 24, centred.
    VectorPath fittedFromIconCanvas(const Rect& rect) const;
    // The smallest rectangle holding every end and control point.
    Rect pointBounds() const;

private:
    std::vector<PathElement> elements_;
};

} // namespace orvane
