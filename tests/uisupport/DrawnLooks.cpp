/*
 * Measures how widgets look once drawn. drawnShot renders a widget into a texture and copies its
 * pixels, and the other measures read them through Shot::rgb, which takes widget coordinates and
 * hides the texture's offset. textContrasts joins the parts: it finds the labels, takes each one's
 * commonest colour as background, blends the style's text colour over it and rates the two. A shot
 * without a texture has no pixels, so check for one before measuring.
 */
#include "uisupport/DrawnLooks.h"

#include "uisupport/WindowScreenshot.h"

#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace orvane::testing {

// Points outside the texture take the nearest edge pixel. With originX at -15, widget x 0 reads
// texture column 15. The shot must have a texture, since the clamp needs a size of at least one.
std::array<double, 3> Shot::rgb(int x, int y) const {
    x = std::clamp(x - originX, 0, textureWidth - 1);
    y = std::clamp(y - originY, 0, textureHeight - 1);
    // Four bytes a pixel with blue first, so red is the third byte.
    const guchar* p = &bgra[static_cast<std::size_t>((y * textureWidth + x) * 4)];
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
}

Shot drawnShot(Gtk::Widget& widget) {
    // Each early return hands back this empty shot, with a null texture and zero sizes.
    Shot shot;
    // A frame drawn from now on, then the widget's drawing at one pixel a point.
    if (!screenshot(widget))
        return shot;
    graphene_rect_t bounds;
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer || !gtk_widget_compute_bounds(widget.gobj(), widget.gobj(), &bounds))
        return shot;
    // Bounds can start below zero or between pixels, so the edges are rounded outwards to whole
    // points. An origin of -14.5 with a width of 829 gives left -15, right 815 and width 830.
    const int left = int(std::floor(bounds.origin.x)), top = int(std::floor(bounds.origin.y));
    const int width = int(std::ceil(bounds.origin.x + bounds.size.width)) - left;
    const int height = int(std::ceil(bounds.origin.y + bounds.size.height)) - top;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, bounds.size.width, bounds.size.height);
    g_object_unref(paintable);
    // This call also frees the snapshot. The node is null when the widget drew nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return shot;
    // The paintable draws the bounds from 0, 0, so the area is shifted by the rounding: -15 less
    // -14.5 starts it at -0.5. That keeps texture pixels on whole widget points.
    const graphene_rect_t area = GRAPHENE_RECT_INIT(
        float(left - bounds.origin.x), float(top - bounds.origin.y), float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
    if (!texture)
        return shot;
    // The wrapper takes over the reference the renderer returned, so there is no unref here.
    shot.texture = Glib::wrap(texture);
    shot.width = widget.get_width();
    shot.height = widget.get_height();
    shot.originX = left;
    shot.originY = top;
    shot.textureWidth = shot.texture->get_width();
    shot.textureHeight = shot.texture->get_height();
    shot.bgra.resize(static_cast<std::size_t>(shot.textureWidth * shot.textureHeight * 4));
    shot.texture->download(shot.bgra.data(), static_cast<gsize>(shot.textureWidth * 4));
    return shot;
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted.
// Black gives 0 and white 1.
double luminance(const std::array<double, 3>& rgb) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double contrast(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter. White and black give 1.05
    // / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts the colours at 8 bits a channel over the part of the rectangle inside the widget. If no
// pixel is left there, the answer is black.
std::array<double, 3> backgroundIn(const Shot& shot, const graphene_rect_t& r) {
    std::map<std::array<int, 3>, int> counts;
    for (int y = std::max(0, int(r.origin.y)); y < std::min(shot.height, int(r.origin.y + r.size.height));
         ++y)
        for (int x = std::max(0, int(r.origin.x)); x < std::min(shot.width, int(r.origin.x + r.size.width));
             ++x) {
            auto c = shot.rgb(x, y);
            ++counts[{int(c[0] * 255), int(c[1] * 255), int(c[2] * 255)}];
        }
    std::array<int, 3> best{};
    int most = -1;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            best = colour;
        }
    return {best[0] / 255.0, best[1] / 255.0, best[2] / 255.0};
}

graphene_rect_t inkBox(const Shot& shot, const graphene_rect_t& r, const std::array<double, 3>& ground,
                       double tolerance) {
    // Starts inside out, so the first differing pixel sets all four edges, and `right` still at -1
    // means none was found.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = std::max(0, int(r.origin.y)); y < std::min(shot.height, int(r.origin.y + r.size.height));
         ++y)
        for (int x = std::max(0, int(r.origin.x)); x < std::min(shot.width, int(r.origin.x + r.size.width));
             ++x) {
            const auto c = shot.rgb(x, y);
            const double difference = std::max(
                {std::abs(c[0] - ground[0]), std::abs(c[1] - ground[1]), std::abs(c[2] - ground[2])});
            // The channel that differs most decides. At a tolerance of 0.08, 20 steps of 255
            // (0.078) still count as ground and 21 (0.082) as ink.
            if (difference <= tolerance)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0)
        return GRAPHENE_RECT_INIT(0, 0, 0, 0);
    // Both edge pixels belong to the box, hence the added one: ink in columns 10 to 12 is 3 wide.
    return GRAPHENE_RECT_INIT(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
}

bool boundsIn(Gtk::Widget& widget, Gtk::Widget& target, graphene_rect_t& bounds) {
    return gtk_widget_compute_bounds(widget.gobj(), target.gobj(), &bounds);
}

double effectiveOpacity(Gtk::Widget& widget) {
    double opacity = 1;
    for (Gtk::Widget* w = &widget; w; w = w->get_parent())
        opacity *= w->get_opacity();
    return opacity;
}

std::vector<TextContrast> textContrasts(Gtk::Widget& window, Gtk::Widget& area, const Shot& shot) {
    std::vector<TextContrast> result;
    for (auto* label : mappedDescendants<Gtk::Label>(area)) {
        if (label->get_text().empty() || effectiveOpacity(*label) < 0.5)
            continue;
        graphene_rect_t bounds;
        // Bounds are taken in the window's coordinates because the shot is read in them; `shot`
        // must therefore be of `window`.
        if (!boundsIn(*label, window, bounds) || bounds.size.width < 4 || bounds.size.height < 4)
            continue;
        Gdk::RGBA colour = label->get_style_context()->get_color();
        // Alpha and opacity multiply: 0.8 in a widget at 0.5 gives 0.4. Black text on white then
        // becomes 0.6 grey, with a contrast of about 2.85 instead of 21.
        double alpha = colour.get_alpha() * effectiveOpacity(*label);
        auto background = backgroundIn(shot, bounds);
        std::array<double, 3> text{colour.get_red() * alpha + background[0] * (1 - alpha),
                                   colour.get_green() * alpha + background[1] * (1 - alpha),
                                   colour.get_blue() * alpha + background[2] * (1 - alpha)};
        result.push_back({label->get_text(), contrast(text, background), label});
    }
    return result;
}

Gtk::Widget* firstNamedLike(Gtk::Widget& root, const std::string& prefix) {
    // Searching back from position 0 can match only at the start, so this is a prefix test. An
    // unmapped widget is not returned, but its children are still searched.
    if (root.get_mapped() && root.get_name().raw().rfind(prefix, 0) == 0)
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstNamedLike(*child, prefix))
            return found;
    return nullptr;
}

void keepScreenshot(const Shot& shot, const std::string& name) {
    if (const char* folder = std::getenv("ORVANE_TEST_SCREENSHOT_DIR"); folder && shot.texture)
        shot.texture->save_to_png((std::filesystem::path(folder) / name).string());
}

} // namespace orvane::testing
