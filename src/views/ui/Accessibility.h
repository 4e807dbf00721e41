#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace orvane::views {

// The label assistive technologies read for the widget; kept on the widget
// as well, since GTK gives no way to read it back.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& text);
std::string accessibleLabel(const Gtk::Widget& widget);
// Keeps a decorative or off-screen widget out of the accessibility tree.
void hideFromAccessibility(Gtk::Widget& widget);
// The value assistive technologies read ("Step 1 of 3"); kept on the widget
// as well, since GTK gives no way to read it back.
void setAccessibleValue(Gtk::Widget& widget, const std::string& text);
std::string accessibleValue(const Gtk::Widget& widget);

// An announcement for assistive technologies. GTK has no way to speak one, so
// each is recorded in order, for whoever can read it.
void announce(const std::string& text);
const std::vector<std::string>& announcements();

} // namespace orvane::views
