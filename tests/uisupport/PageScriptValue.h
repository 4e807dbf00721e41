#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace orvane::testing {

// Runs a script in the page's own world (or the named script world) and
// waits, bounded, for its value as text.
std::optional<std::string> pageValue(WebKitWebView* view, const std::string& script, double timeout = 15,
                                     const char* world = nullptr);

} // namespace orvane::testing
