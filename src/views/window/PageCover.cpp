#include "views/window/PageCover.h"

namespace orvane::views::PageCover {

void snapshotAround(GtkSnapshot* snapshot, double width, double height,
                    const std::optional<graphene_rect_t>& page, double edge,
                    const std::function<void(GtkSnapshot*)>& draw) {
    const double left = page ? page->origin.x + edge : 0, top = page ? page->origin.y + edge : 0;
    const double right = page ? page->origin.x + page->size.width - edge : 0;
    const double bottom = page ? page->origin.y + page->size.height - edge : 0;
    if (!page || right <= left || bottom <= top) {
        draw(snapshot);
        return;
    }
    // Four clips around the hidden part, each laid over nothing the others draw.
    auto clipped = [&](double x, double y, double w, double h) {
        if (w <= 0 || h <= 0)
            return;
        graphene_rect_t clip;
        graphene_rect_init(&clip, float(x), float(y), float(w), float(h));
        gtk_snapshot_push_clip(snapshot, &clip);
        draw(snapshot);
        gtk_snapshot_pop(snapshot);
    };
    clipped(0, 0, width, top);
    clipped(0, bottom, width, height - bottom);
    clipped(0, top, left, bottom - top);
    clipped(right, top, width - right, bottom - top);
}

} // namespace orvane::views::PageCover
