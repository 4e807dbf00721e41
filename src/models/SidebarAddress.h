#pragma once

#include "models/BrowserTab.h"
#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "models/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the sidebar's address pill shows for a Space page: which tab the page
// stands for, the text of its address and the site information symbol.
struct SidebarAddress {
    // The active tab for the active Space; for another Space its most recently
    // used tab (on equal times the one earlier in the list).
    static std::optional<Uuid> displayedActiveTabID(const Uuid& spaceID, const Uuid& activeSpaceID,
                                                    const std::optional<Uuid>& activeTabID,
                                                    const std::vector<BrowserTab>& tabs);
    static std::optional<Url> displayedURL(const std::optional<Uuid>& tabID,
                                           const std::vector<BrowserTab>& tabs);

    // "Search..." without an address; the whole address in Developer Mode;
    // else the host without port and without one leading "www.".
    static std::string text(const std::optional<Url>& url, bool developerModeEnabled);
    // The host as the pill shows it: only a leading "www." goes, never one
    // inside the host.
    static std::string displayHost(const std::string& host);

    // "info.circle" in Developer Mode, "doc" for files, "lock" only for https
    // whose certificate the engine accepted, else "lock.slash".
    static std::string siteInfoSymbol(const Url& url, bool developerModeEnabled,
                                      const std::optional<SiteSecuritySummary>& security);
};

} // namespace orvane
