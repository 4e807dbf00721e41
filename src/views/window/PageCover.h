#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace orvane::views::PageCover {

// Snapshots `draw` over `area` of a widget except under a page that has
// drawn itself over `page` (both in the widget's coordinates), whose picture
// hides it there anyway: only pixels the page covers whole count. A square
// `corner` wide at each of the page's corners is still drawn, where rounded
// corners let it through, unless `corners` leaves it out. With no page,
// `draw` goes over the whole of `area` once, unclipped.
struct Corners {
    bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;
};
void snapshotAround(GtkSnapshot* snapshot, const graphene_rect_t& area,
                    const std::optional<graphene_rect_t>& page, double corner,
                    const std::function<void(GtkSnapshot*)>& draw, Corners corners = {});

} // namespace orvane::views::PageCover
