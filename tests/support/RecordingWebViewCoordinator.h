#pragma once

#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "stores/WebViewCoordinating.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::testing {

// A web engine that records what the store asks of it and keeps only a set of
// "live" tabs: load and ensureLoaded make a tab live, removeWebView drops it.
class RecordingWebViewCoordinator : public WebViewCoordinating {
public:
    struct Call {
        std::string name; // "load", "ensureLoaded", "removeWebView", "removeWebsiteData", ...
        Uuid id;          // the tab, or the data store
        std::string url;  // for load and ensureLoaded; the seconds of a seek
    };

    std::vector<Call> calls;
    std::set<Uuid> liveTabs;
    BrowserStore* attachedStore = nullptr;
    // Snapshot completions wait here until a test runs them.
    std::vector<std::function<void()>> pendingSnapshots;
    // What the page reads answer for a tab; none when unset, as without a web view.
    std::map<Uuid, std::optional<std::string>> readableTexts;
    // The title read with a page's text; empty when the tab has none here.
    std::map<Uuid, std::string> readableTitles;
    std::map<Uuid, std::optional<std::string>> controlsTexts;
    // The picture captureVisiblePage hands over; none when unset.
    std::map<Uuid, Image> visibleCaptures;
    // The agent snapshot a tab answers with; none when unset.
    std::map<Uuid, BrowserAgentSnapshot> agentSnapshots;
    // The connection each tab's page reports, as the engine reads it now.
    std::map<Uuid, SiteSecuritySummary> securitySummaries;
    // What performAIPageAction answers; the proposals it was handed, in order.
    PageActionResult agentActionResult = PageActionResult::executed("done");
    std::vector<PageActionProposal> agentActions;

    // The calls of one name, in order.
    std::vector<Call> callsNamed(const std::string& name) const;
    void clearCalls() { calls.clear(); }

    void attach(BrowserStore& store) override { attachedStore = &store; }
    void attachMiniPlayer(MiniPlayerModel*) override {}
    void attachHoveredLink(HoveredLinkModel*) override {}
    void attachPageState(PageStateModel*) override {}
    void updateWebsiteAppearance(WebsiteAppearance, bool) override {}
    bool hasLoadedWebView(const Uuid& tabID) const override { return liveTabs.contains(tabID); }
    void load(const Url& url, const Uuid& tabID) override;
    void openInAnotherProgram(const Url& url, const std::optional<Uuid>& tabID) override {
        record("openInAnotherProgram", tabID.value_or(Uuid{}), url.absoluteString());
    }
    void ensureLoaded(const BrowserTab& tab) override;
    void removeWebView(const Uuid& tabID, HibernationData hibernationData) override;
    void askPageToClose(const Uuid&, std::function<void()> close) override { close(); }
    void removeWebsiteData(const Uuid& dataStoreID) override;
    Image wakeSnapshot(const Uuid&) const override { return {}; }
    void snapshotImage(const Uuid& tabID, double width, ImageCompletion completion) override;
    void captureVisiblePage(const Uuid& tabID, ImageCompletion completion) override;
    void waitForAIPageContextSettled(const Uuid& tabID, std::function<void()> completion) override;
    void readablePageText(const Uuid& tabID, ReadablePageCompletion completion) override;
    void visiblePageControlsText(const Uuid& tabID, TextCompletion completion) override;
    void browserAgentSnapshot(const Uuid& tabID, BrowserAgentSnapshotCompletion completion) override;
    void performAIPageAction(const PageActionProposal& proposal, const Uuid& tabID,
                             PageActionCompletion completion) override;
    void waitForBrowserAgentPageSettled(const Uuid& tabID, std::function<void()> completion) override;
    void createWebArchiveData(const Uuid&, DataCompletion completion) override;
    void createPDFData(const Uuid&, DataCompletion completion) override;
    void find(const std::string&, FindDirection, const Uuid&, std::function<void(bool)> completion) override;
    void clearFindSelection(const Uuid& tabID) override { record("clearFindSelection", tabID); }
    void adjustZoom(const Uuid& tabID, int) override { record("adjustZoom", tabID); }
    void resetZoom(const Uuid& tabID) override { record("resetZoom", tabID); }
    void showReader(const Uuid& tabID) override { record("showReader", tabID); }
    void hideReader(const Uuid& tabID) override { record("hideReader", tabID); }
    void probeReaderAvailability(const Uuid& tabID) override { record("probeReaderAvailability", tabID); }
    void requestMediaState(const Uuid& tabID) override { record("requestMediaState", tabID); }
    void toggleMediaMute(const Uuid& tabID) override { record("toggleMediaMute", tabID); }
    void toggleMediaPlayback(const Uuid& tabID) override { record("toggleMediaPlayback", tabID); }
    void pauseMediaPlayback(const Uuid& tabID) override { record("pauseMediaPlayback", tabID); }
    void seekMediaBy(const Uuid& tabID, double offset) override {
        record("seekMediaBy", tabID, number(offset));
    }
    void seekMediaTo(const Uuid& tabID, double time) override { record("seekMediaTo", tabID, number(time)); }
    void detachMiniPlayerWebView(const Uuid& tabID) override { record("detachMiniPlayerWebView", tabID); }
    // Waits in pendingSnapshots like snapshotImage.
    void prepareMiniPlayerReturn(const Uuid& tabID, ImageCompletion completion) override;
    std::optional<SiteSecuritySummary> siteSecuritySummary(const Uuid& tabID) const override {
        auto found = securitySummaries.find(tabID);
        return found == securitySummaries.end() ? std::nullopt : std::optional(found->second);
    }
    bool canGoBack(const Uuid& tabID) const override { return liveTabs.contains(tabID); }
    bool canGoForward(const Uuid&) const override { return false; }
    void goBack(const Uuid& tabID) override { record("goBack", tabID); }
    void goForward(const Uuid& tabID) override { record("goForward", tabID); }
    void reload(const Uuid& tabID) override { record("reload", tabID); }
    void reloadFromOrigin(const Uuid& tabID) override { record("reloadFromOrigin", tabID); }
    void stopLoading(const Uuid& tabID) override { record("stopLoading", tabID); }

private:
    void record(const std::string& name, const Uuid& id, const std::string& url = {});
    static std::string number(double value);
};

} // namespace orvane::testing
