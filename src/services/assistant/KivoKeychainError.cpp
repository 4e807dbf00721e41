/*
 * Gives the localized text for a failure; only the empty-key text uses the provider, as the other
 * kinds always carry openai.
 */
#include "services/assistant/KivoKeychainError.h"

#include "platform/Localization.h"

namespace orvane {

std::string KivoKeychainError::errorDescription() const {
    switch (kind_) {
    case Kind::emptyKey:
        if (provider_ == AIProvider::openai)
            return tr("Enter an OpenAI API key before saving.");
        return tr("Enter a {provider} API key before saving.",
                  {{"provider", AIProviders::displayName(provider_)}});
    case Kind::unavailable:
        return tr("Orvane could not save the API key in the keyring.");
    case Kind::locked:
        return tr("Your keyring stayed locked, so the API key was not changed. Unlock it and try again.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace orvane
