#include "views/palette/CommandPaletteView.h"

#include "platform/Localization.h"

#include <gtkmm/label.h>

namespace orvane::views {

CommandPaletteView::CommandPaletteView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_name("command-palette");
    add_css_class("orvane-floating-card");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_margin_top(120);
    set_size_request(560, -1);
    append(*Gtk::make_managed<Gtk::Label>(tr("Search or enter URL")));
}

} // namespace orvane::views
