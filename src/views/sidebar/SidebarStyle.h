#pragma once

#include "platform/Bytes.h"

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <optional>

namespace orvane::views {

// Loads the sidebar's stylesheet into the default display once.
void installSidebarStyle();

// A favicon texture from a record's image bytes; none when they do not decode.
Glib::RefPtr<Gdk::Texture> faviconTexture(const std::optional<Bytes>& data);

// The label assistive technologies read for the widget.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& text);
// Keeps a decorative or off-screen widget out of the accessibility tree.
void hideFromAccessibility(Gtk::Widget& widget);

} // namespace orvane::views
