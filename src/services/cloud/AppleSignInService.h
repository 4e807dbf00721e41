#pragma once

#include "models/Url.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "services/cloud/AuthenticationSessionPresenter.h"
#include "services/cloud/CloudAPI.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// Runs one Sign in with Apple attempt at a time for the account store: the
// service's sign-in page in a window of the program's own, or, when the user
// asks for it there, in the desktop's browser, whose callback comes back as
// an address opened in the program. Each attempt is bound to the state value
// of its sign-in address: a callback that does not carry it is refused, so no
// other program or page can sign the user in to a foreign account.
// Main loop only.
class AppleSignInService {
public:
    static constexpr const char* callbackScheme = "orvane";
    static constexpr double browserTimeoutSeconds = 600;
    static constexpr double browserReturnCheckSeconds = 1.5;

    // Opens an address in the desktop's browser; the completion has the
    // failure, if any.
    using BrowserOpener = std::function<void(const Url&, std::function<void(std::optional<CloudError>)>)>;

    explicit AppleSignInService(std::shared_ptr<Scheduler> scheduler = Scheduler::mainLoop(),
                                BrowserOpener openInBrowser = {});
    ~AppleSignInService();
    AppleSignInService(const AppleSignInService&) = delete;
    AppleSignInService& operator=(const AppleSignInService&) = delete;

    // The window that shows the sign-in page; without one no attempt starts.
    void setPresenter(std::shared_ptr<AuthenticationSessionPresenter> presenter);

    // Runs the page for the address and hands over the exchange code, or the
    // failure (the canceled-login error when the user gave up).
    void authenticate(const Url& url, CloudCompletion<std::string> done);
    // True for the callback address, whatever its query, and then completes
    // the pending attempt when the callback belongs to it; false otherwise.
    bool handleCallbackURL(const Url& url);
    // Whether any window of the program has the focus. A return to the
    // program after the attempt moved to the browser ends it soon after,
    // unless its callback arrives.
    void applicationActivityChanged(bool isActive);

    bool hasPendingAttempt() const { return static_cast<bool>(pending_); }
    bool hasContinuedInBrowser() const { return hasContinuedInBrowser_; }

    // scheme "orvane", host "auth", path "/apple", exactly as written.
    static bool isAppleCallback(const Url& url);
    // Whether the desktop has a browser for the sign-in page other than this
    // program, which would only show the page to itself again.
    static bool hasDesktopBrowser();

private:
    void completeAuthentication(tl::expected<Url, CloudError> result, std::uint64_t attemptID);
    bool belongsToAttempt(const Url& url) const;
    void complete(const Url& url);
    void finish(CloudResult<std::string> result);
    void continueInBrowser(const Url& url);
    static std::string readableError(const std::string& code);

    std::shared_ptr<Scheduler> scheduler_;
    BrowserOpener openInBrowser_;
    std::shared_ptr<AuthenticationSessionPresenter> presenter_;

    std::unique_ptr<AuthenticationSession> session_;
    std::optional<std::uint64_t> attemptID_;
    std::uint64_t lastAttemptID_ = 0;
    CloudCompletion<std::string> pending_;
    std::optional<Url> requestedURL_;
    std::string expectedState_;
    ScheduledTask browserTimeout_;
    ScheduledTask browserReturnCheck_;
    // The program lost the focus after the move, as the browser came up.
    bool hasLeftForBrowser_ = false;
    bool hasContinuedInBrowser_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane
