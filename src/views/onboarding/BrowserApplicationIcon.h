#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace orvane::views {

// The installed browser's own icon, found through its desktop entry; our
// "globe" symbol, labelled with the browser's name, when it is not installed.
Gtk::Widget* browserApplicationIcon(const std::string& bundleIdentifier, const std::string& name,
                                    int pixelSize);

} // namespace orvane::views
