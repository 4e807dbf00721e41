/*
 * Draws a layer's translucent fill, and a framed card's shadow, beneath its children, and cuts the
 * children to the card's shape. snapshot_vfunc takes one of three paths: a plain layer, a card
 * clipped whole by one rounded rectangle, or a card under a drawn page, whose children are
 * replayed part by part. The fill goes through appendUnder, which keeps its render node and
 * rebuilds it only when an input differs. A frame is asked for only once a page is known, and the
 * drawing helpers rely on that order.
 */
#include "views/window/SurfaceCard.h"

#include "views/InterfaceStyle.h"
#include "views/window/PageCover.h"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::views {

namespace {

const auto rect = surfaceRect;

// The page's corners that are rounded corners of the frame's visible part,
// where what lies under the page shows outside the arc; within `area` only.
PageCover::Corners roundedCorners(const graphene_rect_t& page, const SurfaceCard::Frame& frame,
                                  const graphene_rect_t& area) {
    const graphene_rect_t& v = frame.visible.bounds;
    // A corner counts when it has a radius and the page's corner lies less than half a pixel from
    // the visible part's on both axes: 8.3 against 8 meets, 8.5 against 8 does not.
    auto meets = [&](GskCorner corner, bool right, bool bottom) {
        const graphene_size_t& radius = frame.visible.corner[corner];
        const double x = right ? page.origin.x + page.size.width : page.origin.x;
        const double y = bottom ? page.origin.y + page.size.height : page.origin.y;
        const double vx = right ? v.origin.x + v.size.width : v.origin.x;
        const double vy = bottom ? v.origin.y + v.size.height : v.origin.y;
        if (radius.width <= 0 || radius.height <= 0 || std::abs(x - vx) >= 0.5 || std::abs(y - vy) >= 0.5)
            return false;
        // The square spans one radius inwards from the corner: a right edge at 800 with radius 12
        // gives x from 788 to 800. A square wholly outside the area needs no drawing, so the
        // corner is then reported as not met.
        graphene_rect_t square =
            rect(right ? x - radius.width : x, bottom ? y - radius.height : y, radius.width, radius.height);
        return graphene_rect_intersection(&square, &area, &square);
    };
    return {meets(GSK_CORNER_TOP_LEFT, false, false), meets(GSK_CORNER_TOP_RIGHT, true, false),
            meets(GSK_CORNER_BOTTOM_LEFT, false, true), meets(GSK_CORNER_BOTTOM_RIGHT, true, true)};
}

// What of `node` reaches into `area`, in the node's coordinates: a new node
// without the groups' members that lie wholly outside it, or none.
GskRenderNode* reaching(GskRenderNode* node, const graphene_rect_t& area) {
    // A result that is not null carries a reference of its own, even when it is the node passed
    // in, so the caller must unref it.
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    if (!graphene_rect_intersection(&bounds, &area, nullptr))
        return nullptr;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE: {
        std::vector<GskRenderNode*> kept;
        const guint count = gsk_container_node_get_n_children(node);
        for (guint i = 0; i < count; ++i)
            if (GskRenderNode* child = reaching(gsk_container_node_get_child(node, i), area))
                kept.push_back(child);
        // With no member dropped at this level the group itself serves, under a new reference, and
        // the ones taken on its members are given back.
        if (kept.size() == count) {
            for (GskRenderNode* child : kept)
                gsk_render_node_unref(child);
            return gsk_render_node_ref(node);
        }
        // The new container takes its own references to the members, so those gathered here are
        // released after it is made.
        GskRenderNode* group =
            kept.empty() ? nullptr : gsk_container_node_new(kept.data(), guint(kept.size()));
        for (GskRenderNode* child : kept)
            gsk_render_node_unref(child);
        return group;
    }
    case GSK_TRANSFORM_NODE: {
        GskTransform* transform = gsk_transform_node_get_transform(node);
        // GSK orders the categories from general to simple. Anything below a plain 2D translation
        // may scale, rotate or project, where shifting the area would not give the child's
        // coordinates, so the node is kept whole.
        if (gsk_transform_get_category(transform) < GSK_TRANSFORM_CATEGORY_2D_TRANSLATE)
            return gsk_render_node_ref(node);
        float dx = 0, dy = 0;
        gsk_transform_to_translate(transform, &dx, &dy);
        // The area moves the opposite way to the child: with a translation of 40 down, an area
        // starting at y 100 starts at 60 for the child.
        graphene_rect_t inner = area;
        graphene_rect_offset(&inner, -dx, -dy);
        GskRenderNode* child = gsk_transform_node_get_child(node);
        GskRenderNode* kept = reaching(child, inner);
        // An untouched child lets the existing transform node be used again. After the unref the
        // pointer is only tested for null, and the node still holds the child.
        if (!kept || kept == child) {
            if (kept)
                gsk_render_node_unref(kept);
            return kept ? gsk_render_node_ref(node) : nullptr;
        }
        GskRenderNode* moved = gsk_transform_node_new(kept, transform);
        gsk_render_node_unref(kept);
        return moved;
    }
    // Leaves, and wrappers such as clips, are not looked into: once their bounds meet the area
    // they are kept whole, and the caller's clip cuts off the rest.
    default:
        return gsk_render_node_ref(node);
    }
}

} // namespace

