#pragma once

#include "models/AIProvider.h"
#include "services/assistant/KivoKeychainError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace orvane {

// The user's own provider keys, one keychain item per provider: the service
// is the application id followed by ".Ask", the account the provider's
// keychain account ("openai-api-key"). Every call reads or writes afresh.
namespace KivoKeychain {

std::string service();

// The stored key, trimmed; none when absent or unreadable.
std::optional<std::string> apiKey(AIProvider provider);
bool hasAPIKey(AIProvider provider);
// Stores the key without white space and line breaks around it; an empty
// one is refused and leaves any stored key in place.
tl::expected<void, KivoKeychainError> save(const std::string& key, AIProvider provider);
// Removing a key that was never stored succeeds.
tl::expected<void, KivoKeychainError> remove(AIProvider provider);

} // namespace KivoKeychain

} // namespace orvane
