#include "web/WebViewCoordinator.h"

#include "BuildConfig.h"
#include "models/BrowserInternalPage.h"
#include "models/SettingsOption.h"
#include "models/TabAddressRules.h"
#include "models/WebInspectorConfiguration.h"
#include "platform/GLibError.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/StartupTrace.h"
#include "services/pages/NavigationService.h"
#include "services/pages/WebsiteDataStoreRegistry.h"
#include "web/BrowserStoreEngineAccess.h"
#include "web/ContentBlockerService.h"
#include "web/OfflineNetworkSession.h"
#include "web/PageChannel.h"
#include "web/ServerThemedSites.h"
#include "web/WebPageScripts.h"
#include "web/WebTab.h"
#include "web/WebsiteColorSchemeSetting.h"
#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

constexpr const char* strictTrackingProtectionKey = "Orvane.Settings.ZuvOption.StrictTrackingProtection";

bool strictTrackingProtection(const Preferences& preferences) {
    return SettingsOption::boolean(preferences, strictTrackingProtectionKey, true);
}

std::vector<std::string> userLanguages() {
    std::vector<std::string> languages;
    for (const char* const* name = g_get_language_names(); name && *name; ++name) {
        std::string text = *name;
        if (text == "C" || text == "POSIX" || text.find_first_of(".@") != std::string::npos)
            continue;
        std::replace(text.begin(), text.end(), '_', '-');
        if (std::find(languages.begin(), languages.end(), text) == languages.end())
            languages.push_back(text);
    }
    return languages;
}

} // namespace

// --- construction and attachment ---------------------------------------------

WebViewCoordinator::WebViewCoordinator(Privacy privacy, Preferences& preferences,
                                       std::shared_ptr<Scheduler> scheduler)
    : isPrivate_(privacy == Privacy::isPrivate), preferences_(preferences), scheduler_(std::move(scheduler)) {
    // The panels and hosts are gtkmm widgets, whatever started GTK.
    Gtk::init_gtkmm_internals();
    PageChannel::install(pageScriptWorldName());
    if (isPrivate_) {
        privateDataStore_ = adoptGObject(webkit_network_session_new_ephemeral());
        OfflineTestMode::apply(privateDataStore_.get());
    }
    serverThemePreparer_ = ServerThemedSites::prepareServerTheme;
}

WebViewCoordinator::~WebViewCoordinator() {
    detach();
    forgetDownloads();
    purgeAllWebContent();
}

void WebViewCoordinator::attach(BrowserStore& store) {
    auto access = std::make_unique<BrowserStoreEngineAccess>(store);
    attach(*access);
    browserStoreAccess_ = std::move(access);
}

void WebViewCoordinator::attachMiniPlayer(MiniPlayerModel* miniPlayer) {
    if (browserStoreAccess_)
        browserStoreAccess_->setMiniPlayer(miniPlayer);
}

void WebViewCoordinator::attachHoveredLink(HoveredLinkModel* hoveredLink) {
    if (browserStoreAccess_)
        browserStoreAccess_->setHoveredLink(hoveredLink);
}

void WebViewCoordinator::attachPageState(PageStateModel* pageState) {
    if (browserStoreAccess_)
        browserStoreAccess_->setPageState(pageState);
}

void WebViewCoordinator::attach(WebEngineStore& store) {
    store_ = &store;
    userDefaultsObserver_ =
        preferences_.signalChanged().connect([this](const std::string&) { userDefaultsDidChange(); });
    hibernationScanTask_.cancel();
    scheduleHibernationScan();
    auto alive = lifetime_.observer();
    ContentBlockerService::shared().ruleList([this, alive](WebKitUserContentFilter* filter) {
        if (alive.isAlive())
            setContentRuleList(filter);
    });
}

void WebViewCoordinator::detach() {
    store_ = nullptr;
    userDefaultsObserver_.disconnect();
    hibernationScanTask_.cancel();
}

