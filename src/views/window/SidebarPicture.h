#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace orvane::views {

// The docked sidebar drawn over its strip of the window's backdrop as one
// recorded drawing while neither changes. GTK 4.8's cairo renderer walks
// every node of the window at each frame, drawn there or not: at each frame
// of a playing page it would walk all of the sidebar's. A drawing outside
// what a frame redraws costs nothing, and over the opaque backdrop it lands
// as its nodes would.
class SidebarPicture {
public:
    // Appends `sidebar`, the sidebar's picture. Once it and `backdrop` are
    // the same as at the frame before, as one drawing of the backdrop under
    // it, which must cover `area` opaque; none when `area` is none.
    void append(GtkSnapshot* snapshot, GskRenderNode* sidebar, GskRenderNode* backdrop,
                const std::optional<graphene_rect_t>& area);
    // Whether the last frame drew the sidebar as one drawing.
    bool drawsOnePicture() const { return drewOnePicture_; }

private:
    struct NodeUnref {
        void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
    };
    using Node = std::unique_ptr<GskRenderNode, NodeUnref>;
    Node sidebar_, backdrop_, drawing_;
    graphene_rect_t area_{};
    bool drewOnePicture_ = false;
};

} // namespace orvane::views
