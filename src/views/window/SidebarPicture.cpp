#include "views/window/SidebarPicture.h"

namespace orvane::views {

namespace {

// The same picture: the same nodes, moved the same way. The sidebar's own
// node stays while it is unchanged; what places it is made anew each frame.
bool samePicture(GskRenderNode* a, GskRenderNode* b) {
    if (a == b)
        return true;
    if (!a || !b || gsk_render_node_get_node_type(a) != GSK_TRANSFORM_NODE ||
        gsk_render_node_get_node_type(b) != GSK_TRANSFORM_NODE)
        return false;
    return gsk_transform_equal(gsk_transform_node_get_transform(a), gsk_transform_node_get_transform(b)) &&
           samePicture(gsk_transform_node_get_child(a), gsk_transform_node_get_child(b));
}

} // namespace

void SidebarPicture::append(GtkSnapshot* snapshot, GskRenderNode* sidebar, GskRenderNode* backdrop,
                            const std::optional<graphene_rect_t>& area) {
    drewOnePicture_ = false;
    if (!sidebar)
        return;
    // Whole pixels: the drawing's edge must not blend into what lies beside it.
    std::optional<graphene_rect_t> box;
    if (area)
        graphene_rect_round_extents(&*area, &box.emplace());
    const bool same = box && backdrop && backdrop_.get() == backdrop &&
                      samePicture(sidebar_.get(), sidebar) && graphene_rect_equal(&area_, &*box);
    if (!same) {
        // Changed since the frame before (a hover, a spinner, a new title):
        // drawn as it is until it stays.
        drawing_.reset();
        sidebar_.reset(box && backdrop ? gsk_render_node_ref(sidebar) : nullptr);
        backdrop_.reset(box && backdrop ? gsk_render_node_ref(backdrop) : nullptr);
        if (box)
            area_ = *box;
        gtk_snapshot_append_node(snapshot, sidebar);
        return;
    }
    if (!drawing_) {
        drawing_.reset(gsk_cairo_node_new(&area_));
        cairo_t* cr = gsk_cairo_node_get_draw_context(drawing_.get());
        gsk_render_node_draw(backdrop, cr);
        gsk_render_node_draw(sidebar, cr);
        cairo_destroy(cr);
    }
    gtk_snapshot_append_node(snapshot, drawing_.get());
    drewOnePicture_ = true;
}

} // namespace orvane::views
