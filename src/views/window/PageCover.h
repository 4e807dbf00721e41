#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace orvane::views::PageCover {

// Snapshots `draw` over a width by height widget except under a page that
// has drawn itself over `page` (in the widget's coordinates), whose picture
// hides it there anyway. A band `edge` wide along the page's edges is still
// drawn: the surface's rounded corners and clips let it through there. With
// no page, `draw` goes over the whole widget once.
void snapshotAround(GtkSnapshot* snapshot, double width, double height,
                    const std::optional<graphene_rect_t>& page, double edge,
                    const std::function<void(GtkSnapshot*)>& draw);

} // namespace orvane::views::PageCover