void WebViewCoordinator::scheduleHibernationScan() {
    auto alive = lifetime_.observer();
    hibernationScanTask_ = scheduler_->schedule(Seconds(scanInterval), [this, alive] {
        if (!alive.isAlive())
            return;
        hibernateIdleWebViews();
        if (alive.isAlive() && store_)
            scheduleHibernationScan();
    });
}

// --- tracker rules -------------------------------------------------------------

void WebViewCoordinator::setContentRuleList(WebKitUserContentFilter* filter) {
    if (contentRuleList_ || !filter)
        return;
    contentRuleList_.reset(webkit_user_content_filter_ref(filter));
    if (!strictTrackingProtection(preferences_))
        return;
    appliedTrackingProtection_ = true;
    for (auto& [id, tab] : tabs_)
        if (tab->page)
            webkit_user_content_manager_add_filter(tab->page->manager.get(), contentRuleList_.get());
}

void WebViewCoordinator::applyContentRuleList(WebTab& tab) {
    if (!contentRuleList_ || !strictTrackingProtection(preferences_))
        return;
    webkit_user_content_manager_remove_filter(tab.page->manager.get(), contentRuleList_.get());
    webkit_user_content_manager_add_filter(tab.page->manager.get(), contentRuleList_.get());
}

void WebViewCoordinator::userDefaultsDidChange() {
    if (!contentRuleList_)
        return;
    bool wanted = strictTrackingProtection(preferences_);
    if (wanted == appliedTrackingProtection_)
        return;
    appliedTrackingProtection_ = wanted;
    for (auto& [id, tab] : tabs_) {
        if (!tab->page)
            continue;
        webkit_user_content_manager_remove_all_filters(tab->page->manager.get());
        if (appliedTrackingProtection_)
            webkit_user_content_manager_add_filter(tab->page->manager.get(), contentRuleList_.get());
    }
}

// --- data stores and request rules ----------------------------------------------

namespace {

// A session is held here until no Space uses its store; then only for as
// long as a web view, a download or a clear still holds it, so that no
// second session ever opens the same folders.
struct SharedDataStore {
    GObjectRef<WebKitNetworkSession> held;
    WebKitNetworkSession* session = nullptr;
};

// Never destroyed: the sessions it holds live until the process ends.
std::unordered_map<Uuid, SharedDataStore>& dataStoresByIdentifier() {
    static auto* sessions = new std::unordered_map<Uuid, SharedDataStore>();
    return *sessions;
}

} // namespace

WebKitNetworkSession* WebViewCoordinator::sharedDataStore(const Uuid& identifier) {
    auto& dataStores = dataStoresByIdentifier();
    if (auto found = dataStores.find(identifier); found != dataStores.end())
        return found->second.session;
    WebsiteDataStoreRegistry::registerIdentifier(identifier);
    auto dataDirectory = WebsiteDataStoreRegistry::dataDirectory(identifier).string();
    auto cacheDirectory = WebsiteDataStoreRegistry::cacheDirectory(identifier).string();
    WebKitNetworkSession* session = webkit_network_session_new(dataDirectory.c_str(), cacheDirectory.c_str());
    // WebKit keeps cookies in memory unless told where to store them: the
    // sites' sign-ins would end with every run. Kept in the store's own data
    // folder, they go when its data does.
    const auto cookies = WebsiteDataStoreRegistry::cookieFile(identifier);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    OfflineTestMode::apply(session);
    g_object_weak_ref(
        G_OBJECT(session),
        [](gpointer, GObject* gone) {
            std::erase_if(dataStoresByIdentifier(),
                          [&](const auto& entry) { return G_OBJECT(entry.second.session) == gone; });
        },
        nullptr);
    dataStores.emplace(identifier, SharedDataStore{adoptGObject(session), session});
    return session;
}

bool WebViewCoordinator::holdsDataStore(const Uuid& identifier) {
    return dataStoresByIdentifier().contains(identifier);
}

void WebViewCoordinator::releaseDataStore(const Uuid& identifier) {
    auto& dataStores = dataStoresByIdentifier();
    auto found = dataStores.find(identifier);
    if (found == dataStores.end())
        return;
    // Out of the entry first: the last reference takes the entry with it.
    GObjectRef<WebKitNetworkSession> last = std::move(found->second.held);
}

const std::string& WebViewCoordinator::browserUserAgentApplicationName() {
    static const std::string name = std::string("Orvane/") + ORVANE_VERSION;
    return name;
}

std::string WebViewCoordinator::acceptLanguageHeader(const std::vector<std::string>& languages) {
    std::string header;
    for (std::size_t index = 0; index < languages.size(); ++index) {
        if (index > 0) {
            double weight = std::max(0.1, 1.0 - 0.1 * static_cast<double>(index));
            char text[16];
            std::snprintf(text, sizeof text, ";q=%.1f", weight);
            header += ", " + languages[index] + text;
        } else {
            header = languages[index];
        }
    }
    return header.empty() ? "en-US" : header;
}

std::string WebViewCoordinator::preferredAcceptLanguageHeader() {
    return acceptLanguageHeader(userLanguages());
}

const char* WebViewCoordinator::pageScriptWorldName() {
    return "Orvane";
}
const char* WebViewCoordinator::browserAgentContentWorldName() {
    return "OrvaneBrowserAgent";
}

// --- making and registering web views ---------------------------------------------

WebTab& WebViewCoordinator::tab(const Uuid& tabID) {
    auto& slot = tabs_[tabID];
    if (!slot)
        slot = std::make_unique<WebTab>(*this, tabID);
    return *slot;
}

WebTab* WebViewCoordinator::findTab(const Uuid& tabID) const {
    auto found = tabs_.find(tabID);
    return found == tabs_.end() ? nullptr : found->second.get();
}

WebKitWebView* WebViewCoordinator::existingWebView(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page ? tab->page->view.get() : nullptr;
}

std::optional<Uuid> WebViewCoordinator::tabID(WebKitWebView* webView) const {
    // A view being taken down is no longer its tab's.
    WebTab* tab = WebTab::of(webView);
    if (!tab || &tab->coordinator != this || !tab->page || tab->page->view.get() != webView)
        return std::nullopt;
    return tab->id;
}

std::vector<Uuid> WebViewCoordinator::loadedTabIDs() const {
    std::vector<Uuid> ids;
    for (const auto& [id, tab] : tabs_)
        if (tab->page)
            ids.push_back(id);
    return ids;
}

bool WebViewCoordinator::isHibernated(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->hibernatedState;
}

bool WebViewCoordinator::isRestoring(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page && tab->page->restoring;
}

bool WebViewCoordinator::hasRestoreOverlay(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page && tab->page->restoreOverlay;
}

bool WebViewCoordinator::navigationBecameDownload(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab && tab->page && tab->page->becameDownload;
}

WebKitWebView* WebViewCoordinator::webView(const BrowserTab& tab) {
    if (auto* existing = existingWebView(tab.id))
        return existing;
    if (startQueuedLoad(tab.id))
        if (auto* started = existingWebView(tab.id))
            return started;
    WebKitWebView* view = makeWebView(tab);
    WebTab& kept = this->tab(tab.id);
    webkit_web_view_set_zoom_level(view, std::exchange(kept.hibernatedZoom, 1.0));
    if (kept.hibernatedState) {
        const Bytes state = *std::exchange(kept.hibernatedState, std::nullopt);
        kept.page->restoring = true;
        restoreInteractionState(view, state);
    } else if (tab.url) {
        loadOnItsOwn(tab);
    }
    return view;
}

WebKitWebView* WebViewCoordinator::makeWebView(const BrowserTab& tab) {
    WebKitNetworkSession* session = privateDataStore_.get();
    if (!session)
        session = sharedDataStore(store_ ? store_->dataStoreID(tab.spaceID) : tab.spaceID);

    auto settings = adoptGObject(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    webkit_settings_set_user_agent_with_application_details(settings.get(), "Orvane", ORVANE_VERSION);
    auto manager = adoptGObject(webkit_user_content_manager_new());
    auto view = GObjectRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings",
                                     settings.get(), "user-content-manager", manager.get(), nullptr)));
    registerWebView(view.get(), tab.id);
    return view.get(); // the entry holds it now
}

