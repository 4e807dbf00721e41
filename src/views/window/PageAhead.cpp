#include "views/window/PageAhead.h"

#include <vector>

namespace orvane::views::PageAhead {

namespace {

struct Search {
    GskRenderNode* page;
    graphene_rect_t inner;
    int found = 0;
    bool failed = false;
    graphene_point_t offset{};
};

bool meets(const graphene_rect_t& a, const graphene_rect_t& b) {
    graphene_rect_t both;
    return graphene_rect_intersection(&a, &b, &both) && both.size.width > 0 && both.size.height > 0;
}

// The page drawn only outside `inner` (in the page's coordinates): the rows
// above and below it, and the columns beside it.
GskRenderNode* outside(GskRenderNode* page, const graphene_rect_t& inner) {
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(page, &bounds);
    const float left = bounds.origin.x, top = bounds.origin.y;
    const float right = left + bounds.size.width, bottom = top + bounds.size.height;
    const float innerLeft = inner.origin.x, innerTop = inner.origin.y;
    const float innerRight = innerLeft + inner.size.width, innerBottom = innerTop + inner.size.height;
    const graphene_rect_t pieces[] = {
        GRAPHENE_RECT_INIT(left, top, right - left, innerTop - top),
        GRAPHENE_RECT_INIT(left, innerBottom, right - left, bottom - innerBottom),
        GRAPHENE_RECT_INIT(left, innerTop, innerLeft - left, innerBottom - innerTop),
        GRAPHENE_RECT_INIT(innerRight, innerTop, right - innerRight, innerBottom - innerTop),
    };
    std::vector<GskRenderNode*> clipped;
    for (const auto& piece : pieces)
        if (piece.size.width > 0 && piece.size.height > 0)
            clipped.push_back(gsk_clip_node_new(page, &piece));
    GskRenderNode* group =
        clipped.empty() ? nullptr : gsk_container_node_new(clipped.data(), guint(clipped.size()));
    for (GskRenderNode* node : clipped)
        gsk_render_node_unref(node);
    return group;
}

// `node` as it was when its one child is, else a new one over what is kept
// of the child (`kept`, a reference taken over), or none for nothing.
template <class Make>
GskRenderNode* rewrapped(GskRenderNode* node, GskRenderNode* child, GskRenderNode* kept, Make make) {
    if (kept == child) {
        gsk_render_node_unref(kept);
        return gsk_render_node_ref(node);
    }
    GskRenderNode* result = kept ? make(kept) : nullptr;
    if (kept)
        gsk_render_node_unref(kept);
    return result;
}

// `node` rebuilt with the page left out of the search's inner part; `clip`
// is what the ancestors clip it to, `rounded` whether a rounded clip of
// theirs cuts into that part. A new reference, or none for nothing.
GskRenderNode* without(GskRenderNode* node, float dx, float dy, const std::optional<graphene_rect_t>& clip,
                       bool rounded, Search& search) {
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    graphene_rect_offset(&bounds, dx, dy);
    if (!meets(bounds, search.inner) || (clip && !meets(*clip, search.inner)))
        return gsk_render_node_ref(node);
    if (node == search.page) {
        if (rounded || (clip && !graphene_rect_contains_rect(&*clip, &search.inner))) {
            search.failed = true;
            return gsk_render_node_ref(node);
        }
        ++search.found;
        search.offset = GRAPHENE_POINT_INIT(dx, dy);
        graphene_rect_t inner = search.inner;
        graphene_rect_offset(&inner, -dx, -dy);
        return outside(node, inner);
    }
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE: {
        const guint count = gsk_container_node_get_n_children(node);
        std::vector<GskRenderNode*> children;
        bool changed = false;
        for (guint i = 0; i < count; ++i) {
            GskRenderNode* child = gsk_container_node_get_child(node, i);
            GskRenderNode* kept = without(child, dx, dy, clip, rounded, search);
            changed |= kept != child;
            if (kept)
                children.push_back(kept);
        }
        GskRenderNode* result = !changed ? gsk_render_node_ref(node)
                                : children.empty()
                                    ? nullptr
                                    : gsk_container_node_new(children.data(), guint(children.size()));
        for (GskRenderNode* child : children)
            gsk_render_node_unref(child);
        return result;
    }
    case GSK_TRANSFORM_NODE: {
        GskTransform* transform = gsk_transform_node_get_transform(node);
        if (gsk_transform_get_category(transform) < GSK_TRANSFORM_CATEGORY_2D_TRANSLATE) {
            if (search.found == 0)
                search.failed = true;
            return gsk_render_node_ref(node);
        }
        float tx = 0, ty = 0;
        gsk_transform_to_translate(transform, &tx, &ty);
        GskRenderNode* child = gsk_transform_node_get_child(node);
        return rewrapped(node, child, without(child, dx + tx, dy + ty, clip, rounded, search),
                         [&](GskRenderNode* kept) { return gsk_transform_node_new(kept, transform); });
    }
    case GSK_CLIP_NODE: {
        graphene_rect_t own = *gsk_clip_node_get_clip(node);
        graphene_rect_offset(&own, dx, dy);
        graphene_rect_t both = own;
        if (clip && !graphene_rect_intersection(&*clip, &own, &both))
            return gsk_render_node_ref(node);
        GskRenderNode* child = gsk_clip_node_get_child(node);
        return rewrapped(
            node, child, without(child, dx, dy, both, rounded, search),
            [&](GskRenderNode* kept) { return gsk_clip_node_new(kept, gsk_clip_node_get_clip(node)); });
    }
    case GSK_ROUNDED_CLIP_NODE: {
        GskRoundedRect own = *gsk_rounded_clip_node_get_clip(node);
        gsk_rounded_rect_offset(&own, dx, dy);
        // Over the inner part as a whole it clips nothing there.
        const bool cuts = rounded || !gsk_rounded_rect_contains_rect(&own, &search.inner);
        GskRenderNode* child = gsk_rounded_clip_node_get_child(node);
        return rewrapped(node, child, without(child, dx, dy, clip, cuts, search), [&](GskRenderNode* kept) {
            return gsk_rounded_clip_node_new(kept, gsk_rounded_clip_node_get_clip(node));
        });
    }
    case GSK_OUTSET_SHADOW_NODE: {
        // It paints only outside its outline.
        GskRoundedRect outline = *gsk_outset_shadow_node_get_outline(node);
        gsk_rounded_rect_offset(&outline, dx, dy);
        if (search.found == 0 && !gsk_rounded_rect_contains_rect(&outline, &search.inner))
            search.failed = true;
        return gsk_render_node_ref(node);
    }
    default:
        // Drawn otherwise (faded, shadowed, blended): the page is not taken
        // out of it, and is not found there. Drawn under the page in the
        // inner part, it would come out over it once the page goes first.
        if (search.found == 0)
            search.failed = true;
        return gsk_render_node_ref(node);
    }
}

} // namespace

std::optional<Split> split(GskRenderNode* picture, GskRenderNode* page, const graphene_rect_t& inner) {
    if (!picture || !page || inner.size.width <= 0 || inner.size.height <= 0)
        return std::nullopt;
    Search search{page, inner};
    Node rest(without(picture, 0, 0, std::nullopt, false, search));
    if (search.failed || search.found != 1)
        return std::nullopt;
    GskRenderNode* moved = page;
    GskTransform* offset = nullptr;
    if (search.offset.x != 0 || search.offset.y != 0) {
        offset = gsk_transform_translate(nullptr, &search.offset);
        moved = gsk_transform_node_new(page, offset);
        gsk_transform_unref(offset);
    } else {
        gsk_render_node_ref(page);
    }
    Node ahead(gsk_clip_node_new(moved, &inner));
    gsk_render_node_unref(moved);
    return Split{std::move(ahead), std::move(rest)};
}

} // namespace orvane::views::PageAhead
