/*
 * Gives split pane drawing its colours, taken from the widget's scheme or style, and its rounded
 * rectangle path.
 */
#include "views/ui/SplitPaneStyle.h"

#include "views/InterfaceStyle.h"
#include "views/ui/VectorPathDrawing.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>

namespace orvane::views::SplitPaneStyle {

Gdk::RGBA accent(const Gtk::Widget& widget, double opacity) {
    Gdk::RGBA colour = InterfaceStyle::color(InterfaceStyle::schemeOf(widget), "accent");
    // Replaces the accent's own alpha, whereas label scales the one it finds.
    colour.set_alpha(opacity);
    return colour;
}

Gdk::RGBA label(const Gtk::Widget& widget, double opacity) {
    Gdk::RGBA colour = widget.get_style_context()->get_color();
    // Multiplied, so a foreground that is already translucent stays so: alpha 0.8 at opacity 0.5
    // gives 0.4.
    colour.set_alpha(colour.get_alpha() * opacity);
    return colour;
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                 double radius) {
    views::appendRoundedRect(cr, x, y, width, height, radius);
}

} // namespace orvane::views::SplitPaneStyle
