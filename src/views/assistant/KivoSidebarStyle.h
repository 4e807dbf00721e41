#pragma once

namespace orvane::views {

// Loads the assistant panel's stylesheet into the default display once.
void installKivoSidebarStyle();

} // namespace orvane::views