void WebViewCoordinator::registerWebView(WebKitWebView* view, const Uuid& tabID) {
    keepEngineHelpersOutOfTabOrder(GTK_WIDGET(view));
    zoomWithControlWheel(view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Swipe navigation is turned on while the view is realized in a window:
    // WebKit crashes navigating a view that has it on but sits in no window.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings,
                                                                gtk_widget_get_realized(GTK_WIDGET(view)));
    // Read once per process: a change applies from the next launch.
    static const bool inspectable = WebInspectorConfiguration::isEnabled(preferences_);
    webkit_settings_set_enable_developer_extras(settings, inspectable);
    if (!appearanceFollowsLoad_)
        applyWebsiteAppearance(view);

    WebTab& tab = this->tab(tabID);
    if (tab.page)
        removeWebView(tabID, HibernationData::keep);
    tab.page = std::make_unique<WebTabPage>(tab, view);
    applyContentRuleList(tab);
    // The page scripts of the engine's page integration join this list.
    addUserScriptOnce(pageScriptSource("EditableStateObserver.js"), tab, false);
    addUserScriptOnce(pageScriptSource("FocusedTextFieldObserver.js"), tab, false);
    installPageScripts(tab);

    WebViewSignals::connect(tab);
    observe(tab);
    watchDownloads(webkit_web_view_get_network_session(view));
}

void WebViewCoordinator::addUserScriptOnce(const std::string& source, WebTab& tab, bool forMainFrameOnly) {
    if (source.empty() || !tab.page->scriptSources.insert(source).second)
        return;
    GLibPtr<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new_for_world(
        source.c_str(),
        forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pageScriptWorldName(), nullptr, nullptr));
    webkit_user_content_manager_add_script(tab.page->manager.get(), script.get());
}

// --- loading --------------------------------------------------------------------------

void WebViewCoordinator::load(const Url& url, const Uuid& tabID) {
    // The program draws the welcome page itself: the page it covers stops
    // where it is, and nothing is left loading.
    if (url == BrowserInternalPage::welcomeURL()) {
        if (WebTab* known = findTab(tabID))
            known->queuedLoad.reset();
        stopLoading(tabID);
        if (store_)
            store_->setLoading(false, tabID);
        return;
    }
    if (WebTab* queued = findTab(tabID); queued && queued->queuedLoad) {
        queued->queuedLoad->url = url;
        return;
    }
    if (madeViewThisTurn_ && store_ && !existingWebView(tabID) && !isHibernated(tabID)) {
        tab(tabID).queuedLoad = WebTab::QueuedLoad{url, nextQueuedLoadOrder_++};
        if (!queuedLoadsIdle_.connected())
            // Ahead of the frame clock, which a window that keeps animating on
            // a slow machine always has due; input still comes first.
            queuedLoadsIdle_ = Glib::signal_idle().connect(
                [this] {
                    // One view a turn, whoever made it.
                    if (!madeViewThisTurn_)
                        startNextQueuedLoad();
                    return hasQueuedLoads();
                },
                Glib::PRIORITY_HIGH_IDLE);
        return;
    }
    loadNow(url, tabID);
}

bool WebViewCoordinator::hasQueuedLoads() const {
    return std::any_of(tabs_.begin(), tabs_.end(), [](const auto& item) { return item.second->queuedLoad; });
}

bool WebViewCoordinator::startQueuedLoad(const Uuid& tabID) {
    WebTab* queued = findTab(tabID);
    if (!queued || !queued->queuedLoad)
        return false;
    const Url url = std::exchange(queued->queuedLoad, std::nullopt)->url;
    loadNow(url, tabID);
    return true;
}

void WebViewCoordinator::startNextQueuedLoad() {
    // The page in front first, then in the order asked.
    const auto active = store_ ? store_->activeTabID() : std::nullopt;
    if (active && startQueuedLoad(*active))
        return;
    const WebTab* first = nullptr;
    for (const auto& [id, tab] : tabs_)
        if (tab->queuedLoad && (!first || tab->queuedLoad->order < first->queuedLoad->order))
            first = tab.get();
    if (first)
        startQueuedLoad(first->id);
}

