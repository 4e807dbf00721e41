#pragma once

#include "models/BrowserTab.h"
#include "models/LoadError.h"
#include "models/SitePermission.h"
#include "models/SitePermissionDecision.h"
#include "models/TabMediaState.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvane {

class DownloadsStore;
class FaviconService;

// What the web content engine reads of the window's store and reports back
// into it. BrowserStoreEngineAccess is the one real implementation; every
// member is pure, so a report it forgets to forward fails to compile instead
// of vanishing. The engine holds it without owning it.
class WebEngineStore {
public:
    virtual ~WebEngineStore() = default;

    // Reading the workspace.
    virtual const std::vector<BrowserTab>& tabs() const = 0;
    virtual Uuid activeSpaceID() const = 0;
    virtual std::optional<Uuid> activeTabID() const = 0;
    virtual std::unordered_set<Uuid> displayedSplitTabIDs() const = 0;
    // The website data store of a Space; the Space id itself for an unknown Space.
    virtual Uuid dataStoreID(const Uuid& spaceID) const = 0;
    // The window's decision on a site's camera, microphone or pop-ups.
    virtual SitePermissionDecision sitePermission(SitePermission permission, const Url& url) const = 0;
    // The page of the tab last reported media (its marks in the window's page state).
    virtual bool hasMediaState(const Uuid& tabID) const = 0;
    // Whether the tab's page loads, as the window's page state last heard.
    virtual bool isLoading(const Uuid& tabID) const = 0;
    virtual std::optional<Uuid> mediaControllerTabID() const = 0;
    // The animated return from the mini player to its tab is running.
    virtual bool isMiniPlayerReturning() const = 0;

    // Page state and page events.
    virtual void setLoading(bool isLoading, const Uuid& tabID) = 0;
    virtual void updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href) = 0;
    virtual void clearLoadFailure(const Uuid& tabID) = 0;
    virtual void reportLoadFailure(const Uuid& tabID, const LoadError& error,
                                   const std::optional<Url>& failedURL) = 0;
    virtual void reportWebContentTermination(const Uuid& tabID) = 0;
    // The tab came back with an address it may not load on its own.
    virtual void holdBackAddress(const Uuid& tabID, const Url& address) = 0;
    // The desktop has no program for an address handed to it.
    virtual void reportNoProgramFor(const Url& address) = 0;

    // Tabs the engine opens and closes for pages.
    virtual BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& spaceID) = 0;
    // A link the user opens in a new tab of the active Space.
    virtual void openLinkInNewTab(const Url& url, bool inBackground) = 0;
    virtual void closeTab(const Uuid& tabID) = 0;
    virtual void focusSplitTab(const Uuid& tabID) = 0;

    // Page observation, media, reader mode and downloads.
    virtual void updateTabFromWebView(const Uuid& tabID, const std::optional<std::string>& title,
                                      const std::optional<Url>& url, bool isLoading, double loadingProgress,
                                      bool canGoBack, bool canGoForward) = 0;
    virtual void recordHistoryVisit(const Uuid& tabID, const std::optional<std::string>& title,
                                    const std::optional<Url>& url) = 0;
    // None: favicons are not looked up. The store keeps it for the window's life.
    virtual FaviconService* faviconService() const = 0;
    virtual void updateFavicon(const Uuid& tabID, const std::optional<Bytes>& data) = 0;
    virtual void updateMediaState(const Uuid& tabID, const TabMediaState& state) = 0;
    virtual bool isReaderAvailable(const Uuid& tabID) const = 0;
    virtual bool isReaderActive(const Uuid& tabID) const = 0;
    // Each writes only when the tab's membership really changes.
    virtual void setReaderAvailable(bool available, const Uuid& tabID) = 0;
    virtual void setReaderActive(bool active, const Uuid& tabID) = 0;
    virtual void realignTabURL(const Uuid& tabID, const std::optional<Url>& url) = 0;
    // The list that records this window's downloads; none keeps no record.
    virtual DownloadsStore* downloadsStore() const = 0;
};

} // namespace orvane
