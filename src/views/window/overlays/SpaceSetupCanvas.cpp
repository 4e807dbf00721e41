/*
 * Paints a rounded card over the whole widget in layers: the workspace background, a wash of the
 * first colour with two diagonal gradients, then a thin border. The colour layers are skipped when
 * the list of hexes is empty. A new list or a new colour scheme only queues a redraw, since draw
 * looks up its colours each time it runs.
 */
#include "views/window/overlays/SpaceSetupCanvas.h"

#include "views/InterfaceStyle.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SplitPaneStyle.h"

#include <cairomm/pattern.h>

#include <cctype>

namespace orvane::views {

using views::spaceColor;

SpaceSetupCanvas::SpaceSetupCanvas() {
    set_name("space-setup-canvas");
    set_hexpand(true);
    set_vexpand(true);
    set_draw_func(sigc::mem_fun(*this, &SpaceSetupCanvas::draw));
    InterfaceStyle::signalSchemeApplied().connect(sigc::mem_fun(*this, &SpaceSetupCanvas::queue_draw));

} // namespace orvane::views

void SpaceSetupCanvas::setHexes(std::vector<std::string> hexes) {
    if (hexes == hexes_)
        return;
    hexes_ = std::move(hexes);
    queue_draw();
}

void SpaceSetupCanvas::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    // The canvas is the content surface's own fill: the surface around it
    // already has the rounded edge and the shadow, so no second card is drawn.
    const double r = 12;
    // The half-pixel inset puts the 1 wide border on whole pixels: at width 100 the path runs from
    // 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100.
    const double x = 0.5, y = 0.5, w = width - 1, h = height - 1;
    if (w <= 0 || h <= 0)
        return;
    const ColorScheme scheme = InterfaceStyle::schemeOf(*this);
    SplitPaneStyle::roundedRect(cr, x, y, w, h, r);
    Gdk::Cairo::set_source_rgba(cr, InterfaceStyle::color(scheme, "workspaceBackground"));
    // Each fill keeps the path, because the layers after it and the final stroke reuse the same
    // outline.
    cr->fill_preserve();
    if (!hexes_.empty()) {
        Gdk::RGBA wash = spaceColor(hexes_.front());
        wash.set_alpha(0.08);
        Gdk::Cairo::set_source_rgba(cr, wash);
        cr->fill_preserve();
        auto sheen = Cairo::LinearGradient::create(x, y, x + w, y + h);
        sheen->add_color_stop_rgba(0, 1, 1, 1, 0.03);
        sheen->add_color_stop_rgba(1, 0, 0, 0, 0.012);
        cr->set_source(sheen);
        cr->fill_preserve();
        auto overlay = Cairo::LinearGradient::create(x, y, x + w, y + h);
        overlay->add_color_stop_rgba(0, 1, 1, 1, 0.04);
        overlay->add_color_stop_rgba(0.5, 1, 1, 1, 0);
        overlay->add_color_stop_rgba(1, 0, 0, 0, 0.03);
        cairo_set_operator(cr->cobj(), CAIRO_OPERATOR_OVERLAY);
        cr->set_source(overlay);
        cr->fill_preserve();
        // The border below must be painted plainly, so the overlay operator may not stay set.
        cr->set_operator(Cairo::Context::Operator::OVER);
    }
    Gdk::Cairo::set_source_rgba(cr, InterfaceStyle::color(scheme, "surfaceBorder"));
    cr->set_line_width(1);
    cr->stroke();
}

} // namespace orvane::views
