/*
 * Shows a sign-in page in a window of its own and gives the request at most one answer: a callback
 * address or an error. present() builds the view and window and starts the load; decidePolicy()
 * lets the callback's navigation go ahead, and its failed load comes back through
 * handleMainFrameLoadFailure() as the answer. hasResolved_ lets the first outcome through and
 * holds back later ones. Outcomes lead through close() to tearDown(), which reports to onFinish_.
 * The requester may delete the controller while it is being answered, so lifetime_ is asked before
 * going on.
 */
#include "views/account/WebAuthenticationSessionWindowController.h"

#include "BuildConfig.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "services/cloud/AuthenticationSessionPresenter.h"
#include "views/ui/PointerButtonGuard.h"
#include "web/OfflineNetworkSession.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>

#include <utility>

namespace orvane::views {

namespace {

constexpr const char* logCategory = "WebAuthenticationHost";
constexpr double loadTimeoutSeconds = 60;

// The fields are copied, so the caller may free the GError afterwards. A null message becomes an
// empty text, as a std::string cannot be built from null.
CloudError errorFrom(const GError* error) {
    return CloudError::Transport{error->domain, error->code, error->message ? error->message : "", {}};
}

// A window or view is let go on the next turn of the loop, never inside
// one of its own signals.
template <class T> void releaseSoon(std::unique_ptr<T> object) {
    if (!object)
        return;
    // A slot must be copyable, which a lambda holding a unique_ptr is not; hence the shared_ptr.
    // The empty body does nothing: the object goes when the loop drops the slot after its one run.
    Glib::signal_idle().connect_once([held = std::shared_ptr<T>(std::move(object))] {});
}

} // namespace

WebAuthenticationSessionWindowController::WebAuthenticationSessionWindowController(
    std::shared_ptr<WebAuthenticationHostableRequest> request, OnFinish onFinish, BrowserChoice browserChoice)
    : request_(std::move(request)), onFinish_(std::move(onFinish)), browserChoice_(browserChoice) {}

WebAuthenticationSessionWindowController::~WebAuthenticationSessionWindowController() {
    // The token ends first, so a pending timeout or a resolve call further up the stack sees that
    // the controller is gone. The handlers go before the window is released, because they carry a
    // plain pointer to this object. Neither the request nor onFinish_ hears of a destruction.
    lifetime_.end();
    webViewHandlers_.clear();
    if (window_)
        window_->hide();
    releaseSoon(std::move(window_));
}

std::string WebAuthenticationSessionWindowController::windowTitle(const Url& url) {
    if (url.host() && !url.host()->empty())
        return tr("Sign In — {host}", {{"host", *url.host()}});
    return tr("Sign In");
}

void WebAuthenticationSessionWindowController::present() {
    WebKitNetworkSession* session = request_->usesEphemeralSession() ? webkit_network_session_new_ephemeral()
                                                                     : webkit_network_session_get_default();
    // A new ephemeral session comes with a reference that is ours to drop. The default session
    // belongs to WebKit, and adopting it would give away a reference we never had.
    if (request_->usesEphemeralSession())
        ephemeralSession_ = GObjectRef<WebKitNetworkSession>::adopt(session);
    OfflineTestMode::apply(session);
    // Set before the load starts, or the first connection would already be refused. The exception
    // covers this one host, but it lives in the session: on the default session other views share
    // it.
    if (trustedCertificate_ && trustedHost_)
        webkit_network_session_allow_tls_certificate_for_host(session, trustedCertificate_.get(),
                                                              trustedHost_->c_str());
    auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_user_agent_with_application_details(settings.get(), "Orvane", ORVANE_VERSION);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // The network session can be given only while the view is being constructed, so the view is
    // made with g_object_new() and its properties.
    webView_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings.get(), nullptr));
    // A new widget's reference is floating; sinking it makes it ours. The view then outlasts the
    // window's own hold on it, and webView_ stays valid until tearDown() clears it.
    heldWebView_ = GObjectRef<WebKitWebView>::sink(webView_);
    gtk_widget_set_name(GTK_WIDGET(webView_), "web-auth-web-view");
    webViewHandlers_.emplace_back(
        webView_, g_signal_connect(
                      webView_, "decide-policy",
                      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                          return static_cast<WebAuthenticationSessionWindowController*>(self)->decidePolicy(
                              decision, type);
                      }),
                      this));
    webViewHandlers_.emplace_back(
        webView_, g_signal_connect(webView_, "load-failed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* failingURI,
                                                  GError* error, gpointer self) -> gboolean {
                                       static_cast<WebAuthenticationSessionWindowController*>(self)
                                           ->handleMainFrameLoadFailure(failingURI, error);
                                       // TRUE keeps WebKit from showing an error page of its own.
                                       // The call above may have ended this controller, so nothing
                                       // of it is touched here.
                                       return TRUE;
                                   }),
                                   this));
    webViewHandlers_.emplace_back(
        webView_,
        g_signal_connect(
            webView_, "load-failed-with-tls-errors",
            G_CALLBACK(+[](WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                           gpointer self) -> gboolean {
                // This signal brings no GError, so one is made in the TLS domain and the failure
                // takes the same way as the others. It is freed here, after its fields have been
                // copied.
                GError* error =
                    g_error_new_literal(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                                        tr("The certificate for this server is invalid.").c_str());
                static_cast<WebAuthenticationSessionWindowController*>(self)->handleNavigationFailure(error);
                g_error_free(error);
                return TRUE;
            }),
            this));

    window_ = std::make_unique<Gtk::Window>();
    window_->set_name("web-auth-window");
    window_->set_title(windowTitle(request_->hostedRequestURL()));
    window_->set_default_size(480, 720);
    window_->set_resizable(false);
    if (browserChoice_ == BrowserChoice::offered) {
        auto* header = Gtk::make_managed<Gtk::HeaderBar>();
        auto* openInBrowser = Gtk::make_managed<Gtk::Button>(tr("Open in Browser"));
        openInBrowser->set_name("web-auth-open-in-browser");
        openInBrowser->set_tooltip_text(tr("Go on signing in with your web browser"));
        // The page's own address is handed over as the answer without asking matchesCallback(), so
        // a requester that offers the button must be ready to get back the address it started
        // with.
        openInBrowser->signal_clicked().connect([this] { resolveCompleted(request_->hostedRequestURL()); });
        header->pack_start(*openInBrowser);
        window_->set_titlebar(*header);
    }
    window_->set_child(*Glib::wrap(GTK_WIDGET(webView_)));
    guardPointerButtons(*window_);
    // Connected ahead of GTK's own handler. Returning true stops GTK from closing the window
    // itself, which windowWillClose() has by then hidden and handed to releaseSoon(). That call
    // may also end the controller, so the slot returns a constant.
    closeRequest_ = window_->signal_close_request().connect(
        [this] {
            windowWillClose();
            return true;
        },
        false);
    Log::info(logCategory, std::string("Hosting a web-authentication session (ephemeral: ") +
                               (request_->usesEphemeralSession() ? "1" : "0") + ").");
    window_->present();
    // The keys go to the page, whose own focus then holds.
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
    load(request_->hostedRequestURL());
}

