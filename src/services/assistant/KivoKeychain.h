#pragma once

#include "models/AIProvider.h"
#include "services/assistant/KivoKeychainError.h"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// The user's own provider keys, one keychain item per provider: the service
// is the application id followed by ".Ask", the account the provider's
// keychain account ("openai-api-key"). Every call reads or writes afresh;
// writes never wait on the main loop.
namespace KivoKeychain {

std::string service();

using Done = std::function<void(tl::expected<void, KivoKeychainError>)>;

// The stored key, trimmed; none when absent, unreadable or locked.
std::optional<std::string> apiKey(AIProvider provider);
bool hasAPIKey(AIProvider provider);
// Whether a key is stored, and whether a locked keyring keeps it; one read.
enum class KeyState { absent, saved, locked };
KeyState keyState(AIProvider provider);
// Stores the key without white space and line breaks around it; an empty
// one is refused at once and leaves any stored key in place. Otherwise the
// completion runs on the main loop once the keyring has answered.
void save(const std::string& key, AIProvider provider, Done done);
// Removing a key that was never stored succeeds.
void remove(AIProvider provider, Done done);
// Asks the desktop to unlock the keyring of the provider's key (its own
// prompt); the completion tells whether the key can be read now.
void unlock(AIProvider provider, std::function<void(bool unlocked)> done);

} // namespace KivoKeychain

} // namespace orvane