SurfaceCard::SurfaceCard(const char* fillClass, double fillAlpha, double cornerRadius, double pageEdge,
                         DrawnPage drawnPage)
    : Glib::ObjectBase("OrvaneSurfaceCard"), fillClass_(fillClass), fillAlpha_(fillAlpha),
      cornerRadius_(cornerRadius), pageEdge_(pageEdge), drawnPage_(std::move(drawnPage)) {
    subscriptions_.releaseWhenDisposed(*this);
    // The fill takes the colour of the window's scheme.
    subscriptions_ += InterfaceStyle::signalSchemeApplied().connect([this] { queue_draw(); });
}

SurfaceCard::~SurfaceCard() = default;

// Setting a function here is what moves snapshot_vfunc from the plain layer's path to the card's.
void SurfaceCard::setFrame(FrameUnderPage frame) {
    frame_ = std::move(frame);
    queue_draw();
}

void SurfaceCard::appendFill(GtkSnapshot* snapshot, const GdkRGBA& fill,
                             const std::optional<graphene_rect_t>& page, const std::optional<Frame>& frame) {
    const double width = get_width(), height = get_height();
    const graphene_rect_t bounds = rect(0, 0, width, height);
    GskRoundedRect card;
    gsk_rounded_rect_init_from_rect(&card, &bounds, float(cornerRadius_));
    // Corners matter only where a page and a frame meet; otherwise none is asked for.
    const auto corners = page && frame ? roundedCorners(*page, *frame, bounds) : PageCover::Corners{};
    PageCover::snapshotAround(
        snapshot, bounds, page, pageEdge_,
        [&](GtkSnapshot* s) {
            if (cornerRadius_ > 0)
                gtk_snapshot_push_rounded_clip(s, &card);
            gtk_snapshot_append_color(s, &fill, &bounds);
            if (cornerRadius_ > 0)
                gtk_snapshot_pop(s);
        },
        corners);
}

void SurfaceCard::appendShadow(GtkSnapshot* snapshot, const GskRoundedRect& card,
                               const std::optional<graphene_rect_t>& page,
                               const std::optional<Frame>& frame) {
    // The card's shadow as a style's "0 1px 5px rgba(0, 0, 0, 0.08)" draws it.
    const GdkRGBA shade{0, 0, 0, 0.08f};
    auto shadow = [&](GtkSnapshot* s) { gtk_snapshot_append_outset_shadow(s, &card, &shade, 0, 1, 0, 5); };
    // Without a frame the whole shadow is drawn, and the page is not looked at. With one, the page
    // must be set too, since it is dereferenced below.
    if (!frame) {
        shadow(snapshot);
        return;
    }
    // Under the page it cannot show; beside it, only where the frame shows it.
    gtk_snapshot_push_clip(snapshot, &frame->shadowArea);
    PageCover::snapshotAround(snapshot, frame->shadowArea, page, pageEdge_, shadow,
                              roundedCorners(*page, *frame, frame->shadowArea));
    gtk_snapshot_pop(snapshot);
}

namespace {

// Two missing values are the same and one missing value is a difference, so a page appearing or
// leaving counts as a change.
bool sameRect(const std::optional<graphene_rect_t>& a, const std::optional<graphene_rect_t>& b) {
    return a.has_value() == b.has_value() && (!a || graphene_rect_equal(&*a, &*b));
}

bool sameRounded(const GskRoundedRect& a, const GskRoundedRect& b) {
    if (!graphene_rect_equal(&a.bounds, &b.bounds))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!graphene_size_equal(&a.corner[i], &b.corner[i]))
            return false;
    return true;
}

bool sameFrame(const std::optional<SurfaceCard::Frame>& a, const std::optional<SurfaceCard::Frame>& b) {
    return a.has_value() == b.has_value() && (!a || (sameRounded(a->visible, b->visible) &&
                                                     graphene_rect_equal(&a->shadowArea, &b->shadowArea)));
}

} // namespace

void SurfaceCard::appendUnder(GtkSnapshot* snapshot, const std::optional<graphene_rect_t>& page,
                              const std::optional<Frame>& frame, bool shadowed) {
    const double width = get_width(), height = get_height();
    Gdk::RGBA color = InterfaceStyle::color(InterfaceStyle::schemeOf(*this), "surfaceFill");
    // The two alphas multiply: a scheme alpha of 0.5 with a fillAlpha_ of 0.74 draws at 0.37.
    color.set_alpha(color.get_alpha() * fillAlpha_);
    const GdkRGBA fill = *color.gobj();
    // Whatever the kept drawing depends on must be compared here, or a stale picture would stay on
    // screen. The corner radius and page edge are left out because they are set only in the
    // constructor.
    if (!under_ || under_->width != width || under_->height != height ||
        !gdk_rgba_equal(&under_->fill, &fill) || !sameRect(under_->page, page) ||
        !sameFrame(under_->frame, frame) || under_->shadowed != shadowed) {
        GtkSnapshot* drawing = gtk_snapshot_new();
        const graphene_rect_t bounds = rect(0, 0, width, height);
        GskRoundedRect card;
        gsk_rounded_rect_init_from_rect(&card, &bounds, float(cornerRadius_));
        // The shadow comes before the frame's clip is pushed, as that clip would cut away what
        // falls outside the visible shape.
        if (shadowed)
            appendShadow(drawing, card, page, frame);
        if (frame)
            gtk_snapshot_push_rounded_clip(drawing, &frame->visible);
        appendFill(drawing, fill, page, frame);
        if (frame)
            gtk_snapshot_pop(drawing);
        // Freeing the snapshot hands over its node, which is null when nothing was drawn. That is
        // kept as well, so an empty result is not worked out again.
        under_ = Under{width,
                       height,
                       fill,
                       page,
                       frame,
                       shadowed,
                       GLibPtr<GskRenderNode, gsk_render_node_unref>(gtk_snapshot_free_to_node(drawing))};
    }
    if (under_->node)
        gtk_snapshot_append_node(snapshot, under_->node.get());
}

void SurfaceCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const double width = get_width(), height = get_height();
    const bool filled = has_css_class(fillClass_) && width > 0 && height > 0;
    // The page is looked up only for a filled layer, so a card without its fill class never
    // reaches the framed path below.
    const auto page = drawnPage_ && filled ? drawnPage_(*this) : std::nullopt;
    // Cleared first, so that the early returns below leave it false.
    clipsItselfToFrame_ = false;
    if (!frame_) {
        if (filled)
            appendUnder(s, page, std::nullopt, false);
        Gtk::Box::snapshot_vfunc(snapshot);
        return;
    }
    const graphene_rect_t bounds = rect(0, 0, width, height);
    GskRoundedRect card;
    // Without the fill the radius is 0, and the clip becomes the card's plain bounds.
    gsk_rounded_rect_init_from_rect(&card, &bounds, filled ? float(cornerRadius_) : 0);
    const auto frame = page ? frame_(*this) : std::nullopt;
    if (!frame) {
        // Drawn ahead of the clip, which would otherwise remove the shadow outside the card.
        if (filled)
            appendShadow(s, card, page, std::nullopt);
        gtk_snapshot_push_rounded_clip(s, &card);
        if (filled)
            appendUnder(s, page, std::nullopt, false);
        Gtk::Box::snapshot_vfunc(snapshot);
        gtk_snapshot_pop(s);
        return;
    }
    // Under a drawn page the card's visible part is rounded only in the
    // squares of its corners. Elsewhere it is a plain rectangle, through which
    // cairo draws the page straight, as a bare view's, instead of
    // compositing the whole page through a rounded mask at each frame.
    clipsItselfToFrame_ = true;
    const GskRoundedRect& visible = frame->visible;
    // The shadow, then the fill once under all the rows: only its corners'
    // squares lie under the page.
    if (filled)
        appendUnder(s, page, frame, true);
    const graphene_rect_t& v = visible.bounds;
    // Each end is as tall as the larger of its two corners. A visible part 600 high from y 0 with
    // radii of 12 has ends at 0 to 12 and 588 to 600, and a middle from 12 to 588.
    const double topRadius =
        std::max(visible.corner[GSK_CORNER_TOP_LEFT].height, visible.corner[GSK_CORNER_TOP_RIGHT].height);
    const double bottomRadius = std::max(visible.corner[GSK_CORNER_BOTTOM_LEFT].height,
                                         visible.corner[GSK_CORNER_BOTTOM_RIGHT].height);
    const double middleTop = v.origin.y + topRadius, middleBottom = v.origin.y + v.size.height - bottomRadius;
    // Each child's picture once, and in each part only what reaches into it:
    // GTK's cairo renderer walks every node it is given, drawn there or not.
    std::vector<GskRenderNode*> pictures;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        GtkSnapshot* taken = gtk_snapshot_new();
        // The child's own offset is applied here, so the pictures are in the card's coordinates,
        // like the parts that cut them. A child that draws nothing gives no node.
        gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child->gobj(), taken);
        if (GskRenderNode* picture = gtk_snapshot_free_to_node(taken))
            pictures.push_back(picture);
    }
    auto part = [&](double x, double y, double w, double h, bool rounded) {
        // A radius of 0 makes the corner squares and the end rows empty, and they are skipped
        // here.
        if (w <= 0 || h <= 0)
            return;
        const graphene_rect_t clip = rect(x, y, w, h);
        gtk_snapshot_push_clip(s, &clip);
        if (rounded)
            gtk_snapshot_push_rounded_clip(s, &visible);
        for (GskRenderNode* picture : pictures)
            if (GskRenderNode* reached = reaching(picture, clip)) {
                // The snapshot keeps its own reference, so the one from reaching is released at
                // once.
                gtk_snapshot_append_node(s, reached);
                gsk_render_node_unref(reached);
            }
        if (rounded)
            gtk_snapshot_pop(s);
        gtk_snapshot_pop(s);
    };
    // The rows of the rounded ends go through the rounded clip only in the
    // squares of their corners; the page between them is drawn straight.
    auto end = [&](double top, double bottom, GskCorner leftCorner, GskCorner rightCorner) {
        // The two corners may differ in width, and the straight part takes what they leave: 800
        // wide with 12 and 12 gives 776.
        const double left = visible.corner[leftCorner].width, right = visible.corner[rightCorner].width;
        part(v.origin.x, top, left, bottom - top, true);
        part(v.origin.x + left, top, v.size.width - left - right, bottom - top, false);
        part(v.origin.x + v.size.width - right, top, right, bottom - top, true);
    };
    // Neighbouring parts share their edge coordinates, so that translucent content is not drawn
    // twice where they meet.
    end(v.origin.y, middleTop, GSK_CORNER_TOP_LEFT, GSK_CORNER_TOP_RIGHT);
    part(v.origin.x, middleTop, v.size.width, middleBottom - middleTop, false);
    end(middleBottom, v.origin.y + v.size.height, GSK_CORNER_BOTTOM_LEFT, GSK_CORNER_BOTTOM_RIGHT);
    // The pictures are needed until the last part is drawn; the references taken from their
    // snapshots end here.
    for (GskRenderNode* picture : pictures)
        gsk_render_node_unref(picture);
}

} // namespace orvane::views
