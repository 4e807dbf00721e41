#pragma once

#include "services/cloud/AuthenticationSessionPresenter.h"

namespace orvane::views {

// Shows the service's sign-in page in a window of the program's own, with
// the choice to go on in the desktop's browser instead.
class AppleSignInWindowPresenter : public AuthenticationSessionPresenter {
public:
    std::unique_ptr<AuthenticationSession> start(const Url& url, std::function<bool(const Url&)> isCallback,
                                                 Completion completion) override;
};

} // namespace orvane::views
