/*
 * Draws a widget's content around a page that hides part of it, by running the same draw callback
 * under several clips. Four strips surround the page and up to four squares cover its corners, so
 * the callback may run eight times and must draw the same each time.
 */
#include "views/window/PageCover.h"

#include <algorithm>
#include <cmath>

namespace orvane::views::PageCover {

void snapshotAround(GtkSnapshot* snapshot, const graphene_rect_t& area,
                    const std::optional<graphene_rect_t>& page, double corner,
                    const std::function<void(GtkSnapshot*)>& draw, Corners corners) {
    // A page at a fraction of a pixel covers its edge pixels only in part.
    const double left = page ? std::ceil(page->origin.x) : 0, top = page ? std::ceil(page->origin.y) : 0;
    // Edges round inwards: a page from 10.4 to 110.4 counts as covering 11 to 110.
    const double right = page ? std::floor(page->origin.x + page->size.width) : 0;
    const double bottom = page ? std::floor(page->origin.y + page->size.height) : 0;
    const double reach = corner;
    // The corner squares would meet or overlap on so small a page, so everything is drawn once.
    if (!page || right - left <= 2 * reach || bottom - top <= 2 * reach) {
        draw(snapshot);
        return;
    }
    // Clips over nothing the others draw: around the page's inner part, then
    // its corner squares inside it.
    auto clipped = [&](double x, double y, double w, double h) {
        if (w <= 0 || h <= 0)
            return;
        graphene_rect_t clip;
        graphene_rect_init(&clip, float(x), float(y), float(w), float(h));
        gtk_snapshot_push_clip(snapshot, &clip);
        draw(snapshot);
        gtk_snapshot_pop(snapshot);
    };
    const double x = area.origin.x, y = area.origin.y;
    const double end = x + area.size.width, foot = y + area.size.height;
    // The upper and lower strips take the full width and the side strips only the height between,
    // so no translucent pixel is painted twice.
    clipped(x, y, end - x, top - y);
    clipped(x, bottom, end - x, foot - bottom);
    clipped(x, top, left - x, bottom - top);
    clipped(right, top, end - right, bottom - top);
    if (reach <= 0)
        return;
    if (corners.topLeft)
        clipped(left, top, reach, reach);
    if (corners.topRight)
        clipped(right - reach, top, reach, reach);
    if (corners.bottomLeft)
        clipped(left, bottom - reach, reach, reach);
    if (corners.bottomRight)
        clipped(right - reach, bottom - reach, reach, reach);
}

} // namespace orvane::views::PageCover
