#pragma once

#include "models/Url.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>

namespace orvane {

// YouTube picks its light or dark theme on the server from its "PREF"
// cookie; this builds the cookie that asks for the wanted theme.
class WebsiteAppearanceService {
public:
    static constexpr const char* youtubeDomain = "youtube.com";
    static constexpr const char* preferenceCookieName = "PREF";

    // The host is the service's domain or one of its subdomains.
    static bool isServerThemedSite(const Url& url);
    static bool isServiceCookieDomain(const std::string& domain);

    // The existing value with its theme field ("f6=") replaced by the wanted one.
    static std::string youtubePreferenceValue(const std::optional<std::string>& existing,
                                              bool usesDarkAppearance);
    // The cookie to write: the existing cookie's properties with the new value,
    // secure, and an expiry two years ahead when it had none. Owned by the caller.
    static SoupCookie* youtubePreferenceCookie(const std::string& value, SoupCookie* preserving);
};

} // namespace orvane
