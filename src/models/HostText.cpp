/*
 * Lowercases a URL's host by Unicode rules.
 */
#include "models/HostText.h"

#include <glib.h>

namespace orvane {

std::optional<std::string> lowercasedHost(const Url& url) {
    if (!url.host() || !g_utf8_validate(url.host()->c_str(), -1, nullptr))
        return std::nullopt;
    // g_utf8_strdown needs valid UTF-8, hence the check above, and returns a buffer the caller
    // must free.
    gchar* lowered = g_utf8_strdown(url.host()->c_str(), -1);
    std::string host = lowered;
    g_free(lowered);
    return host;
}

} // namespace orvane
