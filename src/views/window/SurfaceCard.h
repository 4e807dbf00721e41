#pragma once

#include "platform/GObjectRef.h"
#include "platform/Subscriptions.h"
#include "views/window/overlays/SurfaceShape.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <functional>
#include <optional>

namespace orvane::views {

// A layer of the content area's translucent surface fill under what it
// shows: the surface card itself (rounded) or the page's own fill under its
// web view. The fill is left out under a page that has drawn itself over
// it, which hides it anyway; a playing video's frames then draw only the
// page, as a bare web view's do. The fill's colour is the scheme's surface
// fill at `fillAlpha`, with rounded corners as GTK draws a background of
// that radius; it is drawn only while the layer has `fillClass`.
class SurfaceCard : public Gtk::Box {
public:
    // Where a drawn page covers the layer, in the layer's coordinates.
    using DrawnPage = std::function<std::optional<graphene_rect_t>(const Gtk::Widget&)>;
    // Where a framed card shows in its parent, in the card's coordinates.
    using Frame = SurfaceShape;
    using FrameUnderPage = std::function<std::optional<Frame>(const Gtk::Widget&)>;

    SurfaceCard(const char* fillClass, double fillAlpha, double cornerRadius, double pageEdge,
                DrawnPage drawnPage);
    ~SurfaceCard() override;

    // Makes the layer the card: while it has `fillClass` it draws its own
    // shadow and clips what it shows to its rounded corners, to its bounds
    // without it. Under a drawn page it clips itself to `frame` instead, and
    // rounds only the squares of its corners.
    void setFrame(FrameUnderPage frame);
    // Whether the card's last picture clipped itself to its frame: its
    // parent then draws it as it is.
    bool clipsItselfToFrame() const { return clipsItselfToFrame_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void appendFill(GtkSnapshot* snapshot, const GdkRGBA& fill, const std::optional<graphene_rect_t>& page,
                    const std::optional<Frame>& frame);
    void appendShadow(GtkSnapshot* snapshot, const GskRoundedRect& card,
                      const std::optional<graphene_rect_t>& page, const std::optional<Frame>& frame);

    // What the card draws under its children, kept while what it depends
    // on holds: a playing video's frames then take the same node again.
    struct Under {
        double width = 0, height = 0;
        GdkRGBA fill{};
        std::optional<graphene_rect_t> page;
        std::optional<Frame> frame;
        bool shadowed = false;
        GLibPtr<GskRenderNode, gsk_render_node_unref> node;
    };
    void appendUnder(GtkSnapshot* snapshot, const std::optional<graphene_rect_t>& page,
                     const std::optional<Frame>& frame, bool shadowed);

    const char* fillClass_;
    double fillAlpha_, cornerRadius_, pageEdge_;
    DrawnPage drawnPage_;
    FrameUnderPage frame_;
    bool clipsItselfToFrame_ = false;
    std::optional<Under> under_;
    Subscriptions subscriptions_;
};

} // namespace orvane::views
