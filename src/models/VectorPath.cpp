/*
 * Maps vector paths to new places and sizes and measures them. The fitting works out a scale and
 * an offset and leaves the mapping of the points to the general transform.
 */
#include "models/VectorPath.h"

#include <algorithm>
#include <limits>

namespace orvane {

VectorPath VectorPath::transformed(double scale, double dx, double dy) const {
    auto map = [&](PathPoint p) { return PathPoint{p.x * scale + dx, p.y * scale + dy}; };
    VectorPath result;
    result.elements_.reserve(elements_.size());
    for (auto element : elements_) {
        // A close has no point, so its zeros stay untouched and it still equals a close added
        // directly.
        if (element.kind != PathElement::Kind::close) {
            element.point = map(element.point);
            if (element.kind == PathElement::Kind::curve) {
                element.control1 = map(element.control1);
                element.control2 = map(element.control2);
            }
        }
        result.elements_.push_back(element);
    }
    return result;
}

VectorPath VectorPath::fittedFromIconCanvas(const Rect& rect) const {
    const double scale = std::min(rect.width, rect.height) / 24;
    const double midX = rect.x + rect.width / 2;
    const double midY = rect.y + rect.height / 2;
    // The canvas centre (12, 12) lands on the middle of the rectangle. For x 10, y 20, width 48,
    // height 96 the scale is 2 and the offset (34 - 24, 68 - 24) = (10, 44).
    return transformed(scale, midX - 12 * scale, midY - 12 * scale);
}

Rect VectorPath::pointBounds() const {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto include = [&](PathPoint p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    for (const auto& element : elements_) {
        if (element.kind == PathElement::Kind::close)
            continue;
        include(element.point);
        if (element.kind == PathElement::Kind::curve) {
            include(element.control1);
            include(element.control2);
        }
    }
    // The limits are still the infinities when no point was included: an empty path, or closes
    // only, gives a default Rect.
    if (minX > maxX)
        return {};
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace orvane