void WebViewCoordinator::loadNow(const Url& url, const Uuid& tabID) {
    if (WebTab* known = findTab(tabID); known && known->page) {
        known->page->broughtBackURL.reset();
        known->page->keepsTabTitleFor.reset();
    }
    std::optional<NavigationService::WebAppPromptTarget> prompt;
    if (store_)
        prompt = NavigationService().webAppPromptForwardingTarget(url);

    // Turning the process-wide appearance over reloads GTK's theme: a view
    // made here has it turned once its load has been asked for. Its page is
    // made later, in a web process that is still starting, and is dark from
    // its first script on.
    appearanceFollowsLoad_ = true;
    WebKitWebView* view = existingWebView(tabID);
    const bool madeHere = !view;
    if (!view && store_) {
        const auto& tabs = store_->tabs();
        auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == tabID; });
        if (tab != tabs.end())
            view = isHibernated(tabID) ? webView(*tab) : makeWebView(*tab);
    }
    if (!view) {
        BrowserTab::Fields fields;
        fields.id = tabID;
        fields.title = url.absoluteString();
        fields.url = url;
        fields.spaceID = store_ ? store_->activeSpaceID() : Uuid::random();
        fields.lastAccessedAt = scheduler_->now();
        fields.hasBeenActivated = true;
        view = makeWebView(BrowserTab(fields));
    }
    appearanceFollowsLoad_ = false;
    if (prompt)
        tab(tabID).page->webAppPrompt = PendingWebAppPrompt{prompt->providerID, prompt->query};
    else
        tab(tabID).page->webAppPrompt.reset();
    requestPage(view, url, tabID);
    // A page whose process no longer answers would never begin to leave.
    if (!madeHere && !webkit_web_view_get_is_web_process_responsive(view))
        endForDeparture(*tab(tabID).page);
    if (madeHere) {
        applyWebsiteAppearance(view);
        madeViewThisTurn_ = true;
        if (!turnEnded_.connected())
            turnEnded_ = Glib::signal_idle().connect(
                [this] {
                    madeViewThisTurn_ = false;
                    return false;
                },
                Glib::PRIORITY_HIGH);
    }
}

void WebViewCoordinator::requestPage(WebKitWebView* view, const Url& url, const Uuid& tabID) {
    WebTabPage& page = *tab(tabID).page;
    noteDeparture(tabID, url);
    if (url.isFileURL()) {
        page.appearanceNavigationToken.reset();
        webkit_web_view_load_uri(view, url.absoluteString().c_str());
        return;
    }
    if (serverThemePreparer_) {
        Uuid token = Uuid::random();
        page.appearanceNavigationToken = token;
        auto alive = lifetime_.observer();
        auto completion = [this, alive, tabID, token, url, view] {
            if (!alive.isAlive() || existingWebView(tabID) != view)
                return;
            WebTabPage& current = *findTab(tabID)->page;
            if (current.appearanceNavigationToken != token)
                return;
            current.appearanceNavigationToken.reset();
            sendRequest(view, url);
        };
        if (serverThemePreparer_(url, webkit_web_view_get_network_session(view), usesDarkWebsiteAppearance(),
                                 completion))
            return;
    }
    page.appearanceNavigationToken.reset();
    sendRequest(view, url);
}

void WebViewCoordinator::sendRequest(WebKitWebView* view, const Url& url) {
    auto request = adoptGObject(webkit_uri_request_new(url.absoluteString().c_str()));
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request.get()))
        soup_message_headers_replace(headers, "Accept-Language", preferredAcceptLanguageHeader().c_str());
    webkit_web_view_load_request(view, request.get());
    StartupTrace::mark("page requested");
}

