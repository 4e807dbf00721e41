#pragma once

#include "platform/Bytes.h"
#include "views/ui/Accessibility.h"

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <optional>

namespace orvane::views {

// Loads the sidebar's stylesheet into the default display once.
void installSidebarStyle();

// A texture from a record's image bytes; none when they do not decode.
Glib::RefPtr<Gdk::Texture> imageTexture(const std::optional<Bytes>& data);
// The same for a page's icon, which is decoded as rows are laid out: raster
// images only, so that an SVG kept from an earlier run (one that can take
// minutes to draw) never holds the window.
Glib::RefPtr<Gdk::Texture> faviconTexture(const std::optional<Bytes>& data);

} // namespace orvane::views
