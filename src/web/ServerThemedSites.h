#pragma once

#include "models/Url.h"

#include <webkit/webkit.h>

#include <functional>

namespace orvane {

// Sites that pick their theme on the server get the wanted theme's cookie in
// the tab's network session before their page loads.
class ServerThemedSites {
public:
    // False (and the completion is not kept) for any other site; otherwise
    // true, and the completion runs once the cookie is written or refused.
    static bool prepareServerTheme(const Url& url, WebKitNetworkSession* session, bool usesDarkAppearance,
                                   std::function<void()> completion);
};

} // namespace orvane
