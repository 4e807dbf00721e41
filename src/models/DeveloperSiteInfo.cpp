/*
 * Turns an address into the popover's display strings, with a translated fallback where the
 * address or the part asked for is missing.
 */
#include "models/DeveloperSiteInfo.h"

#include "platform/Localization.h"

#include <algorithm>
#include <glib.h>

namespace orvane::DeveloperSiteInfo {

std::string hostText(const std::optional<Url>& url) {
    // A host that is present but empty reads the same as no host.
    if (!url || !url->host() || url->host()->empty())
        return tr("Local page");
    return *url->host();
}

std::string schemeText(const std::optional<Url>& url) {
    if (!url || url->scheme().empty())
        return tr("Unknown");
    std::string scheme = url->scheme();
    // ASCII uppercasing ignores the locale, so "file" becomes "FILE" even where the language gives
    // i a dotted capital.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_toupper(c)); });
    return scheme;
}

std::string portText(const std::optional<Url>& url) {
    if (!url || !url->port())
        return tr("Default");
    return std::to_string(*url->port());
}

std::string noteText(bool isLocalDevelopment) {
    return isLocalDevelopment ? tr("Enabled automatically for local development.")
                              : tr("Enabled for this site.");
}

} // namespace orvane::DeveloperSiteInfo
