#include "views/ui/SplitPaneStyle.h"

#include "views/InterfaceStyle.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <numbers>

namespace orvane::SplitPaneStyle {

Gdk::RGBA accent(const Gtk::Widget& widget, double opacity) {
    Gdk::RGBA colour = InterfaceStyle::color(InterfaceStyle::schemeOf(widget), "accent");
    colour.set_alpha(opacity);
    return colour;
}

Gdk::RGBA label(const Gtk::Widget& widget, double opacity) {
    Gdk::RGBA colour = widget.get_style_context()->get_color();
    colour.set_alpha(colour.get_alpha() * opacity);
    return colour;
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                 double radius) {
    double r = std::min({radius, width / 2, height / 2});
    const double pi = std::numbers::pi;
    cr->begin_new_sub_path();
    cr->arc(x + width - r, y + r, r, -pi / 2, 0);
    cr->arc(x + width - r, y + height - r, r, 0, pi / 2);
    cr->arc(x + r, y + height - r, r, pi / 2, pi);
    cr->arc(x + r, y + r, r, pi, 3 * pi / 2);
    cr->close_path();
}

} // namespace orvane::SplitPaneStyle
