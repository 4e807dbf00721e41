#pragma once

namespace orvane::views {

// The window's own CSS: surface cards, sidebar column, floating cards and
// notices. Installed once per display; transitions follow GTK's animation setting.
namespace ContentViewStyle {
void install();
const char* styleSheet();
} // namespace ContentViewStyle

} // namespace orvane::views
