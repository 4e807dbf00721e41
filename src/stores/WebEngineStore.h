#pragma once

#include "models/BrowserTab.h"
#include "models/LoadError.h"
#include "models/Url.h"
#include "models/Uuid.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvane {

// What the web content engine reads of the window's store and reports back
// into it. The window's BrowserStore implements it; the engine holds it
// without owning it.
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
    // The page of the tab last reported media (an entry in the store's media states).
    virtual bool hasMediaState(const Uuid& tabID) const = 0;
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

    // Tabs the engine opens and closes for pages.
    virtual BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& spaceID) = 0;
    virtual void closeTab(const Uuid& tabID) = 0;
    virtual void focusSplitTab(const Uuid& tabID) = 0;
};

} // namespace orvane
