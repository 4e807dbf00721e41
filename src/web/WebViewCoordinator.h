#pragma once

#include "models/BrowserTab.h"
#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "models/WebsiteAppearance.h"
#include "platform/Bytes.h"
#include "platform/Date.h"
#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"
#include "services/pages/SiteSecurityRules.h"
#include "stores/WebEngineStore.h"
#include "stores/WebViewCoordinating.h"
#include "web/BrowserAgentDriver.h"
#include "web/BrowserInterfaceInsets.h"

#include <gtk/gtk.h>
#include <nlohmann/json_fwd.hpp>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <tl/expected.hpp>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Gtk {
class Widget;
}

namespace orvane {

class BrowserStore;
class BrowserStoreEngineAccess;
class Preferences;
class ScriptDialogPanel;
class WebTab;
struct WebTabPage;

using PageDataResult = tl::expected<Bytes, WebContentError>;

// The one object per browser window that owns the window's web views: one
// WebTab per tab it knows of, holding the tab's WebKitWebView (made lazily,
// handed to whichever host shows the tab, unloaded when the tab idles) and
// its state; a closed tab's goes whole. It reports page events into the
// window's store and is the only place that talks to WebKit.
class WebViewCoordinator : public WebViewCoordinating {
public:
    enum class Privacy { normal, isPrivate };

    struct PendingWebAppPrompt {
        std::string providerID;
        std::string query;
    };

    // The preferences are the program's: tracking protection, site
    // permissions and the web inspector follow them.
    WebViewCoordinator(Privacy privacy, Preferences& preferences,
                       std::shared_ptr<Scheduler> scheduler = Scheduler::mainLoop());
    ~WebViewCoordinator() override;
    WebViewCoordinator(const WebViewCoordinator&) = delete;
    WebViewCoordinator& operator=(const WebViewCoordinator&) = delete;

    bool isPrivate() const { return isPrivate_; }
    // Expires with the coordinator; deferred work elsewhere checks it.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }

    // Binds the window's store (not owned; the store owns the coordinator),
    // follows the tracking-protection preference and starts the idle scan.
    void attach(BrowserStore& store) override;
    void attachMiniPlayer(MiniPlayerModel* miniPlayer) override;
    void attachHoveredLink(HoveredLinkModel* hoveredLink) override;
    void attachPageState(PageStateModel* pageState) override;
    void attach(WebEngineStore& store);
    void detach();
    // What the coordinator reports into: the store's one engine adapter,
    // which the window's hosts share; none while detached.
    WebEngineStore* engineStore() const { return store_; }

    // --- Web views ---------------------------------------------------------
    // The tab's live web view, made on demand (restoring a hibernated page).
    WebKitWebView* webView(const BrowserTab& tab);
    WebKitWebView* existingWebView(const Uuid& tabID) const;
    bool hasLoadedWebView(const Uuid& tabID) const override { return existingWebView(tabID) != nullptr; }
    std::optional<Uuid> tabID(WebKitWebView* webView) const;
    std::vector<Uuid> loadedTabIDs() const;
    // Anything of the tab is kept: its web view, its hibernated page or its
    // picture, a load waiting for a turn, its last crashed web process.
    bool holdsTab(const Uuid& tabID) const { return tabs_.count(tabID) != 0; }
    // A page of the window shows an element full screen: WebKit has made the
    // window full screen, and the window leaves the page alone in it.
    bool isPageFullscreen() const;
    // The tab's own page is the one full screen.
    bool isPageFullscreen(const Uuid& tabID) const;
    sigc::signal<void()>& signalPageFullscreenChanged() { return pageFullscreenChanged_; }

