#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"
#include "platform/GObjectRef.h"
#include "platform/Image.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/ScopedSource.h"
#include "web/ScriptDialogPanel.h"
#include "web/WebViewCoordinator.h"

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

struct WebTabPage;

// The engine's side of one tab, as its window's coordinator keeps it: the
// tab's web view while it has one, with everything that lasts as long as that
// view (its signal handlers, its timers, its page's state), and what the tab
// keeps while it has none (its hibernated page, the
// picture shown while that wakes, its last crashed web process, its load
// waiting for a turn). The coordinator keeps one per tab it knows of;
// dropping it drops all of that, so a closed tab leaves nothing behind.
class WebTab {
public:
    WebTab(WebViewCoordinator& coordinator, const Uuid& id) : coordinator(coordinator), id(id) {}
    WebTab(const WebTab&) = delete;
    WebTab& operator=(const WebTab&) = delete;

    // The tab a web view was made for, while the view is its tab's; none for
    // a view no coordinator keeps.
    static WebTab* of(WebKitWebView* view);

    WebViewCoordinator& coordinator;
    const Uuid id;

    // The live web view and its page's state; none while the tab is unloaded
    // or hibernated.
    std::unique_ptr<WebTabPage> page;

    // The page's session state (its back-forward list) while it hibernates.
    std::optional<Bytes> hibernatedState;
    // Its page zoom, which the session state does not hold.
    double hibernatedZoom = 1.0;
    // The page as last shown, covering it while it wakes; empty when none.
    Image wakeSnapshot;
    // When the page's web process last ended under it: a second end within
    // a minute is not reloaded.
    std::optional<Date> lastWebProcessTermination;
    // A load asked for in a turn that had made a view already, with its place
    // in the line.
    struct QueuedLoad {
        Url url;
        std::uint64_t order = 0;
    };
    std::optional<QueuedLoad> queuedLoad;
};

// A tab's live web view and what its page holds while it lives, the
// handler of the program's page script messages included. Going, it takes
// the view down: its signal handlers first, then its load, its page and its
// place in a host.
struct WebTabPage {
    WebTabPage(WebTab& tab, WebKitWebView* view);
    ~WebTabPage();
    WebTabPage(const WebTabPage&) = delete;
    WebTabPage& operator=(const WebTabPage&) = delete;

    // The address of the page shown: WebKit's, but after the user stayed on
    // a page a load asked to leave, the page's own.
    std::optional<std::string> shownAddress() const;

    // The messages the program's page scripts post.
    static constexpr const char* messageHandlerNames[] = {"orvaneMediaState", "orvaneLinkHover",
                                                          "orvaneEditableState", "orvaneFocusedTextField"};

    GObjectRef<WebKitWebView> view;
    GObjectRef<WebKitUserContentManager> manager;
    std::set<std::string> scriptSources; // what addUserScriptOnce installed
    // Held by every live view of one web process: a pop-up shares its opener's.
    std::shared_ptr<const int> webProcess = std::make_shared<const int>(0);
    std::function<void(bool)> pendingFind;
    // A search selected a match since the last find ended: the page's
    // selection is a match, not the caret of a field the user was typing in.
    bool findSelectedMatch = false;
    // The page's current user gesture has opened its one pop-up.
    bool popupGestureSpent = false;
    // The site's sign-in the engine asks for in its own prompt over the page,
    // until it is answered: Escape cancels it, as Cancel does.
    GObjectRef<WebKitAuthenticationRequest> signIn;
    // The page's dialog waiting for the user, and the panel over the page that asks.
    GLibPtr<WebKitScriptDialog, webkit_script_dialog_unref> scriptDialog;
    std::unique_ptr<ScriptDialogPanel> scriptPanel;
    // A reload or return to a page a form posted, held until the user says
    // whether to send the form again; its panel is scriptPanel.
    GObjectRef<WebKitPolicyDecision> resendDecision;
    // The address a form was last posted to, until a page commits; then
    // whether the page shown is that form's answer, which waking the page
    // from its kept state would post again.
    std::optional<std::string> postedURI;
    bool showsFormAnswer = false;
    // The dialogs of the page's origin so far; once stopped, they are answered unseen.
    std::string scriptDialogOrigin;
    int scriptDialogCount = 0;
    bool scriptDialogsStopped = false;
    // The origin whose camera or microphone request the user refused: while
    // the tab stays on it, it is refused again without asking, until the
    // user loads a page in the tab.
    std::optional<std::string> refusedCaptureOrigin;

