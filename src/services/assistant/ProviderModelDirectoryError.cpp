/*
 * Chooses the sentence for a failed model list: transport and decoding failures bring their own
 * text, while requestFailed carries no detail and gets the general one.
 */
#include "services/assistant/ProviderModelDirectoryError.h"

#include "platform/Localization.h"

namespace orvane {

std::string ProviderModelDirectoryError::description() const {
    if (const auto* transport = transportError())
        return transport->message;
    if (const auto* decoding = decodingError())
        return decoding->description();
    return tr(
        "Orvane couldn\u2019t load the provider\u2019s model list. Showing the built-in catalog instead.");
}

} // namespace orvane
