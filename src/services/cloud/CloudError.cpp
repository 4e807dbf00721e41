/*
 * Turns the failure held by a CloudError into text for two readers: description() gives the user a
 * translated sentence, logDescription() prefers the lower layer's own words. Both test the
 * variant's alternatives in turn, and transport failures get their sentence from
 * userDescription().
 */
#include "services/cloud/CloudError.h"

#include "platform/Localization.h"

#include <gio/gio.h>

namespace orvane {

CloudError::Transport CloudError::Transport::taking(GError* error) {
    // The message is copied before the error is freed; error must not be null.
    Transport transport{error->domain, error->code, error->message, {}};
    g_error_free(error);
    return transport;
}

bool CloudError::Transport::isRefusalToSend() const {
    return domain == G_IO_ERROR && code == G_IO_ERROR_INVALID_ARGUMENT;
}

std::string CloudError::Transport::userDescription(const std::optional<std::string>& serviceName) const {
    // Tested first, since a refusal shares its domain with the general case below.
    if (isRefusalToSend())
        return message;
    if (domain == G_IO_ERROR && code == G_IO_ERROR_CANCELLED)
        return tr("The request was cancelled.");
    // A given name wins; otherwise a known service is added in brackets, as in Orvane Cloud
    // (localhost:8080).
    const std::string name = serviceName       ? *serviceName
                             : service.empty() ? tr("Orvane Cloud")
                                               : tr("Orvane Cloud ({service})", {{"service", service}});
    if (domain == G_TLS_ERROR)
        return tr("{name} did not prove who it is, so Orvane did not connect. Try again later, or on another "
                  "network.",
                  {{"name", name}});
    return tr("{name} can’t be reached. Check your internet connection, then try again.", {{"name", name}});
}

bool CloudError::isAuthenticationFailure() const {
    const auto* account = accountError();
    return account && account->isAuthenticationFailure();
}

std::string CloudError::description() const {
    if (const auto* account = accountError())
        return account->errorDescription();
    if (const auto* transport = transportError())
        return transport->userDescription();
    // An answer that does not read as what was asked for.
    if (decodingError())
        return AccountError::invalidResponse().errorDescription();
    // The other three alternatives are ruled out above, so this pointer is not null.
    return encodingError()->message;
}

std::string CloudError::logDescription() const {
    if (const auto* transport = transportError())
        return transport->message;
    if (const auto* decoding = decodingError())
        return decoding->description();
    return description();
}

} // namespace orvane
