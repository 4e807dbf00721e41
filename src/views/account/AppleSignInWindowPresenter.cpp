#include "views/account/AppleSignInWindowPresenter.h"

#include "platform/GLibError.h"
#include "services/cloud/AppleSignInService.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudServiceAddress.h"
#include "views/account/WebAuthenticationSessionWindowController.h"

#include <gtkmm/application.h>

#include <utility>

namespace orvane::views {

namespace {

class SignInRequest : public WebAuthenticationHostableRequest {
public:
    SignInRequest(Url url, std::function<bool(const Url&)> isCallback,
                  AuthenticationSessionPresenter::Completion completion)
        : uuid_(Uuid::random()), url_(std::move(url)), isCallback_(std::move(isCallback)),
          completion_(std::move(completion)) {}

    const Uuid& hostedRequestUUID() const override { return uuid_; }
    const Url& hostedRequestURL() const override { return url_; }
    // Not a private session: the sign-in is remembered like any other site's.
    bool usesEphemeralSession() const override { return false; }
    bool matchesCallback(const Url& url) const override { return isCallback_(url); }
    // The completion may end this request's owner: nothing is touched after it.
    void completeHostedAuthentication(const Url& callbackURL) override {
        if (auto done = std::exchange(completion_, {}))
            done(callbackURL);
    }
    void cancelHostedAuthentication(const CloudError& error) override {
        // The page is the service's: a page that could not load names it, as
        // the service's other calls do.
        CloudError named = error;
        if (const auto* transport = error.transportError(); transport && transport->service.empty()) {
            auto located = *transport;
            located.service = CloudServiceAddress::displayName(url_);
            named = located;
        }
        if (auto done = std::exchange(completion_, {}))
            done(tl::unexpected(std::move(named)));
    }

private:
    Uuid uuid_;
    Url url_;
    std::function<bool(const Url&)> isCallback_;
    AuthenticationSessionPresenter::Completion completion_;
};

class SignInSession : public AuthenticationSession {
public:
    explicit SignInSession(std::unique_ptr<WebAuthenticationSessionWindowController> controller)
        : controller_(std::move(controller)) {}
    void cancel() override {
        if (controller_ && !controller_->hasResolved())
            controller_->dismissWithoutResolving();
    }

private:
    std::unique_ptr<WebAuthenticationSessionWindowController> controller_;
};

// A test build's service has a certificate of its own, which the page's view
// must accept as the service's client does; the shipped program names none.
GObjectRef<GTlsCertificate> serviceCertificate() {
    auto file = CloudEndpoints::current().trustedCertificates;
    if (file.empty())
        return nullptr;
    GLibError error;
    auto certificate =
        GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file.c_str(), error.out()));
    error.log(Log::Level::error, "AppleSignIn", "read the service's certificate");
    return certificate;
}

} // namespace

std::unique_ptr<AuthenticationSession>
AppleSignInWindowPresenter::start(const Url& url, std::function<bool(const Url&)> isCallback,
                                  Completion completion) {
    auto controller = std::make_unique<WebAuthenticationSessionWindowController>(
        std::make_shared<SignInRequest>(url, std::move(isCallback), std::move(completion)),
        WebAuthenticationSessionWindowController::OnFinish{},
        // Only a browser other than this program can go on with the page:
        // the button would end the attempt with an error.
        AppleSignInService::hasDesktopBrowser()
            ? WebAuthenticationSessionWindowController::BrowserChoice::offered
            : WebAuthenticationSessionWindowController::BrowserChoice::none);
    if (auto certificate = serviceCertificate(); certificate && url.host())
        controller->trustCertificate(*url.host(), certificate.get());
    controller->present();
    // The program's own window: it counts for the program being active.
    if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
        app && controller->window())
        app->add_window(*controller->window());
    return std::make_unique<SignInSession>(std::move(controller));
}

} // namespace orvane::views
