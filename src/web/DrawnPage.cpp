/*
 * Decides whether a web view hides everything beneath an area by reading the render nodes GTK
 * draws for it. The covers function first rules out views by cheap checks, then takes the view's
 * picture and lets nodeCovers walk down its tree. Doubt is answered with false, which costs some
 * needless drawing, where a wrong true would leave out content that shows.
 */
#include "web/DrawnPage.h"

#include <webkit/webkit.h>

namespace orvane::DrawnPage {

// The area is in the node's own coordinates, and bounds that fall short of it end the search
// before the node's kind matters.
bool nodeCovers(GskRenderNode* node, const graphene_rect_t& area) {
    if (!node)
        return false;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    if (!graphene_rect_contains_rect(&bounds, &area))
        return false;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_TEXTURE_NODE:
        return true;
    case GSK_CAIRO_NODE: {
        // Without GL the engine paints its buffer with cairo, once it has
        // one: a view that has not drawn yet records nothing.
        cairo_surface_t* drawing = gsk_cairo_node_get_surface(node);
        if (!drawing || cairo_surface_get_type(drawing) != CAIRO_SURFACE_TYPE_RECORDING)
            return false;
        // A frame asks of the same drawing more than once, and measuring it
        // replays it: the last one's extents are kept.
        static cairo_surface_t* measured = nullptr;
        static graphene_rect_t inked;
        if (drawing != measured) {
            double x = 0, y = 0, width = 0, height = 0;
            cairo_recording_surface_ink_extents(drawing, &x, &y, &width, &height);
            graphene_rect_init(&inked, float(x), float(y), float(width), float(height));
            // The reference held on the measured surface keeps its address from being reused, so
            // comparing pointers is enough to know it again. On the first pass the old pointer is
            // null, which cairo accepts.
            cairo_surface_destroy(measured);
            measured = cairo_surface_reference(drawing);
        }
        return graphene_rect_contains_rect(&inked, &area);
    }
    case GSK_COLOR_NODE:
        return gsk_color_node_get_color(node)->alpha >= 1;
    case GSK_CONTAINER_NODE:
        // Later children are drawn on top, so the search starts at the last. One child must cover
        // the area alone: two halves side by side give false.
        for (guint i = gsk_container_node_get_n_children(node); i > 0; --i)
            if (nodeCovers(gsk_container_node_get_child(node, i - 1), area))
                return true;
        return false;
    case GSK_TRANSFORM_NODE: {
        GskTransform* transform = gsk_transform_node_get_transform(node);
        // GSK orders these categories from general to simple, so anything beyond a plain move,
        // such as a scale or rotation, is refused.
        if (gsk_transform_get_category(transform) < GSK_TRANSFORM_CATEGORY_2D_TRANSLATE)
            return false;
        float dx = 0, dy = 0;
        gsk_transform_to_translate(transform, &dx, &dy);
        graphene_rect_t moved = area;
        // The area is taken into the child's coordinates: with dx 10, an area starting at x 30 is
        // looked for at x 20.
        graphene_rect_offset(&moved, -dx, -dy);
        return nodeCovers(gsk_transform_node_get_child(node), moved);
    }
    case GSK_CLIP_NODE:
        return graphene_rect_contains_rect(gsk_clip_node_get_clip(node), &area) &&
               nodeCovers(gsk_clip_node_get_child(node), area);
    default:
        return false;
    }
}

GskRenderNode* pictureOf(GtkWidget* parent, GtkWidget* child) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(parent, child, snapshot);
    return gtk_snapshot_free_to_node(snapshot);
}

bool covers(GtkWidget* parent, GtkWidget* view, const graphene_rect_t& area) {
    // The view must be a direct child, since its picture is taken through this parent. An empty
    // area counts as not covered.
    if (!WEBKIT_IS_WEB_VIEW(view) || gtk_widget_get_parent(view) != parent || !gtk_widget_get_mapped(view) ||
        gtk_widget_get_opacity(view) < 1 || area.size.width <= 0 || area.size.height <= 0)
        return false;
    GdkRGBA background;
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(view), &background);
    if (background.alpha < 1)
        return false;
    GskRenderNode* node = pictureOf(parent, view);
    const bool covered = nodeCovers(node, area);
    if (node)
        gsk_render_node_unref(node);
    return covered;
}

} // namespace orvane::DrawnPage
