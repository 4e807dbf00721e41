#pragma once

#include <gtkmm/widget.h>

namespace orvane::views {

// Adds or removes one style class, for looks that follow a flag.
inline void setCssClass(Gtk::Widget& widget, const char* cssClass, bool on) {
    if (on)
        widget.add_css_class(cssClass);
    else
        widget.remove_css_class(cssClass);
}

} // namespace orvane::views
