#pragma once

#include <gdkmm/rgba.h>

#include <optional>
#include <string>

namespace orvane::views {

// The colour a view paints for a Space colour text (the fallback blue when
// it does not read).
Gdk::RGBA spaceColor(const std::string& hex);
// A Space's identity colour: its colour, or grey without one.
Gdk::RGBA identityColor(const std::optional<std::string>& hex);

} // namespace orvane::views
