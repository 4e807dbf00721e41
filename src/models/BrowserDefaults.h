#pragma once

#include "models/Url.h"

#include <string>

namespace orvane {

// Fixed defaults read by several areas, each computed once on first use.
struct BrowserDefaults {
    // The title of a tab that has none; the same text as the "New Tab" command.
    static const std::string& newTabTitle();
    static const std::string& addressPlaceholder();
    // Home and search addresses of the Google search provider.
    static const Url& googleHomeURL();
    static const Url& googleSearchURL();
};

} // namespace orvane
