#pragma once

#include "stores/BrowserStore.h"
#include "stores/WebEngineStore.h"

namespace orvane {

// The window's BrowserStore as the engine reads and updates it.
class BrowserStoreEngineAccess : public WebEngineStore {
public:
    explicit BrowserStoreEngineAccess(BrowserStore& store) : store_(store) {}

    const std::vector<BrowserTab>& tabs() const override { return store_.tabs(); }
    Uuid activeSpaceID() const override { return store_.activeSpaceID(); }
    std::optional<Uuid> activeTabID() const override { return store_.activeTabID(); }
    std::unordered_set<Uuid> displayedSplitTabIDs() const override { return store_.displayedSplitTabIDs(); }
    Uuid dataStoreID(const Uuid& spaceID) const override { return store_.dataStoreID(spaceID); }
    bool hasMediaState(const Uuid& tabID) const override { return store_.mediaStates().count(tabID) != 0; }
    std::optional<Uuid> mediaControllerTabID() const override { return store_.mediaControllerTabID(); }
    bool isMiniPlayerReturning() const override { return store_.miniPlayerReturn().has_value(); }

    void setLoading(bool isLoading, const Uuid& tabID) override { store_.setLoading(isLoading, tabID); }
    void updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href) override {
        store_.updateHoveredLink(tabID, href);
    }
    void clearLoadFailure(const Uuid& tabID) override { store_.clearLoadFailure(tabID); }
    void reportLoadFailure(const Uuid& tabID, const LoadError& error, const std::optional<Url>& failedURL) override {
        store_.reportLoadFailure(tabID, error, failedURL);
    }
    void reportWebContentTermination(const Uuid& tabID) override { store_.reportWebContentTermination(tabID); }
    BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& spaceID) override {
        return store_.createPopupTab(url, spaceID);
    }
    void closeTab(const Uuid& tabID) override { store_.closeTab(tabID); }
    void focusSplitTab(const Uuid& tabID) override { store_.focusSplitTab(tabID); }

private:
    BrowserStore& store_;
};

} // namespace orvane
