#pragma once

#include "models/AIProvider.h"

#include <cstdint>
#include <string>

namespace orvane {

// Why a personal key could not be saved or removed.
class KivoKeychainError {
public:
    enum class Kind { emptyKey, unavailable, locked };

    // The key was empty once trimmed.
    static KivoKeychainError emptyKey(AIProvider provider) { return {Kind::emptyKey, provider, 0}; }
    // The keyring stayed locked: the user did not unlock it when asked.
    static KivoKeychainError locked() { return {Kind::locked, AIProvider::openai, 0}; }
    // The keyring refused the write or delete, with its status.
    static KivoKeychainError unavailable(std::int32_t status) {
        return {Kind::unavailable, AIProvider::openai, status};
    }

    Kind kind() const { return kind_; }
    AIProvider provider() const { return provider_; }
    std::int32_t status() const { return status_; }

    // The text the user reads.
    std::string errorDescription() const;

    friend bool operator==(const KivoKeychainError&, const KivoKeychainError&) = default;

private:
    KivoKeychainError(Kind kind, AIProvider provider, std::int32_t status)
        : kind_(kind), provider_(provider), status_(status) {}

    Kind kind_;
    AIProvider provider_;
    std::int32_t status_;
};

} // namespace orvane
