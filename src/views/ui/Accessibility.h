#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace orvane::views {

// The label assistive technologies read for the widget.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& text);
// Keeps a decorative or off-screen widget out of the accessibility tree.
void hideFromAccessibility(Gtk::Widget& widget);

} // namespace orvane::views
