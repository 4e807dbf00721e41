#include "views/window/overlays/SpaceSetupCanvas.h"

#include "views/window/split/SplitPaneStyle.h"

#include <cairomm/pattern.h>

#include <cctype>

namespace orvane {

namespace {

// "#" trimmed from both ends, then six hex digits; anything else gives the
// default blue.
Gdk::RGBA spaceColour(std::string text) {
    while (!text.empty() && text.front() == '#')
        text.erase(text.begin());
    while (!text.empty() && text.back() == '#')
        text.pop_back();
    bool valid = text.size() == 6;
    for (char c : text)
        valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    Gdk::RGBA colour;
    if (!valid) {
        colour.set_rgba(0.43, 0.55, 1.0, 1.0);
        return colour;
    }
    auto pair = [&](int i) { return std::stoi(text.substr(i, 2), nullptr, 16) / 255.0; };
    colour.set_rgba(pair(0), pair(2), pair(4), 1.0);
    return colour;
}

} // namespace

SpaceSetupCanvas::SpaceSetupCanvas() {
    set_name("space-setup-canvas");
    set_hexpand(true);
    set_vexpand(true);
    set_draw_func(sigc::mem_fun(*this, &SpaceSetupCanvas::draw));
}

void SpaceSetupCanvas::setHexes(std::vector<std::string> hexes) {
    hexes_ = std::move(hexes);
    queue_draw();
}

void SpaceSetupCanvas::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    const double r = 12;
    const bool themed = !hexes_.empty();
    // Shadow margin so the themed card's shadows stay inside the drawing.
    const double m = themed ? 16 : 0.5;
    double x = m, y = m, w = width - 2 * m, h = height - 2 * m;
    if (w <= 0 || h <= 0)
        return;
    if (themed) {
        // Two soft shadows, approximated by stacked translucent outlines.
        for (int i = 6; i >= 1; --i) {
            SplitPaneStyle::roundedRect(cr, x - i * 1.5, y + 10 - i * 1.5 + 3, w + i * 3, h + i * 3,
                                        r + i * 1.5);
            cr->set_source_rgba(0, 0, 0, 0.18 / 10);
            cr->fill();
            SplitPaneStyle::roundedRect(cr, x - 4 - i, y + 1 - i, w + 2 * i, h + 2 * i, r + i);
            cr->set_source_rgba(0, 0, 0, 0.1 / 10);
            cr->fill();
        }
        Gdk::RGBA base = get_style_context()->get_color();
        // An opaque card below the wash, so the shadows do not show through.
        SplitPaneStyle::roundedRect(cr, x, y, w, h, r);
        bool dark = base.get_red() > 0.5;
        cr->set_source_rgb(dark ? 0.14 : 0.98, dark ? 0.14 : 0.98, dark ? 0.15 : 0.98);
        cr->fill_preserve();
        Gdk::RGBA wash = spaceColour(hexes_.front());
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
        cr->fill();
        cr->set_operator(Cairo::Context::Operator::OVER);
    }
    SplitPaneStyle::roundedRect(cr, x, y, w, h, r);
    Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::label(*this, 0.12));
    cr->set_line_width(1);
    cr->stroke();
}

} // namespace orvane
