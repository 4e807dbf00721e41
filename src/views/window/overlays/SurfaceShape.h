#pragma once

#include <gtk/gtk.h>

#include <algorithm>

namespace orvane::views {

// Where the content surface shows: its visible part, with the rounded
// corners it shows, and where its shadow shows.
struct SurfaceShape {
    GskRoundedRect visible;
    graphene_rect_t shadowArea;
};

// A rectangle whose negative sides count as empty.
inline graphene_rect_t surfaceRect(double x, double y, double width, double height) {
    graphene_rect_t r;
    graphene_rect_init(&r, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(std::max(width, 0.0)), static_cast<float>(std::max(height, 0.0)));
    return r;
}

} // namespace orvane::views