    void ensureLoaded(const BrowserTab& tab) override;
    void openInAnotherProgram(const Url& url, const std::optional<Uuid>& tabID) override;
    // A navigation to another program's scheme goes no further in the page:
    // a user's click hands it to the desktop, anything else is dropped.
    bool handsToAnotherProgram(WebKitWebView* view, WebKitNavigationAction* action);
    // A link clicked with the middle button or Ctrl (Shift too: shown at
    // once) opens in a new tab and leaves the page where it is.
    bool opensInNewTab(WebKitWebView* view, WebKitNavigationAction* action);
    // A link, form or window.open of another page aimed at this tab's page
    // by its window name (target="name") loads it here: the tab comes
    // forward, since the user's click asked to see it.
    void showTargetedTab(WebKitWebView* view, WebKitNavigationAction* action);
    // False, opening nothing, for an address a page may not open by itself.
    bool openLinkInNewTab(WebKitWebView* view, const char* link, bool inBackground);
    std::optional<Url> linkForNewTab(WebKitWebView* view, const char* link);
    void load(const Url& url, const Uuid& tabID) override;
    void removeWebView(const Uuid& tabID, HibernationData hibernationData) override;
    void askPageToClose(const Uuid& tabID, std::function<void()> close) override;
    void purgeAllWebContent();
    void removeWebsiteData(const Uuid& dataStoreID) override;

    // Back, forward and reload of a tab's page; nothing without a web view.
    struct NavigationState {
        bool canGoBack = false;
        bool canGoForward = false;
    };
    NavigationState navigationState(const Uuid& tabID) const;
    bool canGoBack(const Uuid& tabID) const override { return navigationState(tabID).canGoBack; }
    bool keepsPageUnderFailedLoad(const Uuid& tabID) const override;
    bool canGoForward(const Uuid& tabID) const override { return navigationState(tabID).canGoForward; }
    void goBack(const Uuid& tabID);
    void goForward(const Uuid& tabID);
    void reload(const Uuid& tabID);
    void reloadFromOrigin(const Uuid& tabID);
    void stopLoading(const Uuid& tabID);

    // The process-wide network session of a data-store id: one per id, with
    // its own data and cache folders; every window asking for an id gets the
    // same session.
    static WebKitNetworkSession* sharedDataStore(const Uuid& identifier);
    // Whether the id has a session now.
    static bool holdsDataStore(const Uuid& identifier);
    // For a store no Space uses: its session goes once nothing else holds it,
    // and a later ask makes it again over the same folders.
    static void releaseDataStore(const Uuid& identifier);
    static const std::string& browserUserAgentApplicationName();
    // "en-US, de;q=0.9" from the user's languages; "en-US" when none.
    static std::string preferredAcceptLanguageHeader();
    static std::string acceptLanguageHeader(const std::vector<std::string>& languages);
    // The script world the program's own page scripts run in.
    static const char* pageScriptWorldName();
    static const char* browserAgentContentWorldName();

    // --- Website appearance -------------------------------------------------
    void updateWebsiteAppearance(WebsiteAppearance appearance, bool systemUsesDarkAppearance) override;
    bool usesDarkWebsiteAppearance() const;
    void applyWebsiteAppearance(WebKitWebView* webView);
    void refreshServerThemeOverrides();
    // Prepares a server-themed site's theme cookie before its page loads
    // (given the URL, the session and whether dark is asked); the completion
    // then lets the waiting load go ahead. Without one, pages load at once.
    using ServerThemePreparer = std::function<bool(const Url&, WebKitNetworkSession*, bool usesDark,
                                                   std::function<void()> completion)>;
    void setServerThemePreparer(ServerThemePreparer preparer) { serverThemePreparer_ = std::move(preparer); }

    // --- Tracker rules --------------------------------------------------------
    // The compiled rule list arrives from the content blocker; from then on the
    // strict-tracking-protection preference decides whether views use it.
    void setContentRuleList(WebKitUserContentFilter* filter);
    bool appliedTrackingProtection() const { return appliedTrackingProtection_; }

