#pragma once

#include "platform/Bytes.h"
#include "views/ui/Accessibility.h"

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <optional>

namespace orvane::views {

// Loads the sidebar's stylesheet into the default display once.
void installSidebarStyle();

// A favicon texture from a record's image bytes; none when they do not decode.
Glib::RefPtr<Gdk::Texture> faviconTexture(const std::optional<Bytes>& data);

} // namespace orvane::views