void WebViewCoordinator::ensureLoaded(const BrowserTab& tab) {
    if (tab.isWelcomePage())
        return;
    if (WebTab* known = findTab(tab.id); known && known->page && known->page->awaitsFirstLoad)
        return;
    // Shown now: its waiting load is the page the user asked for.
    if (startQueuedLoad(tab.id))
        return;
    const bool madeHere = !existingWebView(tab.id);
    webView(tab); // made when missing
    WebTabPage& page = *this->tab(tab.id).page;
    if (madeHere && tab.url) {
        page.broughtBackURL = *tab.url;
        page.keepsTabTitleFor = *tab.url;
    }
    // A page whose web process ended shows its recovery page until the user
    // asks for it again; a load here would add its address to its history.
    if (page.restoring || !tab.url || page.becameDownload || page.processGone)
        return;
    if (page.shownAddress() == tab.url->absoluteString())
        return;
    // The page went elsewhere by itself (back, forward, a link) and the store
    // hears of it on the next turn: its old address is not loaded again.
    if (page.storeUpdateQueued)
        return;
    // Asked for already and still on its way, or failed with the recovery page
    // shown: loading it again on every refresh would never end while it fails.
    if (page.requestedURL == *tab.url)
        return;
    loadOnItsOwn(tab);
    if (WebTabPage* loading = this->tab(tab.id).page.get()) {
        loading->broughtBackURL = *tab.url;
        loading->keepsTabTitleFor = *tab.url;
    }
}

void WebViewCoordinator::loadOnItsOwn(const BrowserTab& tab) {
    if (TabAddressRules::loadsOnItsOwn(*tab.url, tab.userOpenedFile)) {
        load(*tab.url, tab.id);
        return;
    }
    // Counts as asked for: the refreshes that follow leave the tab as it is.
    if (WebTabPage* page = this->tab(tab.id).page.get())
        page->requestedURL = *tab.url;
    if (store_)
        store_->holdBackAddress(tab.id, *tab.url);
}

void WebViewCoordinator::removeWebView(const Uuid& tabID, HibernationData hibernationData) {
    if (store_)
        store_->setLoading(false, tabID);
    auto found = tabs_.find(tabID);
    if (found == tabs_.end())
        return;
    // Discarded, the tab goes whole; kept, only its page goes.
    std::unique_ptr<WebTab> dropped;
    if (hibernationData == HibernationData::discard) {
        dropped = std::move(found->second);
        tabs_.erase(found);
    }
    WebTab& tab = dropped ? *dropped : *found->second;
    tab.queuedLoad.reset();
    if (!tab.page)
        return;
    std::unique_ptr<WebTabPage> page = std::move(tab.page);
    dropRestoreOverlay(*page, false);
    dismissScriptDialog(*page);
    clearReaderState(tabID);
    // A page that goes full screen takes the window's full screen with it:
    // WebKit says nothing of a view that goes.
    GObjectRef<GtkWindow> fullscreenWindow;
    if (page->fullscreen)
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page->view.get())); root && GTK_IS_WINDOW(root))
            fullscreenWindow = GObjectRef<GtkWindow>::ref(GTK_WINDOW(root));
    const bool wasFullscreen = page->fullscreen;
    // A loop on stopped dialogs runs on once its page is gone, and holds the
    // web process a pop-up or its opener still shows: that process is ended.
    GObjectRef<WebKitWebView> looping;
    if (hibernationData == HibernationData::discard && page->scriptDialogsStopped && page->unseenDialogAt &&
        scheduler_->now() - *page->unseenDialogAt < std::chrono::seconds(2) &&
        page->webProcess.use_count() > 1)
        looping = refGObject(page->view.get());
    GObjectRef<WebKitWebView> alone;
    if (hibernationData == HibernationData::discard && page->webProcess.use_count() == 1)
        alone = refGObject(page->view.get());
    // The page takes its view down as it goes.
    page.reset();
    if (alone)
        endProcessUnlessItAnswers(std::move(alone));
    // Once the close is over: the tab shown next then loads afresh.
    if (looping)
        Glib::signal_idle().connect_once(
            [looping = std::move(looping)] { webkit_web_view_terminate_web_process(looping.get()); });
    if (hostedActiveTabID_ == tabID)
        hostedActiveTabID_.reset();
    if (miniPlayerHostedTabID_ == tabID)
        miniPlayerHostedTabID_.reset();
    if (fullscreenWindow)
        gtk_window_unfullscreen(fullscreenWindow.get());
    if (wasFullscreen)
        pageFullscreenChanged_.emit();
}

