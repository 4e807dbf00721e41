#include "views/window/overlays/BrowserInterfaceMask.h"

#include "views/InterfaceStyle.h"

#include <gtkmm/snapshot.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace orvane::views {

namespace {

const auto rect = surfaceRect;

} // namespace

BrowserInterfaceMask::BrowserInterfaceMask() : Glib::ObjectBase("OrvaneBrowserInterfaceMask") {
    set_hexpand(true);
    set_vexpand(true);
    // A managed mask's destructor runs after its widget is finalized: the
    // child leaves while the mask is disposed.
    signal_destroy().connect([this] { releaseChild(); });
    subscriptions_.releaseWhenDisposed(*this);
    // The border takes the colour of the window's scheme.
    subscriptions_ += InterfaceStyle::signalSchemeApplied().connect([this] { queue_draw(); });
}

BrowserInterfaceMask::~BrowserInterfaceMask() {
    releaseChild();
}

void BrowserInterfaceMask::releaseChild() {
    if (child_)
        child_->unparent();
    child_ = nullptr;
}

void BrowserInterfaceMask::setChild(Gtk::Widget& child) {
    releaseChild();
    child_ = &child;
    child_->set_parent(*this);
}

void BrowserInterfaceMask::setValues(const Values& values) {
    if (values == values_)
        return;
    values_ = values;
    queue_draw();
    // A child that clips itself to the shape draws it anew.
    if (child_)
        child_->queue_draw();
}

void BrowserInterfaceMask::setChildClipsItself(std::function<bool()> clipsItself) {
    childClipsItself_ = std::move(clipsItself);
    queue_draw();
}

BrowserInterfaceMask::Shape BrowserInterfaceMask::shape() const {
    const double w = get_width(), h = get_height();
    const double L = values_.leadingInset;
    const double T = values_.trailingInset + values_.slideOverTrailingInset;
    const double p = values_.surfacePadding, q = values_.trailingSurfacePadding,
                 r = values_.surfaceCornerRadius;
    Shape shape;
    graphene_rect_t bounds = rect(L + p, p, w - L - p - T - q, h - 2 * p);
    gsk_rounded_rect_init_from_rect(&shape.visible, &bounds, static_cast<float>(r));
    // Beside a strip the surface ends in rounded corners without a shadow;
    // elsewhere its shadow shows, above and below it too.
    const double from = L > 0 ? L + p + r : 0;
    const double to = T > 0 ? w - (T + p + r) : w;
    shape.shadowArea = rect(from, 0, to - from, h);
    return shape;
}

Gtk::SizeRequestMode BrowserInterfaceMask::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BrowserInterfaceMask::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                         int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (child_)
        child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void BrowserInterfaceMask::size_allocate_vfunc(int width, int height, int baseline) {
    if (child_)
        child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void BrowserInterfaceMask::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_)
        return;
    auto* s = snapshot->gobj();
    const double w = get_width(), h = get_height();
    const double L = values_.leadingInset;
    const double T = values_.trailingInset + values_.slideOverTrailingInset;
    const double p = values_.surfacePadding, q = values_.trailingSurfacePadding,
                 r = values_.surfaceCornerRadius;
    const double sx = L + p, sw = w - L - p - T - q, sy = p, sh = h - 2 * p;
    const bool clipped = L > 0 || T > 0;

    GtkSnapshot* taken = gtk_snapshot_new();
    gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child_->gobj(), taken);
    GskRenderNode* picture = gtk_snapshot_free_to_node(taken);
    auto appendChild = [&] {
        if (picture)
            gtk_snapshot_append_node(s, picture);
    };
    if (!clipped || (childClipsItself_ && childClipsItself_())) {
        appendChild();
    } else {
        // Body: full height between the rounded ends.
        const Shape shown = shape();
        const double bodyX = shown.shadowArea.origin.x;
        const double bodyEnd = bodyX + shown.shadowArea.size.width;
        gtk_snapshot_push_clip(s, &shown.shadowArea);
        appendChild();
        gtk_snapshot_pop(s);
        // Ends: the rounded surface outside the body, so the two never overlap.
        for (auto end : {rect(0, 0, bodyX, h), rect(bodyEnd, 0, w - bodyEnd, h)}) {
            if (end.size.width <= 0)
                continue;
            gtk_snapshot_push_clip(s, &end);
            gtk_snapshot_push_rounded_clip(s, &shown.visible);
            appendChild();
            gtk_snapshot_pop(s);
            gtk_snapshot_pop(s);
        }
    }
    if (picture)
        gsk_render_node_unref(picture);

    // The border: the whole outline, or only the arcs beside the strips. A
    // border node rather than a drawing, which would be rasterized and
    // uploaded at the size of the window for a one-pixel line. The outline
    // lies half a pixel outside the surface's edge, as a stroke along it.
    if (!values_.drawsFullSurfaceBorder && !clipped)
        return;
    GskRoundedRect outline;
    graphene_rect_t line = rect(sx - 0.5, sy - 0.5, sw + 1, sh + 1);
    gsk_rounded_rect_init_from_rect(&outline, &line, static_cast<float>(r + 0.5));
    const GdkRGBA color = *InterfaceStyle::color(InterfaceStyle::schemeOf(*this), "surfaceBorder").gobj();
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colors[4] = {color, color, color, color};
    auto appendBorder = [&] { gtk_snapshot_append_border(s, &outline, widths, colors); };
    auto appendArc = [&](graphene_rect_t arc) {
        gtk_snapshot_push_clip(s, &arc);
        appendBorder();
        gtk_snapshot_pop(s);
    };
    if (values_.drawsFullSurfaceBorder) {
        // In strips along the outline: cairo sweeps every row and column of
        // a border's box, all of the page's area under it at each frame of a
        // page, for a line a pixel wide with rounded corners.
        const double left = sx - 1, right = sx + sw + 1, top = sy - 1, bottom = sy + sh + 1;
        const double reach = r + 2;
        appendArc(rect(left, top, right - left, reach));
        appendArc(rect(left, bottom - reach, right - left, reach));
        appendArc(rect(left, top + reach, 2, bottom - top - 2 * reach));
        appendArc(rect(right - 2, top + reach, 2, bottom - top - 2 * reach));
        return;
    }
    if (L > 0)
        appendArc(rect(sx - 1, 0, r + 1 + 1, h));
    if (T > 0)
        appendArc(rect(sx + sw - r - 1, 0, r + 2, h));
}

} // namespace orvane::views
