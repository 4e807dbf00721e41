/*
 * Recognizes YouTube hosts and cookie domains, and builds the preference cookie that asks for a
 * light or dark page. youtubePreferenceValue merges the theme into an existing value, and
 * youtubePreferenceCookie wraps such a value in a cookie. Both domain tests share one comparison,
 * and nothing is stored between calls.
 */
#include "services/pages/WebsiteAppearanceService.h"

#include <algorithm>
#include <glib.h>

namespace orvane {

namespace {

bool isDomainOrSubdomain(std::string host, const std::string& domain) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return g_ascii_tolower(c); });
    return host == domain || (host.size() > domain.size() + 1 && host.ends_with("." + domain));
}

} // namespace

bool WebsiteAppearanceService::isServerThemedSite(const Url& url) {
    return url.host() && isDomainOrSubdomain(*url.host(), youtubeDomain);
}

bool WebsiteAppearanceService::isServiceCookieDomain(const std::string& domain) {
    // A leading-dot domain covers the domain itself and its subdomains.
    return isDomainOrSubdomain(domain.starts_with(".") ? domain.substr(1) : domain, youtubeDomain);
}

std::string WebsiteAppearanceService::youtubePreferenceValue(const std::optional<std::string>& existing,
                                                             bool usesDarkAppearance) {
    std::string result;
    auto append = [&](const std::string& field) {
        if (!result.empty())
            result += "&";
        result += field;
    };
    if (existing) {
        std::size_t start = 0;
        while (start <= existing->size()) {
            auto end = existing->find('&', start);
            if (end == std::string::npos)
                end = existing->size();
            std::string field = existing->substr(start, end - start);
            // Other fields keep their order and the theme goes last: "f1=5&f6=0&&hl=en" with dark
            // wanted becomes "f1=5&hl=en&f6=400".
            if (!field.empty() && !field.starts_with("f6="))
                append(field);
            start = end + 1;
        }
    }
    append(usesDarkAppearance ? "f6=400" : "f6=0");
    return result;
}

SoupCookie* WebsiteAppearanceService::youtubePreferenceCookie(const std::string& value,
                                                              SoupCookie* preserving) {
    // Copying leaves the caller's cookie untouched and keeps its domain and other attributes. A
    // new cookie gets a leading-dot domain to cover subdomains, and -1 makes it a session cookie
    // until an expiry is set below.
    SoupCookie* cookie = preserving ? soup_cookie_copy(preserving)
                                    : soup_cookie_new(preferenceCookieName, value.c_str(),
                                                      (std::string(".") + youtubeDomain).c_str(), "/", -1);
    if (!cookie)
        return nullptr;
    soup_cookie_set_name(cookie, preferenceCookieName);
    soup_cookie_set_value(cookie, value.c_str());
    if (!soup_cookie_get_path(cookie) || !*soup_cookie_get_path(cookie))
        soup_cookie_set_path(cookie, "/");
    soup_cookie_set_secure(cookie, TRUE);
    // An expiry already present is kept; without one the cookie would end with the session.
    if (!soup_cookie_get_expires(cookie)) {
        GDateTime* now = g_date_time_new_now_utc();
        GDateTime* later = g_date_time_add_years(now, 2);
        // Adding years gives null when the date leaves GLib's range; the cookie then simply stays
        // without an expiry.
        if (later)
            soup_cookie_set_expires(cookie, later);
        g_clear_pointer(&later, g_date_time_unref);
        g_date_time_unref(now);
    }
    return cookie;
}

} // namespace orvane
