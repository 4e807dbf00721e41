/*
 * Answers the engine from two kinds of source. Tabs, spaces, permissions, history and icons go to
 * the store, which is there from construction; loading state, media, reader mode, load failures,
 * the mini player and the hovered link go through three pointers that start null and are attached
 * by setters. While a pointer is null, questions to it answer false or nothing. A few reports fan
 * out: page observation reaches both the store and the page state, and media state reaches both
 * the page state and the mini player.
 */
#pragma once

#include "stores/BrowserStore.h"
#include "stores/HoveredLinkModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/PageStateModel.h"
#include "stores/WebEngineStore.h"

#include <algorithm>

namespace orvane {

// The window's BrowserStore as the engine reads and updates it: the one
// adapter, made and owned by the window's coordinator. Every member forwards
// to an operation of the store or of the window's owner concerned (the live
// page state's, the mini player's, the hovered link's); it writes no
// published field itself. A report for an owner not attached yet, or gone,
// is dropped.
class BrowserStoreEngineAccess : public WebEngineStore {
public:
    // The store is kept by reference, so it must outlive this object. The other owners are
    // attached later, in whatever order the coordinator makes them.
    explicit BrowserStoreEngineAccess(BrowserStore& store) : store_(store) {}

    // Handed on by reference with no copy made here. A caller that opens or closes tabs while
    // walking the list should copy it first.
    const std::vector<BrowserTab>& tabs() const override { return store_.tabs(); }
    Uuid activeSpaceID() const override { return store_.activeSpaceID(); }
    std::optional<Uuid> activeTabID() const override { return store_.activeTabID(); }
    std::unordered_set<Uuid> displayedSplitTabIDs() const override { return store_.displayedSplitTabIDs(); }
    Uuid dataStoreID(const Uuid& spaceID) const override { return store_.dataStoreID(spaceID); }
    SitePermissionDecision sitePermission(SitePermission permission, const Url& url) const override {
        return store_.sitePermission(permission, url);
    }
    // False means either that the tab has no media or that no page state is attached; the caller
    // cannot tell the two apart.
    bool hasMediaState(const Uuid& tabID) const override {
        return pageState_ && pageState_->media(tabID).hasMedia;
    }
    // An empty answer covers both no controlling tab and no mini player.
    std::optional<Uuid> mediaControllerTabID() const override {
        return miniPlayer_ ? miniPlayer_->mediaControllerTabID() : std::nullopt;
    }
    // Tells just whether a return is under way, not what it holds.
    bool isMiniPlayerReturning() const override {
        return miniPlayer_ && miniPlayer_->miniPlayerReturn().has_value();
    }
    // These three pointers are borrowed and not cleared by themselves: whoever destroys an owner
    // first has to pass null here, or later reports would reach a dead object. Null is a valid
    // argument and brings back the unattached behaviour.
    void setMiniPlayer(MiniPlayerModel* miniPlayer) { miniPlayer_ = miniPlayer; }
    void setHoveredLink(HoveredLinkModel* hoveredLink) { hoveredLink_ = hoveredLink; }
    void setPageState(PageStateModel* pageState) { pageState_ = pageState; }

