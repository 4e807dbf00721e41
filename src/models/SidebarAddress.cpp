/*
 * Finds the tab a Space page stands for, looks up its address by id, and turns that address into
 * the pill's text and symbol. The functions share no state and work only from their arguments, so
 * a missing tab passes through as an empty optional until the text falls back to its placeholder.
 */
#include "models/SidebarAddress.h"

#include "models/LocalDevelopment.h"

namespace orvane {

std::optional<Uuid> SidebarAddress::displayedActiveTabID(const Uuid& spaceID, const Uuid& activeSpaceID,
                                                         const std::optional<Uuid>& activeTabID,
                                                         const std::vector<BrowserTab>& tabs) {
    // This id is not looked up in the list; displayedURL returns nothing if no tab has it.
    if (spaceID == activeSpaceID)
        return activeTabID;
    const BrowserTab* best = nullptr;
    for (const auto& tab : tabs) {
        if (tab.spaceID != spaceID)
            continue;
        // The strict comparison keeps the earlier tab on a tie: times 5, 9, 9 pick the second.
        if (!best || tab.lastAccessedAt > best->lastAccessedAt)
            best = &tab;
    }
    if (!best)
        return std::nullopt;
    return best->id;
}

std::optional<Url> SidebarAddress::displayedURL(const std::optional<Uuid>& tabID,
                                                const std::vector<BrowserTab>& tabs) {
    if (!tabID)
        return std::nullopt;
    for (const auto& tab : tabs)
        if (tab.id == *tabID)
            return tab.url;
    return std::nullopt;
}

std::string SidebarAddress::displayHost(const std::string& host) {
    static const std::string prefix = "www.";
    if (host.size() > prefix.size() && host.compare(0, prefix.size(), prefix) == 0)
        return host.substr(prefix.size());
    return host;
}

std::string SidebarAddress::text(const std::optional<Url>& url, bool developerModeEnabled) {
    if (!url)
        return "Search...";
    if (developerModeEnabled)
        return localDevelopmentDisplayText(*url);
    // An address with no host, such as about:blank, is shown whole instead.
    if (url->host() && !url->host()->empty())
        return displayHost(*url->host());
    return url->absoluteString();
}

std::string SidebarAddress::siteInfoSymbol(const Url& url, bool developerModeEnabled,
                                           const std::optional<SiteSecuritySummary>& security) {
    if (developerModeEnabled)
        return "info.circle";
    if (url.scheme() == "file")
        return "doc";
    using Connection = SiteSecuritySummary::Connection;
    // Mixed content still counts as accepted; a missing summary does not, so https then shows
    // "lock.slash".
    bool accepted = security && (security->connection == Connection::secure ||
                                 security->connection == Connection::mixedContent);
    if (url.scheme() == "https" && accepted)
        return "lock";
    return "lock.slash";
}

} // namespace orvane
