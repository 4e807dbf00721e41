#include "services/cloud/CloudError.h"

#include <glib.h>

namespace orvane {

CloudError::Transport CloudError::Transport::taking(GError* error) {
    Transport transport{error->domain, error->code, error->message};
    g_error_free(error);
    return transport;
}

bool CloudError::isAuthenticationFailure() const {
    const auto* account = accountError();
    return account && account->isAuthenticationFailure();
}

std::string CloudError::description() const {
    if (const auto* account = accountError())
        return account->errorDescription();
    if (const auto* transport = transportError())
        return transport->message;
    if (const auto* decoding = decodingError())
        return decoding->description();
    return encodingError()->message;
}

} // namespace orvane
