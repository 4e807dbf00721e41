#pragma once

#include "models/AIProvider.h"

#include <optional>
#include <string>

namespace orvane {

// How a reply or an agent step was refused.
class RemoteKivoError {
public:
    enum class Kind {
        missingPersonalKey,
        lockedPersonalKey,
        server,
        invalidResponse,
        missingAccountSession,
        sessionExpired
    };

    // No personal key is stored for the direct model's provider.
    static RemoteKivoError missingPersonalKey(AIProvider provider) {
        return {Kind::missingPersonalKey, provider, {}};
    }
    // The provider's key is stored, in a keyring that is locked.
    static RemoteKivoError lockedPersonalKey(AIProvider provider) {
        return {Kind::lockedPersonalKey, provider, {}};
    }
    // The service or provider refused the request, with the HTTP status
    // of its answer, or reported an error in its stream (no status).
    static RemoteKivoError server(std::string message, std::optional<int> status = std::nullopt) {
        return {Kind::server, AIProvider::openai, std::move(message), status};
    }
    // The answer was not HTTP.
    static RemoteKivoError invalidResponse() { return {Kind::invalidResponse, AIProvider::openai, {}}; }
    // No hosted-service session token is stored.
    static RemoteKivoError missingAccountSession() {
        return {Kind::missingAccountSession, AIProvider::openai, {}};
    }
    // The hosted service answered 401 to the session.
    static RemoteKivoError sessionExpired() { return {Kind::sessionExpired, AIProvider::openai, {}}; }

    Kind kind() const { return kind_; }
    AIProvider provider() const { return provider_; }
    const std::string& message() const { return message_; }
    const std::optional<int>& status() const { return status_; }

    // The text the user reads.
    std::string errorDescription() const;
    // What the user reads for a key in a locked keyring.
    static std::string lockedKeyText(AIProvider provider);

    friend bool operator==(const RemoteKivoError&, const RemoteKivoError&) = default;

private:
    RemoteKivoError(Kind kind, AIProvider provider, std::string message,
                    std::optional<int> status = std::nullopt)
        : kind_(kind), provider_(provider), message_(std::move(message)), status_(status) {}

    Kind kind_;
    AIProvider provider_;
    std::string message_;
    std::optional<int> status_;
};

} // namespace orvane
