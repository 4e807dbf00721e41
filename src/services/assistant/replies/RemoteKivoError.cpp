/*
 * Builds the localized text for each kind of refusal; only the two personal-key kinds read the
 * provider, which the others fill with a placeholder.
 */
#include "services/assistant/replies/RemoteKivoError.h"

#include "platform/Localization.h"

namespace orvane {

std::string RemoteKivoError::lockedKeyText(AIProvider provider) {
    return tr("Your keyring is locked, so Kivo can’t read your {provider} API key. Unlock it under Kivo in "
              "Settings (Ctrl+,), then ask again.",
              {{"provider", AIProviders::displayName(provider)}});
}

std::string RemoteKivoError::errorDescription() const {
    switch (kind_) {
    case Kind::missingPersonalKey:
        // Has its own sentence because "OpenAI" takes "an", where the general text says "a".
        if (provider_ == AIProvider::openai)
            return tr("Add an OpenAI API key in Orvane Settings before using your own key.");
        return tr("Add a {provider} API key in Orvane Settings before using your own key.",
                  {{"provider", AIProviders::displayName(provider_)}});
    case Kind::lockedPersonalKey:
        return lockedKeyText(provider_);
    case Kind::server:
        // Passed on as received, without translation.
        return message_;
    case Kind::invalidResponse:
        return tr("Kivo returned an invalid response.");
    case Kind::missingAccountSession:
        return tr("Kivo has no Orvane Cloud session to use yet. Check your account in Orvane Settings.");
    case Kind::sessionExpired:
        return tr("Your Orvane session has expired. Sign in again to continue.");
    }
    // Reached only if kind_ holds no listed value; with no default case, compilers can warn about
    // an unhandled kind.
    return {};
}

} // namespace orvane
