#pragma once

#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedSignalHandler.h"
#include "views/account/WebAuthenticationHostableRequest.h"

#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
}

namespace orvane::views {

// One hosted sign-in page: a small window with a web view that loads the
// request's address, watches its main frame's navigations for the callback
// (a frame's or a new window's never counts) and answers the request
// exactly once (the callback, the load error, or the canceled login when the
// user closes the window).
class WebAuthenticationSessionWindowController {
public:
    using OnFinish = std::function<void(const Uuid&)>;
    // Offers going on in the desktop's browser: the request then completes
    // with its own address.
    enum class BrowserChoice { none, offered };

    WebAuthenticationSessionWindowController(std::shared_ptr<WebAuthenticationHostableRequest> request,
                                             OnFinish onFinish,
                                             BrowserChoice browserChoice = BrowserChoice::none);
    ~WebAuthenticationSessionWindowController();
    WebAuthenticationSessionWindowController(const WebAuthenticationSessionWindowController&) = delete;
    WebAuthenticationSessionWindowController&
    operator=(const WebAuthenticationSessionWindowController&) = delete;

    // Accepts this certificate for the host (a service's own, in tests).
    void trustCertificate(const std::string& host, GTlsCertificate* certificate);
    void present();
    // Closes the window and tears down, without the window-close answer.
    void close();
    // Closes without answering the request (it was withdrawn).
    void dismissWithoutResolving();

    // "Sign In — host", or "Sign In" for an address without one.
    static std::string windowTitle(const Url& url);

    Gtk::Window* window() const { return window_.get(); }
    WebKitWebView* webView() const { return webView_; }
    bool hasResolved() const { return hasResolved_; }

private:
    void load(const Url& url);
    void resolveCompleted(const Url& callbackURL);
    void resolveCanceled(const CloudError& error);
    void tearDown();
    void handleNavigationFailure(const GError* error);
    // A failed load of the main frame: the callback's address, or a failure.
    void handleMainFrameLoadFailure(const char* failingURI, const GError* error);
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void windowWillClose();

    std::shared_ptr<WebAuthenticationHostableRequest> request_;
    OnFinish onFinish_;
    BrowserChoice browserChoice_;
    std::unique_ptr<Gtk::Window> window_;
    WebKitWebView* webView_ = nullptr;
    GObjectRef<WebKitWebView> heldWebView_;
    GObjectRef<WebKitNetworkSession> ephemeralSession_;
    GObjectRef<GTlsCertificate> trustedCertificate_;
    std::optional<std::string> trustedHost_;
    std::vector<ScopedSignalHandler> webViewHandlers_;
    sigc::connection closeRequest_;
    sigc::connection loadTimeout_;
    bool hasLoaded_ = false;
    bool hasResolved_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane::views