    // --- Zoom, find, print, export, captures ----------------------------------
    void adjustZoom(const Uuid& tabID, int direction) override;
    void resetZoom(const Uuid& tabID) override;
    double pageZoom(const Uuid& tabID) const;
    void setPageZoom(const Uuid& tabID, double zoom);
    void find(const std::string& text, FindDirection direction, const Uuid& tabID,
              std::function<void(bool)> completion) override;
    void clearFindSelection(const Uuid& tabID) override;
    void printPage(const Uuid& tabID);
    // GTK's print dialog for the operation; on Print the page goes to the
    // printer and settings chosen there.
    static void runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation);
    // The settings the dialog opens with: the operation's, and for Print to
    // File the page's title as the name, in the documents folder (else the downloads folder).
    static GObjectRef<GtkPrintSettings> printSettingsFor(WebKitWebView* view,
                                                         WebKitPrintOperation* operation);
    // The whole page as a paginated PDF document.
    void createPDFData(const Uuid& tabID, DataCompletion completion) override;
    // The page as an MHTML archive.
    void createWebArchiveData(const Uuid& tabID, DataCompletion completion) override;
    void captureVisiblePage(const Uuid& tabID, ImageCompletion completion) override;
    // A picture of the page scaled to the width; the completion runs on a later turn.
    void snapshotImage(const Uuid& tabID, double width, ImageCompletion completion) override;
    // The view's picture at most `width` wide, drawn whether or not it is on
    // screen; answered on a later turn of the main loop.
    void pictureOf(WebKitWebView* view, double width, ImageCompletion completion);

    // --- Page context for the assistant ---------------------------------------
    // How long the reads, pictures and agent steps below wait for the page: a
    // web process stuck in a page's own script never answers them, and its
    // caller then gets what a page without a web view gives.
    static constexpr Seconds pageAnswerLimit{10};
    void waitForAIPageContextSettled(const Uuid& tabID, std::function<void()> completion) override;
    void readablePageText(const Uuid& tabID, ReadablePageCompletion completion) override;
    void visiblePageControlsText(const Uuid& tabID, TextCompletion completion) override;
    void waitForBrowserAgentPageSettled(const Uuid& tabID, std::function<void()> completion) override;

    // --- Hosting ------------------------------------------------------------------
    void hostActiveWebView(const Uuid& tabID, GtkWidget* container,
                           const std::unordered_set<Uuid>& excludingTabIDs, BrowserInterfaceInsets insets);
    void hostSplitWebView(const Uuid& tabID, GtkWidget* container, BrowserInterfaceInsets insets);
    void hostMiniPlayerWebView(const Uuid& tabID, GtkWidget* hostView);
    void detachMiniPlayerWebView(const Uuid& tabID) override;
    void prepareMiniPlayerReturn(const Uuid& tabID, ImageCompletion completion) override;
    bool keepsBackgroundWebViewParented(const Uuid& tabID) const;
    std::optional<Uuid> hostedActiveTabID() const { return hostedActiveTabID_; }
    std::optional<Uuid> miniPlayerHostedTabID() const { return miniPlayerHostedTabID_; }

    // --- Hibernation ------------------------------------------------------------
    static constexpr double idleInterval = 900;
    static constexpr double scanInterval = 60;
    void hibernateIdleWebViews();
    bool isHibernatable(const BrowserTab& tab, Date idleBefore) const;
    bool isHibernated(const Uuid& tabID) const;
    bool isRestoring(const Uuid& tabID) const;
    bool hasRestoreOverlay(const Uuid& tabID) const;
    // The panel of the tab's waiting script dialog, shown or not; none without one.
    ScriptDialogPanel* scriptDialogPanel(const Uuid& tabID) const;
    Image wakeSnapshot(const Uuid& tabID) const override;
    // A picture of a page a switch has left, taken once the window has had
    // no switch for `wakeSnapshotDelay`: one after another, so that going
    // through Spaces or tabs quickly never waits on them. The page may be
    // hidden or out of its host by then; it is drawn all the same.
    static constexpr double wakeSnapshotDelay = 0.5;
    void captureWakeSnapshotSoon(const Uuid& tabID);
    void captureNextWakeSnapshot();
    // Kept while the tab is; a picture of a tab that has gone is dropped.
    void storeWakeSnapshot(Image image, const Uuid& tabID);
    // Some frame of the tab's page holds typed input that is not saved.
    bool hasUnsavedInputInSomeFrame(const Uuid& tabID) const;
    // The widget is one of these web views and its page's focused element takes typed text.
    bool isEditingText(const Gtk::Widget* widget) const;

