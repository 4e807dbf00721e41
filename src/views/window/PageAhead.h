#pragma once

#include "platform/GObjectRef.h"

#include <gtk/gtk.h>

#include <optional>

namespace orvane::views::PageAhead {

using Node = GLibPtr<GskRenderNode, gsk_render_node_unref>;

// A drawn page's inner part taken out of a widget's picture, to be drawn
// before anything else of the window. cairo draws a page's drawing onto a
// frame's still empty image as a plain copy of its pixels, and onto one
// that has anything on it as a copy of the drawing composited over it,
// twice or three times the work for the same pixels. Nothing else may draw
// under the page in `inner`, where the page is opaque.
struct Split {
    // The page in `inner` only, in the picture's coordinates.
    Node ahead;
    // The picture without the page in `inner`.
    Node rest;
};

// Splits `picture` where its one drawing of `page` (a node inside it,
// moved only by translations) covers the whole of `inner` (in the
// picture's coordinates). None when the page is drawn there otherwise:
// clipped into `inner`, rounded over it, more than once, or not at all.
std::optional<Split> split(GskRenderNode* picture, GskRenderNode* page, const graphene_rect_t& inner);

} // namespace orvane::views::PageAhead
