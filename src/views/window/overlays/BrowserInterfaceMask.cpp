#include "views/window/overlays/BrowserInterfaceMask.h"

#include "views/InterfaceStyle.h"

#include <gtkmm/snapshot.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace orvane::views {

namespace {

graphene_rect_t rect(double x, double y, double width, double height) {
    graphene_rect_t r;
    graphene_rect_init(&r, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(std::max(width, 0.0)), static_cast<float>(std::max(height, 0.0)));
    return r;

} // namespace orvane::views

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

    if (!clipped) {
        gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child_->gobj(), s);
    } else {
        // Body: full height between the rounded ends.
        double bodyX = L > 0 ? L + p + r : 0;
        double bodyEnd = T > 0 ? w - (T + p + r) : w;
        graphene_rect_t body = rect(bodyX, 0, bodyEnd - bodyX, h);
        gtk_snapshot_push_clip(s, &body);
        gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child_->gobj(), s);
        gtk_snapshot_pop(s);
        // Ends: the rounded surface outside the body, so the two never overlap.
        GskRoundedRect surface;
        graphene_rect_t bounds = rect(sx, sy, sw, sh);
        gsk_rounded_rect_init_from_rect(&surface, &bounds, static_cast<float>(r));
        for (auto end : {rect(0, 0, bodyX, h), rect(bodyEnd, 0, w - bodyEnd, h)}) {
            if (end.size.width <= 0)
                continue;
            gtk_snapshot_push_clip(s, &end);
            gtk_snapshot_push_rounded_clip(s, &surface);
            gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child_->gobj(), s);
            gtk_snapshot_pop(s);
            gtk_snapshot_pop(s);
        }
    }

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
    if (values_.drawsFullSurfaceBorder) {
        appendBorder();
        return;
    }
    auto appendArc = [&](graphene_rect_t arc) {
        gtk_snapshot_push_clip(s, &arc);
        appendBorder();
        gtk_snapshot_pop(s);
    };
    if (L > 0)
        appendArc(rect(sx - 1, 0, r + 1 + 1, h));
    if (T > 0)
        appendArc(rect(sx + sw - r - 1, 0, r + 2, h));
}

} // namespace orvane::views