    // --- Browser agent ------------------------------------------------------------
    void browserAgentSnapshot(const Uuid& tabID, BrowserAgentSnapshotCompletion completion) override;
    void performAIPageAction(const PageActionProposal& proposal, const Uuid& tabID,
                             PageActionCompletion completion) override;

    // The tab's navigation became a download, and no page has committed since.
    bool navigationBecameDownload(const Uuid& tabID) const;
    const std::optional<PendingWebAppPrompt> pendingWebAppPrompt(const Uuid& tabID) const;

    // --- Page integration (WebViewCoordinatorPageIntegration.cpp) -------------
    // A JavaScript string literal holding the text, quotes included.
    static std::string javaScriptStringLiteral(const std::string& text);
    // The file's name of a document the view shows that is no web page (a
    // PDF, a text file), as its server names it or its address ends.
    static std::optional<std::string> shownFileName(WebKitWebView* view);
    // Asks the page to report its media state now.
    void requestMediaState(const Uuid& tabID) override;
    void toggleMediaMute(const Uuid& tabID) override;
    void toggleMediaPlayback(const Uuid& tabID) override;
    void pauseMediaPlayback(const Uuid& tabID) override;
    void seekMediaBy(const Uuid& tabID, double offsetSeconds) override;
    void seekMediaTo(const Uuid& tabID, double seconds) override;

    // --- Reader mode (WebViewCoordinatorReader.cpp) ------------------------------
    void probeReaderAvailability(const Uuid& tabID) override { probeReaderAvailabilityIfNeeded(tabID); }
    void showReader(const Uuid& tabID) override;
    void hideReader(const Uuid& tabID) override;

    // --- Site security (WebViewCoordinatorSecurity.cpp) ---------------------------
    std::optional<SiteSecuritySummary> siteSecuritySummary(const Uuid& tabID) const override;
    // The server certificate of the view's page; none without TLS.
    static std::optional<SiteSecurityRules::Certificate> certificate(WebKitWebView* webView);

    // --- Downloads (WebViewCoordinatorDownloads.cpp) ------------------------------
    // The download folder; tests point it elsewhere.
    static std::filesystem::path downloadsFolder();
    std::size_t activeDownloadCount() const { return activeDownloads_.size(); }

private:
    friend struct WebViewSignals;

    // The tab's entry, made when missing; and the one there is, if any.
    WebTab& tab(const Uuid& tabID);
    WebTab* findTab(const Uuid& tabID) const;
    // Whether the tab's page now waits on the user's answer to one of its own dialogs.
    std::function<bool()> asksTheUser(const Uuid& tabID) const;
    // Always makes, registers and returns a new web view; loads nothing.
    WebKitWebView* makeWebView(const BrowserTab& tab);
    // Wires a new web view to the coordinator as the tab's page.
    void registerWebView(WebKitWebView* webView, const Uuid& tabID);
    // Ctrl with the wheel over the view steps its own page zoom.
    static void zoomWithControlWheel(WebKitWebView* view);

    // Hibernation steps.
    void hibernateIfNoUnsavedInput(const Uuid& tabID, Date checkedAt, bool pageAnswer);
    void hibernate(const Uuid& tabID, Date idleBefore);
    void presentRestoreOverlay(Image image, const Uuid& tabID, GtkWidget* container);
    void dropRestoreOverlay(WebTabPage& page, bool animated);
    // Fades the page's overlay out after the delay, unless the page has gone.
    void removeRestoreOverlayLater(WebTabPage& page, Seconds delay);
    void finishRestoreIfNeeded(WebKitWebView* webView, bool failed);
    // At most this many pictures are kept, those of hibernated pages first.
    void evictWakeSnapshotsBeyondLimit(const Uuid& keptTabID);
    void restoreInteractionState(WebKitWebView* webView, const Bytes& state);

    // Hosting steps.
    void coverActiveContainerWhileAdopting(WebKitWebView* webView);
    void hideCoveredWebView(const Uuid& tabID);
    void runPresentationScript(const Uuid& tabID, const char* script);

    // Delegate callbacks.
    void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event);
    void onLoadFailed(WebKitWebView* webView, const char* failingURI, const GError* error);
    void onWebProcessTerminated(WebKitWebView* webView);
    void onWebProcessResponsivenessChanged(WebKitWebView* webView);
    GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction* action);
    void spendPopupGesture(WebKitWebView* opener, WebTab& openerTab);
    bool endsUnresponsiveProcess(const Uuid& tabID, WebKitWebView* view);
    void endForDeparture(WebTabPage& page);
    void endProcessUnlessItAnswers(GObjectRef<WebKitWebView> view);
    bool reloadsEndedPage(const Uuid& tabID);
    // The page still has its process to be told, unless it ended.
    void leavePageFullscreen(WebTabPage& page, bool tellsPage = true);
    void noteDeparture(const Uuid& tabID, const Url& url);
    void noteDeparture(const Uuid& tabID, const char* uri);
    void noteFormPost(WebKitWebView* view, WebKitNavigationAction* action);
    // A reload of (or a return to) a page a form posted waits for the user:
    // sending the form again may repeat what it did, an order or a payment.
    bool asksBeforeResending(WebKitWebView* view, WebKitPolicyDecision* decision,
                             WebKitNavigationAction* action);
    void answerResend(const Uuid& tabID, bool resend);
    void noteDeparture(const Uuid& tabID, WebKitBackForwardListItem* item);
    void onClose(WebKitWebView* webView);
    bool onScriptDialog(WebKitWebView* webView, WebKitScriptDialog* dialog);
    void answerScriptDialog(const Uuid& tabID, bool confirmed, const std::optional<std::string>& text,
                            bool stopsDialogs);
    // Answers a waiting dialog as dismissed (a page that is going away may
    // leave) and lets its panel go.
    void dismissScriptDialog(WebTabPage& page);
    // Each panel lies over its page where that page is the one shown, and
    // nowhere while the page is hidden.
    void placeScriptPanels();
    bool onFileChooser(WebKitWebView* webView, WebKitFileChooserRequest* request);
    bool onPermissionRequest(WebKitWebView* webView, WebKitPermissionRequest* request);
    void onScriptMessage(WebTab& tab, const std::string& name, const nlohmann::json& value);
    void reportNavigationFailure(WebKitWebView* webView, const std::optional<std::string>& failingURI,
                                 const LoadError& error);
    // The page's own answer is an error with nothing in it to show: the tab
    // shows the failure instead of saving it. False for anything else.
    bool failsOnErrorResponse(WebKitWebView* webView, WebKitResponsePolicyDecision* decision);
    void updateStore(WebKitWebView* webView, bool isLoading);

    void addUserScriptOnce(const std::string& source, WebTab& tab, bool forMainFrameOnly);
    // Runs the script in the program's script world; its value, or null when it failed.
    void evaluate(WebKitWebView* webView, const std::string& script,
                  std::function<void(const nlohmann::json&)> completion);
    void applyContentRuleList(WebTab& tab);
    void userDefaultsDidChange();
    // Asks the view for the page: a file directly, a server-themed site once its theme cookie is set.
    void requestPage(WebKitWebView* webView, const Url& url, const Uuid& tabID);
    void sendRequest(WebKitWebView* webView, const Url& url);
    // Loads the address a tab comes back with, unless no page could have
    // taken it there: that waits for the user, and the store says why.
    void loadOnItsOwn(const BrowserTab& tab);
    // The body of load, without the wait of a load asked for in a busy turn.
    void loadNow(const Url& url, const Uuid& tabID);
    // Starts the tab's waiting load at once; false when none waits.
    bool startQueuedLoad(const Uuid& tabID);
    void startNextQueuedLoad();
    bool hasQueuedLoads() const;
    void scheduleHibernationScan();

    bool isPrivate_;
    Preferences& preferences_;
    std::shared_ptr<Scheduler> scheduler_;
    GObjectRef<WebKitNetworkSession> privateDataStore_;
    WebEngineStore* store_ = nullptr;
    std::unique_ptr<BrowserStoreEngineAccess> browserStoreAccess_;

    // Every tab the coordinator keeps anything of, by id.
    std::unordered_map<Uuid, std::unique_ptr<WebTab>> tabs_;
    sigc::signal<void()> pageFullscreenChanged_;
    // Loads asked for in a turn that has made a view already wait in their
    // tabs: each new view costs a few milliseconds and may wait on its web
    // process, so opening many tabs at once makes one view per turn, the
    // active tab's first.
    std::uint64_t nextQueuedLoadOrder_ = 0;
    bool madeViewThisTurn_ = false;
    ScopedConnection turnEnded_;
    ScopedConnection queuedLoadsIdle_;
    std::optional<Uuid> hostedActiveTabID_;
    std::optional<Uuid> miniPlayerHostedTabID_;
    // The page left visible under the active one after a switch, and which
    // switch left it there.
    std::optional<Uuid> coveredTabID_;
    unsigned hostingSwitches_ = 0;
    // The pages left since the window was last still, oldest first, each with
    // the width it was shown at.
    std::vector<std::pair<Uuid, double>> wakeSnapshotsDue_;
    ScheduledTask wakeSnapshotsTask_;
    // Made on first use and kept for the coordinator's lifetime.
    std::optional<BrowserAgentDriver> browserAgentDriver_;
    const BrowserAgentDriver& browserAgentDriver();
    GLibPtr<WebKitUserContentFilter, webkit_user_content_filter_unref> contentRuleList_;
    bool appliedTrackingProtection_ = false;
    ScheduledTask hibernationScanTask_;
    // Once a wave of hibernations has settled, the heap they freed goes back.
    ScheduledTask freeMemoryTask_;
    ScopedConnection userDefaultsObserver_;
    WebsiteAppearance websiteAppearance_ = WebsiteAppearance::dark;
    bool systemUsesDarkAppearance_ = false;
    // Set while load makes a view: the appearance is applied after the request.
    bool appearanceFollowsLoad_ = false;
    ServerThemePreparer serverThemePreparer_;
    // Deferred work holds a weak copy and does nothing once this is gone.
    LifetimeToken lifetime_;

    // Page integration steps.
    // Follows the view's title, address, loading flag and progress into the store.
    void observe(WebTab& tab);
    void didStartNavigation(WebKitWebView* webView);
    void didFinishNavigation(WebKitWebView* webView);
    void recordHistoryVisit(WebKitWebView* webView);
    void refreshFavicon(WebKitWebView* webView);
    void forwardWebAppPromptIfNeeded(WebKitWebView* webView);
    void receiveMediaState(const Uuid& tabID, const nlohmann::json& value);
    void installPageScripts(WebTab& tab);
    void probeReaderAvailabilityIfNeeded(const Uuid& tabID);
    void probeReaderAgainLater(WebTabPage& page, const Uuid& tabID);
    void clearReaderState(const Uuid& tabID);
    void realignTabAfterDownloadConversion(WebKitWebView* webView);
    // Downloads of the view's network session come to the coordinator that owns the view.
    void watchDownloads(WebKitNetworkSession* session);
    void adoptDownload(WebKitDownload* download);
    bool decideDownloadDestination(WebKitDownload* download, const std::string& suggestedFilename);
    void downloadDidFinish(WebKitDownload* download);
    void downloadDidFail(WebKitDownload* download, const GError* error);
    void forgetDownloads();
    struct ActiveDownload;
    // A download the coordinator follows: the record the downloads list
    // shares, and the coordinator's handlers of it, which go with the watch.
    struct DownloadWatch {
        std::shared_ptr<ActiveDownload> record;
        std::vector<ScopedSignalHandler> handlers;
        // The list the download was recorded in, once its destination is chosen.
        DownloadsStore* list = nullptr;
    };
    // Connects the coordinator's handlers of a download it follows.
    void connectDownload(WebKitDownload* download, DownloadWatch& watch);
    std::shared_ptr<ActiveDownload> takeActiveDownload(WebKitDownload* download);
    std::map<WebKitDownload*, DownloadWatch> activeDownloads_;
    std::map<WebKitDownload*, std::filesystem::path> downloadDestinations_;
};

} // namespace orvane
