/*
 * Turns path data into cairo path segments without stroking or filling: both functions add to
 * whatever path the context already holds, so painting is left to the caller.
 */
#include "views/ui/VectorPathDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::views {

void appendPath(const Cairo::RefPtr<Cairo::Context>& cr, const VectorPath& path) {
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::move:
            cr->move_to(e.point.x, e.point.y);
            break;
        case PathElement::Kind::line:
            cr->line_to(e.point.x, e.point.y);
            break;
        case PathElement::Kind::curve:
            cr->curve_to(e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
            break;
        case PathElement::Kind::close:
            cr->close_path();
            break;
        }
    }
}

void appendRoundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                       double height, double radius) {
    // The radius is held between zero and half the shorter side: a 40 by 10 box asked for 8 gets
    // 5, and its ends become half circles.
    const double r = std::max(0.0, std::min({radius, width / 2, height / 2}));
    // Without a new sub-path, cairo would draw a line from an existing current point to the first
    // arc. It also joins each arc to the next, which gives the straight sides.
    cr->begin_new_sub_path();
    cr->arc(x + width - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + width - r, y + height - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + height - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

} // namespace orvane::views