void WebAuthenticationSessionWindowController::trustCertificate(const std::string& host,
                                                                GTlsCertificate* certificate) {
    // Kept until present(), which applies it; a call after that has no effect on the session. The
    // certificate gets a reference of its own, so the caller may drop theirs.
    trustedHost_ = host;
    trustedCertificate_ = GObjectRef<GTlsCertificate>::ref(certificate);
}

void WebAuthenticationSessionWindowController::load(const Url& url) {
    // A page that never answers ends as a failed load.
    loadTimeout_ = Glib::signal_timeout().connect_seconds(
        [this, alive = lifetime_.observer()] {
            // The token is asked first, before any member is read. The limit holds for the first
            // load alone: if a page finished at second 5 and the next step is still loading at
            // second 60, hasLoaded_ is true and nothing happens.
            if (alive.isAlive() && webView_ && webkit_web_view_is_loading(webView_) && !hasLoaded_) {
                GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                                                    tr("The sign-in page did not load in time.").c_str());
                handleNavigationFailure(error);
                g_error_free(error);
            }
            return false;
        },
        static_cast<unsigned>(loadTimeoutSeconds));
    // Connected before the load begins, so its end is not missed. hasLoaded_ is never reset: later
    // steps of the sign-in run without a time limit.
    webViewHandlers_.emplace_back(
        webView_,
        g_signal_connect(
            webView_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                if (event == WEBKIT_LOAD_FINISHED)
                    static_cast<WebAuthenticationSessionWindowController*>(self)->hasLoaded_ = true;
            }),
            this));
    webkit_web_view_load_uri(webView_, url.absoluteString().c_str());
}