    bool isLoading(const Uuid& tabID) const override { return pageState_ && pageState_->isLoading(tabID); }
    // A late report for a tab that has left the store ends at the search below, so it neither
    // leaves a loading mark for a closed tab nor refreshes the navigation state.
    void setLoading(bool isLoading, const Uuid& tabID) override {
        const auto& tabs = store_.tabs();
        if (std::none_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; }))
            return;
        // The page state takes the new value before the store refreshes, so a refresh that looks
        // at the loading mark sees the current one. The refresh runs even with no page state
        // attached.
        if (pageState_)
            pageState_->setLoading(isLoading, tabID);
        store_.updateNavigationState();
    }
    void updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href) override {
        if (hoveredLink_)
            hoveredLink_->updateHoveredLink(tabID, href);
    }
    void clearLoadFailure(const Uuid& tabID) override {
        if (pageState_)
            pageState_->clearLoadFailure(tabID);
    }
    void reportLoadFailure(const Uuid& tabID, const LoadError& error,
                           const std::optional<Url>& failedURL) override {
        if (pageState_)
            pageState_->reportLoadFailure(tabID, error, failedURL);
    }
    void holdBackAddress(const Uuid& tabID, const Url& address) override {
        if (pageState_)
            pageState_->holdBackAddress(tabID, address);
    }
    void reportNoProgramFor(const Url& address) override { store_.reportNoProgramFor(address); }
    void reportWebContentTermination(const Uuid& tabID) override {
        if (pageState_)
            pageState_->reportWebContentTermination(tabID);
    }
    BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& spaceID) override {
        return store_.createPopupTab(url, spaceID);
    }
    void openLinkInNewTab(const Url& url, bool inBackground) override {
        // Just the background choice is set; the other options of the new tab keep their defaults.
        store_.newTab(url, {.inBackground = inBackground});
    }
    void closeTab(const Uuid& tabID) override { store_.closeTab(tabID); }
    void focusSplitTab(const Uuid& tabID) override { store_.focusSplitTab(tabID); }

    // Page observation.
    void updateTabFromWebView(const Uuid& tabID, const std::optional<std::string>& title,
                              const std::optional<Url>& url, bool isLoading, double loadingProgress,
                              bool canGoBack, bool canGoForward) override {
        // Title and address go to the store whether or not a page state is attached; progress and
        // the back and forward marks are dropped without one. Unlike setLoading, this does not
        // look the tab up first, so an unknown ID is passed on as it is.
        store_.updateTabFromWebView(tabID, title, url);
        if (pageState_) {
            pageState_->reportLoading(tabID, isLoading, loadingProgress);
            pageState_->reportNavigation(tabID, canGoBack, canGoForward);
        }
    }
    void recordHistoryVisit(const Uuid& tabID, const std::optional<std::string>& title,
                            const std::optional<Url>& url) override {
        store_.recordHistoryVisit(tabID, title, url);
    }
    void updateFavicon(const Uuid& tabID, const std::optional<Bytes>& data) override {
        store_.updateFavicon(tabID, data);
    }
    // The address of an object the store hands out by reference, so through this adapter neither
    // this pointer nor the downloads one below is null, although the return types allow it.
    FaviconService* faviconService() const override { return &store_.faviconService(); }
    DownloadsStore* downloadsStore() const override { return &store_.downloadsStore(); }

    // Media, reader mode and download realignment.
    // The row's marks to the page state, the time and frame to the mini player only.
    void updateMediaState(const Uuid& tabID, const TabMediaState& state) override {
        // The two checks are independent: a missing page state does not keep the mini player from
        // its report, nor the other way round.
        if (pageState_)
            pageState_->reportMedia(tabID, state);
        if (miniPlayer_)
            miniPlayer_->reportMedia(tabID, state);
    }
    bool isReaderAvailable(const Uuid& tabID) const override {
        return pageState_ && pageState_->isReaderAvailable(tabID);
    }
    bool isReaderActive(const Uuid& tabID) const override {
        return pageState_ && pageState_->isReaderActive(tabID);
    }
    void setReaderAvailable(bool available, const Uuid& tabID) override {
        if (pageState_)
            pageState_->setReaderAvailable(available, tabID);
    }
    void setReaderActive(bool active, const Uuid& tabID) override {
        if (pageState_)
            pageState_->setReaderActive(active, tabID);
    }
    void realignTabURL(const Uuid& tabID, const std::optional<Url>& url) override {
        store_.realignTabURL(tabID, url);
    }

private:
    BrowserStore& store_;
    MiniPlayerModel* miniPlayer_ = nullptr;
    HoveredLinkModel* hoveredLink_ = nullptr;
    PageStateModel* pageState_ = nullptr;
};

} // namespace orvane
