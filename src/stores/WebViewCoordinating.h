#pragma once

#include "models/BrowserTab.h"
#include "models/Forward.h"
#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "models/WebsiteAppearance.h"
#include "platform/Bytes.h"
#include "platform/Image.h"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>

namespace orvane {

class BrowserStore;
class HoveredLinkModel;
class MiniPlayerModel;
class PageStateModel;

enum class HibernationData { discard, keep };
enum class FindDirection { forward, backward };

// Why the engine could not produce a page's archive or PDF.
struct WebContentError {
    enum class Kind { fileNoSuchFile, engineFailure };
    Kind kind = Kind::engineFailure;
    std::string description;
};

// The web engine as one window's store sees it: the window's web views, one per
// tab, and the page scripts. WebViewCoordinator implements it with WebKitGTK;
// every call runs on the main loop.
class WebViewCoordinating {
public:
    using ImageCompletion = std::function<void(Image)>;
    using DataCompletion = std::function<void(tl::expected<Bytes, WebContentError>)>;
    using TextCompletion = std::function<void(std::optional<std::string>)>;
    // A page's readable text with the title it had as the text was read.
    struct ReadablePage {
        std::string title;
        std::string text;
    };
    using ReadablePageCompletion = std::function<void(std::optional<ReadablePage>)>;
    using BrowserAgentSnapshotCompletion = std::function<void(std::optional<BrowserAgentSnapshot>)>;
    using PageActionCompletion = std::function<void(PageActionResult)>;

    virtual ~WebViewCoordinating() = default;

    // Binds to the store without keeping it alive; called once by the store.
    virtual void attach(BrowserStore& store) = 0;
    // The window's mini player, which the pages' media reports go to, which
    // tab's media it controls and whether it flies back; none once it is gone.
    virtual void attachMiniPlayer(MiniPlayerModel* miniPlayer) = 0;
    // The window's hovered link, which the pages' link reports go to; none
    // once it is gone.
    virtual void attachHoveredLink(HoveredLinkModel* hoveredLink) = 0;
    // The window's live page state, which the pages' loads, failures, media
    // and reader reports go to; none once it is gone.
    virtual void attachPageState(PageStateModel* pageState) = 0;
    virtual void updateWebsiteAppearance(WebsiteAppearance appearance, bool systemUsesDarkAppearance) = 0;

    virtual bool hasLoadedWebView(const Uuid& tabID) const = 0;
    // Makes the web view when the tab has none, then loads the URL.
    virtual void load(const Url& url, const Uuid& tabID) = 0;
    // Gives an address of another program's scheme to the desktop, from the
    // tab's window; the tab is left as it is. When no program is set for the
    // scheme, the window tells the user so.
    virtual void openInAnotherProgram(const Url& url, const std::optional<Uuid>& tabID) = 0;
    // A live web view showing the tab's URL; nothing for the welcome page.
    virtual void ensureLoaded(const BrowserTab& tab) = 0;
    // Tears the tab's web view down; the tab record stays in the store.
    virtual void removeWebView(const Uuid& tabID, HibernationData hibernationData) = 0;
    // Asks the tab's page whether it may go (its beforeunload: a page that
    // keeps unsaved work asks the user), then runs `close`. A tab without a
    // page that has run is closed at once, and one that does not answer soon.
    virtual void askPageToClose(const Uuid& tabID, std::function<void()> close) = 0;
    // Drops every stored item (cookies, storage, caches, logins) of a website
    // data store that no Space uses any more.
    virtual void removeWebsiteData(const Uuid& dataStoreID) = 0;

    // The image kept of a hibernated page; empty when none.
    virtual Image wakeSnapshot(const Uuid& tabID) const = 0;
    virtual void snapshotImage(const Uuid& tabID, double width, ImageCompletion completion) = 0;
    virtual void captureVisiblePage(const Uuid& tabID, ImageCompletion completion) = 0;
    virtual void createWebArchiveData(const Uuid& tabID, DataCompletion completion) = 0;
    virtual void createPDFData(const Uuid& tabID, DataCompletion completion) = 0;