bool WebAuthenticationSessionWindowController::decidePolicy(WebKitPolicyDecision* decision,
                                                            WebKitPolicyDecisionType type) {
    // Other decisions, such as those about a response, are left to WebKit by returning false. The
    // cast below is valid for these two types only.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = uri ? Url::parse(uri) : std::nullopt;
    // A navigation whose address is missing or cannot be parsed is left for WebKit to load or
    // fail.
    if (!url) {
        webkit_policy_decision_use(decision);
        return true;
    }
    // Asked before the scheme check below, which would ignore a callback scheme such as "myapp";
    // its load would then never fail, and the request would get no answer.
    if (request_->matchesCallback(*url)) {
        // Any frame may ask for the callback's address, and the decision
        // does not tell which one did. Only the main frame's load of it fails
        // where the window sees it (no page loads that scheme), and that
        // failure takes it; a frame's load fails unseen.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return true;
    }
    const std::string& scheme = url->scheme();
    if (scheme.empty() || scheme == "http" || scheme == "https" || scheme == "about") {
        webkit_policy_decision_use(decision);
        return true;
    }
    // Mail addresses and other programs' schemes stay out; the window stays open.
    webkit_policy_decision_ignore(decision);
    return true;
}

void WebAuthenticationSessionWindowController::handleMainFrameLoadFailure(const char* failingURI,
                                                                          const GError* error) {
    // For the callback's address the failure is the expected end, and the error is dropped. A null
    // or unreadable address counts as an ordinary failure.
    if (auto url = failingURI ? Url::parse(failingURI) : std::nullopt;
        url && request_->matchesCallback(*url)) {
        resolveCompleted(*url);
        return;
    }
    handleNavigationFailure(error);
}

void WebAuthenticationSessionWindowController::handleNavigationFailure(const GError* error) {
    if (!error)
        return;
    // A cancelled load, or one the policy above stopped.
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return;
    // Error codes are unique only within their domain, so both are compared. After either of these
    // errors the window stays open and the request unanswered.
    if (error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return;
    resolveCanceled(errorFrom(error));
}

void WebAuthenticationSessionWindowController::resolveCompleted(const Url& callbackURL) {
    if (hasResolved_)
        return;
    // Set before the request is told, so whatever the requester does in its completion cannot
    // bring a second answer.
    hasResolved_ = true;
    Log::info(logCategory, "Hosted web-authentication session completed with a matching callback.");
    // The observer is a local and can still be asked if the completion deletes this controller. In
    // that case close() is skipped, and the destructor has already put the window and view away.
    auto alive = lifetime_.observer();
    request_->completeHostedAuthentication(callbackURL);
    if (alive.isAlive())
        close();
}

void WebAuthenticationSessionWindowController::resolveCanceled(const CloudError& error) {
    if (hasResolved_)
        return;
    hasResolved_ = true;
    const auto* transport = error.transportError();
    Log::info(logCategory, "Hosted web-authentication session canceled: " +
                               std::string(transport ? g_quark_to_string(transport->domain) : "") + " " +
                               std::to_string(transport ? transport->code : 0) + ".");
    // The same guard as in resolveCompleted(). When the user closed the window, window_ is already
    // empty and close() goes straight on to tearDown().
    auto alive = lifetime_.observer();
    request_->cancelHostedAuthentication(error);
    if (alive.isAlive())
        close();
}

void WebAuthenticationSessionWindowController::close() {
    if (window_) {
        // The window lives until the next turn, perhaps longer than this controller, so its close
        // handler must not point here any more.
        closeRequest_.disconnect();
        window_->hide();
        releaseSoon(std::move(window_));
    }
    tearDown();
}

void WebAuthenticationSessionWindowController::tearDown() {
    loadTimeout_.disconnect();
    if (webView_) {
        // The handlers are still connected, so stopping may report a cancelled load. That does no
        // harm: hasResolved_ was set on every way here. They are cleared next, because the view
        // itself lives on for another turn.
        webkit_web_view_stop_loading(webView_);
        webViewHandlers_.clear();
        webView_ = nullptr;
        // The window lets go of the view with itself, on the next turn.
        Glib::signal_idle().connect_once([view = std::move(heldWebView_)] {});
    }
    // Last, since the owner may let go of the controller in this call. The callback is taken out
    // before it runs, so a second tearDown() does not report again.
    if (onFinish_)
        std::exchange(onFinish_, {})(request_->hostedRequestUUID());
}

void WebAuthenticationSessionWindowController::windowWillClose() {
    // The window is put away first and the request answered after, so a requester that reacts at
    // once finds the window hidden. If the request was already answered, resolveCanceled() does
    // nothing.
    closeRequest_.disconnect();
    if (window_) {
        window_->hide();
        releaseSoon(std::move(window_));
    }
    resolveCanceled(WebAuthenticationSessionError::canceledLoginError());
}

void WebAuthenticationSessionWindowController::dismissWithoutResolving() {
    // Set before close(), so a failure reported while the load is being stopped does not reach the
    // request. onFinish_ is still called, and a repeated call finds nothing left to do.
    hasResolved_ = true;
    close();
}

} // namespace orvane::views