// A process whose page script never ends reads nothing, not even that its
// last page has closed, and would take a core for good: one that does not
// answer soon is ended.
void WebViewCoordinator::endProcessUnlessItAnswers(GObjectRef<WebKitWebView> view) {
    auto waiting = std::make_shared<GObjectRef<WebKitWebView>>(std::move(view));
    PageChannel::evaluate(waiting->get(), pageScriptWorldName(), "0",
                          [waiting](PageChannel::Result) { waiting->reset(); });
    constexpr Seconds answerWait(2);
    scheduler_->schedule(answerWait, [waiting] {
        if (auto unanswered = std::exchange(*waiting, {}))
            webkit_web_view_terminate_web_process(unanswered.get());
    });
}

void WebViewCoordinator::removeWebsiteData(const Uuid& dataStoreID) {
    WebKitWebsiteDataManager* manager =
        webkit_network_session_get_website_data_manager(sharedDataStore(dataStoreID));
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Uuid> dataStoreID(static_cast<Uuid*>(data));
            GLibError error;
            if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                          error.out()))
                Log::failure("remove a Space's website data", error.message());
            // No Space uses the store any more.
            releaseDataStore(*dataStoreID);
        },
        new Uuid(dataStoreID));
}

void WebViewCoordinator::purgeAllWebContent() {
    hibernationScanTask_.cancel();
    while (!tabs_.empty()) {
        // A copy: the key goes with the entry the removal erases.
        const Uuid tabID = tabs_.begin()->first;
        removeWebView(tabID, HibernationData::discard);
    }
}

const std::optional<WebViewCoordinator::PendingWebAppPrompt>
WebViewCoordinator::pendingWebAppPrompt(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page)
        return std::nullopt;
    return tab->page->webAppPrompt;
}

// --- navigation -------------------------------------------------------------------------

WebViewCoordinator::NavigationState WebViewCoordinator::navigationState(const Uuid& tabID) const {
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return {};
    return {webkit_web_view_can_go_back(view) != FALSE, webkit_web_view_can_go_forward(view) != FALSE};
}

bool WebViewCoordinator::keepsPageUnderFailedLoad(const Uuid& tabID) const {
    const WebTab* tab = findTab(tabID);
    return tab && tab->page && tab->page->failedOverShownPage;
}

void WebViewCoordinator::goBack(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID)) {
        noteDeparture(tabID,
                      webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view)));
        webkit_web_view_go_back(view);
    }
}

void WebViewCoordinator::goForward(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID)) {
        noteDeparture(tabID,
                      webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(view)));
        webkit_web_view_go_forward(view);
    }
}

void WebViewCoordinator::reload(const Uuid& tabID) {
    if (reloadsEndedPage(tabID))
        return;
    if (auto* view = existingWebView(tabID); view && !endsUnresponsiveProcess(tabID, view)) {
        noteDeparture(tabID, webkit_web_view_get_uri(view));
        webkit_web_view_reload(view);
    }
}

// A view whose web process ended out of sight does nothing when told to
// reload: going to its current entry starts a process and loads the page
// where it stood in its history.
bool WebViewCoordinator::reloadsEndedPage(const Uuid& tabID) {
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page || !tab->page->processGone)
        return false;
    WebKitWebView* view = tab->page->view.get();
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    if (!current)
        return false;
    noteDeparture(tabID, current);
    webkit_web_view_go_to_back_forward_list_item(view, current);
    return true;
}

void WebViewCoordinator::reloadFromOrigin(const Uuid& tabID) {
    if (reloadsEndedPage(tabID))
        return;
    if (auto* view = existingWebView(tabID); view && !endsUnresponsiveProcess(tabID, view)) {
        noteDeparture(tabID, webkit_web_view_get_uri(view));
        webkit_web_view_reload_bypass_cache(view);
    }
}

