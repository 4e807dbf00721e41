#pragma once

#include "models/Url.h"
#include "services/cloud/CloudError.h"

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace orvane {

// The errors of a sign-in page: its domain, and the code of a page the user
// closed (the canceled login).
namespace WebAuthenticationSessionError {
std::uint32_t domain();
constexpr int canceledLogin = 1;
CloudError canceledLoginError();
bool isCanceledLogin(const CloudError& error);
} // namespace WebAuthenticationSessionError

// One sign-in page on screen. Dropping it (or cancel()) closes the page
// without calling its completion.
class AuthenticationSession {
public:
    virtual ~AuthenticationSession() = default;
    virtual void cancel() = 0;
};

// Shows a sign-in page in a window of the program's own. The account code
// knows no toolkit: the application installs the window that does this.
class AuthenticationSessionPresenter {
public:
    // The address the page ended at, or why it ended without one.
    using Completion = std::function<void(tl::expected<Url, CloudError>)>;

    virtual ~AuthenticationSessionPresenter() = default;

    // Opens `url` and calls `completion` once, later, on the main loop: with
    // the first main-frame address `isCallback` accepts; with `url` itself
    // when the user chose to go on in the desktop's browser; or with the
    // failure (the canceled-login error when the user closed the window, a
    // load error). Null when no page can be shown.
    virtual std::unique_ptr<AuthenticationSession>
    start(const Url& url, std::function<bool(const Url&)> isCallback, Completion completion) = 0;
};

} // namespace orvane