    // A pop-up's view before its first page: it is not loaded from the tab.
    bool awaitsFirstLoad = false;
    // The page's navigation became a download; cleared when a page commits.
    bool becameDownload = false;
    // The address the view was last sent to, until a page commits: a view
    // whose first load fails reports no address at all, and its tab must keep
    // the one that failed.
    std::optional<Url> requestedURL;
    // An address on a port the engine refuses, which it shows as a blank
    // page: the tab keeps the address, under its error page, until the next
    // load starts.
    std::optional<Url> refusedPortURL;
    // The last load failed before it committed, over a page the view still
    // shows; cleared when a load starts or commits.
    bool failedOverShownPage = false;
    // The page's web process has ended and no load has started since: the
    // view then reports no title or address, and its tab keeps its own.
    bool processGone = false;
    // When the user asked for a reload that the page's process has not
    // begun: a process that stops answering soon after (a page script that
    // never ends) is ended, so that the page loads afresh.
    std::optional<Date> reloadAskedAt;
    // Where the user last asked the page to go (a reload, an address, back or
    // forward), until a load begins. A page whose stopped dialogs keep coming
    // after that runs a loop that never lets it go: its process is ended and
    // the tab loads this instead.
    struct Departure {
        Url url;
        Date askedAt;
    };
    std::optional<Departure> departure;
    // Its process was ended for that departure: no crash to tell of.
    bool endedForDeparture = false;
    // When a stopped dialog of the page was last answered unseen.
    std::optional<Date> unseenDialogAt;
    // The stored page being brought back (a restored session, a woken tab):
    // its load is no visit.
    std::optional<Url> broughtBackURL;
    // The stored page being brought back, until it names itself or the view
    // shows another page: its tab keeps its title meanwhile, also while the
    // load fails.
    std::optional<Url> keepsTabTitleFor;
    // The prompt typed into a provider web app once its page has loaded.
    std::optional<WebViewCoordinator::PendingWebAppPrompt> webAppPrompt;
    // The load or reload waiting for the theme cookie of a server-themed site;
    // only the latest one goes ahead.
    std::optional<Uuid> appearanceNavigationToken;
    // Restoring a hibernated page, and the picture over it meanwhile.
    bool restoring = false;
    GObjectRef<GtkWidget> restoreOverlay;
    // The frames whose typed input is not saved, as the page's script reports them.
    std::set<std::string> framesWithUnsavedInput;
    // The page's focused element takes typed text.
    bool editingText = false;
    // The page shows an element full screen.
    bool fullscreen = false;
    // The user closed the tab: it closes once the engine says the page lets it go.
    std::function<void()> pendingClose;
    // While the engine is asked: one with no page process to ask lets the tab go at once.
    bool askingEngineToClose = false;
    // The wait for this ask's answer; an earlier ask's never closes the tab.
    ScheduledTask closeAnswerWait;
    // Counts the asks, so that an earlier ask's late answer cannot close the
    // tab for one asked since.
    unsigned closeAsks = 0;
    // The user chose to stay on the page when a load asked to leave it; the
    // load is over, whatever WebKit says, until the next one starts.
    bool stayedOnPage = false;
    // Where the page is then, as it says: WebKit goes on naming the address
    // the load was for.
    std::optional<Url> stayedURL;
    // Asked whether the page reads as an article, since its last navigation.
    bool readerProbed = false;
    // A page that builds its article after loading is asked again a few
    // times; the count and the navigation the asking belongs to.
    std::size_t readerProbeRetries = 0;
    unsigned readerNavigation = 0;
    // The view's state is read on the next turn: one read however many
    // properties changed in this one.
    ScopedSource storeUpdate;
    bool storeUpdateQueued = false;
    // The handlers of the view, its content manager and its find controller;
    // each has the WebTab as its data.
    std::vector<ScopedSignalHandler> handlers;
    // Timers about this page (its restore overlay's) do nothing once it is gone.
    LifetimeToken lifetime;
};

// The GObject callbacks of a tab's web view; each finds its WebTab in its user data.
struct WebViewSignals {
    static void connect(WebTab& tab);
};

} // namespace orvane