void WebViewCoordinator::noteDeparture(const Uuid& tabID, const Url& url) {
    if (WebTab* tab = findTab(tabID); tab && tab->page) {
        tab->page->departure = WebTabPage::Departure{url, scheduler_->now()};
        // The user's own load may ask for the camera afresh.
        tab->page->refusedCaptureOrigin.reset();
    }
}

void WebViewCoordinator::noteDeparture(const Uuid& tabID, const char* uri) {
    if (auto url = uri ? Url::parse(uri) : std::nullopt)
        noteDeparture(tabID, *url);
}

void WebViewCoordinator::noteDeparture(const Uuid& tabID, WebKitBackForwardListItem* item) {
    noteDeparture(tabID, item ? webkit_back_forward_list_item_get_uri(item) : nullptr);
}

// A page whose process no longer answers would never hear of a reload: the
// process is ended, and its end reloads the shown page or puts the recovery
// page in place. One that still answers is watched until the reload begins.
bool WebViewCoordinator::endsUnresponsiveProcess(const Uuid& tabID, WebKitWebView* view) {
    WebTabPage& page = *findTab(tabID)->page;
    if (webkit_web_view_get_is_web_process_responsive(view)) {
        page.reloadAskedAt = scheduler_->now();
        return false;
    }
    page.reloadAskedAt.reset();
    webkit_web_view_terminate_web_process(view);
    return true;
}

void WebViewCoordinator::stopLoading(const Uuid& tabID) {
    if (auto* view = existingWebView(tabID))
        webkit_web_view_stop_loading(view);
}

// --- website appearance -----------------------------------------------------------------

bool WebViewCoordinator::usesDarkWebsiteAppearance() const {
    switch (websiteAppearance_) {
    case WebsiteAppearance::automatic:
        return systemUsesDarkAppearance_;
    case WebsiteAppearance::light:
        return false;
    case WebsiteAppearance::dark:
        return true;
    }
    return true;
}

void WebViewCoordinator::updateWebsiteAppearance(WebsiteAppearance appearance,
                                                 bool systemUsesDarkAppearance) {
    if (websiteAppearance_ == appearance && systemUsesDarkAppearance_ == systemUsesDarkAppearance)
        return;
    websiteAppearance_ = appearance;
    systemUsesDarkAppearance_ = systemUsesDarkAppearance;
    for (auto& [id, tab] : tabs_)
        if (tab->page)
            applyWebsiteAppearance(tab->page->view.get());
    refreshServerThemeOverrides();
}

void WebViewCoordinator::applyWebsiteAppearance(WebKitWebView*) {
    // WebKitGTK asks pages for their colour scheme from the process-wide GTK
    // setting, so the choice is applied there; the program's own interface
    // takes its colours from each window's scheme and does not follow it.
    WebsiteColorSchemeSetting::apply(usesDarkWebsiteAppearance());
}

void WebViewCoordinator::refreshServerThemeOverrides() {
    if (!serverThemePreparer_)
        return;
    for (auto& [tabID, tab] : tabs_) {
        if (!tab->page)
            continue;
        WebTabPage& page = *tab->page;
        const char* uri = webkit_web_view_get_uri(page.view.get());
        auto url = uri ? Url::parse(uri) : std::nullopt;
        if (!url)
            continue;
        Uuid token = Uuid::random();
        const std::optional<Uuid> previousToken = page.appearanceNavigationToken;
        page.appearanceNavigationToken = token;
        auto alive = lifetime_.observer();
        WebKitWebView* view = page.view.get();
        Uuid id = tabID;
        auto completion = [this, alive, id, token, view] {
            if (!alive.isAlive() || existingWebView(id) != view)
                return;
            WebTabPage& current = *findTab(id)->page;
            if (current.appearanceNavigationToken != token)
                return;
            current.appearanceNavigationToken.reset();
            webkit_web_view_reload(view);
        };
        if (!serverThemePreparer_(*url, webkit_web_view_get_network_session(view),
                                  usesDarkWebsiteAppearance(), completion))
            // Not a server-themed page: leave any waiting load as it was.
            page.appearanceNavigationToken = previousToken;
    }
}

} // namespace orvane
