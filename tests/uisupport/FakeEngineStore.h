/*
 * Stands in for the browser store in engine tests, holding its state in public fields. Tests set
 * fields such as the tabs, the active tab and the split, and the engine reads them through the
 * overrides. Its reports come back the same way: events are appended to vectors in call order,
 * while loading, media and reader states are sets holding the tabs for which each is now on. Some
 * reports change what later queries answer, and others are only recorded or dropped.
 */
#pragma once

#include "models/SitePermissionConfiguration.h"
#include "platform/Preferences.h"
#include "stores/DownloadsStore.h"
#include "stores/WebEngineStore.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvane::testing {

// The window's store as far as the engine sees it, for engine tests that
// need no whole BrowserStore: a tab list the test fills, and a record of
// every report the engine makes.
class FakeEngineStore : public WebEngineStore {
public:
    // Owned here and handed to the engine by reference. Adding a tab may move the others, so
    // references and pointers into it do not outlast the next addTab.
    std::vector<BrowserTab> tabList;
    Uuid spaceID = Uuid::random();
    std::map<Uuid, Uuid> dataStores; // Space id -> data-store id
    std::optional<Uuid> active;
    std::unordered_set<Uuid> split;
    // Grows only: clearLoadFailure does nothing, so a failure stays listed after a later load
    // succeeds.
    std::vector<std::pair<Uuid, LoadError>> failures;
    std::vector<Uuid> terminations;
    std::vector<std::pair<Uuid, Url>> heldBack;
    std::vector<Url> withoutProgram;
    std::vector<Uuid> closed;
    // One entry for each popup, with nullopt for one opened without an address; the count is thus
    // right either way.
    std::vector<std::optional<Url>> popups;
    // A nullopt entry is a report that carried no link.
    std::vector<std::optional<std::string>> hoveredLinks;
    // The full sequence of reports, from all tabs together and without their ids; tabsWithMedia
    // has the current state by tab.
    std::vector<TabMediaState> mediaReports;
    std::set<Uuid> loadingTabs;
    std::set<Uuid> tabsWithMedia;
    std::set<Uuid> readerAvailable, readerActive;
    std::vector<std::optional<Url>> realignedURLs;
    // Made with the fake so downloadsStore() has something to return. The engine gets a bare
    // pointer, so replacing this while the engine still uses the old one would leave that pointer
    // dangling.
    std::shared_ptr<DownloadsStore> downloads = std::make_shared<DownloadsStore>();

    // Without a space the tab joins spaceID as it is at the call. The new tab does not become
    // active; a test that needs that sets `active` itself.
    BrowserTab& addTab(const std::optional<Url>& url, std::optional<Uuid> space = std::nullopt) {
        BrowserTab::Fields fields;
        fields.url = url;
        fields.spaceID = space.value_or(spaceID);
        tabList.emplace_back(fields);
        return tabList.back();
    }

    const std::vector<BrowserTab>& tabs() const override { return tabList; }
    Uuid activeSpaceID() const override { return spaceID; }
    std::optional<Uuid> activeTabID() const override { return active; }
    std::unordered_set<Uuid> displayedSplitTabIDs() const override { return split; }
    Uuid dataStoreID(const Uuid& space) const override {
        auto found = dataStores.find(space);
        // A space without an entry uses its own id as its data store's, so only tests about
        // separate or shared stores need to fill the map.
        return found == dataStores.end() ? space : found->second;
    }
    // The stored decisions, as a normal window reads them.
    SitePermissionDecision sitePermission(SitePermission permission, const Url& url) const override {
        // Read from the standard preferences at each call, so a test stores its decisions there
        // and a change counts from the next query.
        return SitePermissionConfiguration::decision(Preferences::standard(), permission, url);
    }
    bool hasMediaState(const Uuid& id) const override { return tabsWithMedia.count(id) != 0; }
    // No tab ever controls media here, whatever updateMediaState reported.
    std::optional<Uuid> mediaControllerTabID() const override { return std::nullopt; }
    bool isMiniPlayerReturning() const override { return false; }

    bool isLoading(const Uuid& id) const override { return loadingTabs.count(id) != 0; }
    void setLoading(bool loading, const Uuid& id) override { setMember(loadingTabs, loading, id); }
    void updateHoveredLink(const Uuid&, const std::optional<std::string>& href) override {
        hoveredLinks.push_back(href);
    }
    void clearLoadFailure(const Uuid&) override {}
    void reportLoadFailure(const Uuid& id, const LoadError& error, const std::optional<Url>&) override {
        failures.emplace_back(id, error);
    }
    void reportWebContentTermination(const Uuid& id) override { terminations.push_back(id); }
    void holdBackAddress(const Uuid& id, const Url& address) override { heldBack.emplace_back(id, address); }
    void reportNoProgramFor(const Url& address) override { withoutProgram.push_back(address); }

    // Adds the tab to the list as well, so the engine finds the popup among tabs() afterwards. The
    // caller gets a copy, and changes to it do not reach the list.
    BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& space) override {
        popups.push_back(url);
        return addTab(url, space);
    }
    // Leaves the active tab alone whatever the flag says, and does not count as a popup.
    void openLinkInNewTab(const Url& url, bool) override { addTab(url); }
    // Only noted: the tab stays in tabList and in the state sets, so later queries about it still
    // answer as before.
    void closeTab(const Uuid& id) override { closed.push_back(id); }
    // Moves `active` without checking that the tab is in the split or in the list.
    void focusSplitTab(const Uuid& id) override { active = id; }

    void updateTabFromWebView(const Uuid& id, const std::optional<std::string>&, const std::optional<Url>&,
                              bool isLoading, double, bool, bool) override {
        // Only the loading flag is kept. The tab in the list keeps the address it was added with,
        // whatever the page reports.
        setLoading(isLoading, id);
    }
    void recordHistoryVisit(const Uuid&, const std::optional<std::string>&,
                            const std::optional<Url>&) override {}
    FaviconService* faviconService() const override { return nullptr; }
    void updateFavicon(const Uuid&, const std::optional<Bytes>&) override {}

    void updateMediaState(const Uuid& id, const TabMediaState& state) override {
        // Recorded even when nothing changed, so repeated reports can be counted.
        mediaReports.push_back(state);
        if (state.hasMedia)
            tabsWithMedia.insert(id);
        else
            tabsWithMedia.erase(id);
    }
    bool isReaderAvailable(const Uuid& id) const override { return readerAvailable.count(id) != 0; }
    bool isReaderActive(const Uuid& id) const override { return readerActive.count(id) != 0; }
    void setReaderAvailable(bool on, const Uuid& id) override { setMember(readerAvailable, on, id); }
    void setReaderActive(bool on, const Uuid& id) override { setMember(readerActive, on, id); }
    void realignTabURL(const Uuid&, const std::optional<Url>& url) override { realignedURLs.push_back(url); }
    DownloadsStore* downloadsStore() const override { return downloads.get(); }

private:
    // Safe to repeat: adding a member twice or removing an absent one changes nothing.
    static void setMember(std::set<Uuid>& set, bool member, const Uuid& id) {
        if (member)
            set.insert(id);
        else
            set.erase(id);
    }
};

} // namespace orvane::testing
