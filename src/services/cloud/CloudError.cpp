#include "services/cloud/CloudError.h"

namespace orvane {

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