    // What the assistant reads of a page. The wait ends once the page has
    // stopped loading at the tab's address, or after about 2.4 s; the texts
    // are none without a web view or when the page script fails.
    virtual void waitForAIPageContextSettled(const Uuid& tabID, std::function<void()> completion) = 0;
    virtual void readablePageText(const Uuid& tabID, ReadablePageCompletion completion) = 0;
    virtual void visiblePageControlsText(const Uuid& tabID, TextCompletion completion) = 0;

    // The browser agent's page scripts, in a script world of their own. A
    // snapshot of the visible controls under a new id; none without a web view
    // or when the script fails.
    virtual void browserAgentSnapshot(const Uuid& tabID, BrowserAgentSnapshotCompletion completion) = 0;
    // Performs a validated action on the element its snapshot referenced, once
    // the view still shows the page the action was checked against.
    virtual void performAIPageAction(const PageActionProposal& proposal, const Uuid& tabID,
                                     PageActionCompletion completion) = 0;
    // After an action: until the page has stopped loading, or after about 6 s.
    virtual void waitForBrowserAgentPageSettled(const Uuid& tabID, std::function<void()> completion) = 0;

    virtual void find(const std::string& text, FindDirection direction, const Uuid& tabID,
                      std::function<void(bool found)> completion) = 0;
    virtual void clearFindSelection(const Uuid& tabID) = 0;

    // +1 zooms in one step, -1 out.
    virtual void adjustZoom(const Uuid& tabID, int direction) = 0;
    void zoomIn(const Uuid& tabID) { adjustZoom(tabID, 1); }
    void zoomOut(const Uuid& tabID) { adjustZoom(tabID, -1); }
    virtual void resetZoom(const Uuid& tabID) = 0;

    virtual void showReader(const Uuid& tabID) = 0;
    virtual void hideReader(const Uuid& tabID) = 0;
    // Runs the readability probe; the outcome comes back through the store.
    virtual void probeReaderAvailability(const Uuid& tabID) = 0;
    // Asks the page to report its media state to the store.
    virtual void requestMediaState(const Uuid& tabID) = 0;
    // Mutes the page's playing media, or unmutes it when all of it is muted;
    // nothing without a web view.
    virtual void toggleMediaMute(const Uuid& tabID) = 0;
    // The mini player's commands; each does nothing without a web view, and
    // the page answers with its next media report.
    virtual void toggleMediaPlayback(const Uuid& tabID) = 0;
    virtual void pauseMediaPlayback(const Uuid& tabID) = 0;
    virtual void seekMediaBy(const Uuid& tabID, double offsetSeconds) = 0;
    virtual void seekMediaTo(const Uuid& tabID, double seconds) = 0;
    // Takes the tab's web view out of the mini player and back to its page
    // layout; nothing when the mini player does not show the tab.
    virtual void detachMiniPlayerWebView(const Uuid& tabID) = 0;
    // Pictures the mini player's web view, then hands it back to its page; an
    // empty image at once when the mini player does not show the tab.
    virtual void prepareMiniPlayerReturn(const Uuid& tabID, ImageCompletion completion) = 0;

    // The connection of the page the tab's web view shows; none without a view or address.
    virtual std::optional<SiteSecuritySummary> siteSecuritySummary(const Uuid& tabID) const = 0;

    // Back/forward state of the tab's live web view; false without one.
    virtual bool canGoBack(const Uuid& tabID) const = 0;
    // The tab's last load failed before it began to show, so the page it was
    // to replace is still there under the failure; false without a web view.
    virtual bool keepsPageUnderFailedLoad(const Uuid&) const { return false; }
    virtual bool canGoForward(const Uuid& tabID) const = 0;
    // The web view's own commands; nothing without a web view.
    virtual void goBack(const Uuid& tabID) = 0;
    virtual void goForward(const Uuid& tabID) = 0;
    virtual void reload(const Uuid& tabID) = 0;
    virtual void reloadFromOrigin(const Uuid& tabID) = 0;
    virtual void stopLoading(const Uuid& tabID) = 0;
};

} // namespace orvane
