#pragma once

namespace orvane::views {

// Loads the stylesheet of the shell's cards and overlays into the default
// display once; views call it when they are built.
void installShellOverlayStyle();

} // namespace orvane::views
