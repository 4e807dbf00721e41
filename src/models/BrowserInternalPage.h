#pragma once

#include "models/Url.h"

namespace orvane {

// Addresses of the browser's own pages.
struct BrowserInternalPage {
    // A tab showing this address shows the welcome page instead of web content.
    static const Url& welcomeURL();
};

} // namespace orvane
