/*
 * Gives the sign-in page's errors one GLib error domain, so that a login the user canceled can be
 * told from other transport failures.
 */
#include "services/cloud/AuthenticationSessionPresenter.h"

#include "platform/Localization.h"

#include <glib.h>

namespace orvane::WebAuthenticationSessionError {

std::uint32_t domain() {
    return g_quark_from_static_string("orvane-web-authentication-session-error");
}

CloudError canceledLoginError() {
    return CloudError::Transport{domain(), canceledLogin, tr("The sign-in was canceled."), {}};
}

bool isCanceledLogin(const CloudError& error) {
    const auto* transport = error.transportError();
    // Both must match, because the code 1 can mean something else in another domain.
    return transport && transport->domain == domain() && transport->code == canceledLogin;
}

} // namespace orvane::WebAuthenticationSessionError
