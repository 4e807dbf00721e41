#pragma once

#include "services/cloud/AccountError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace orvane {

// The hosted-service session token's keychain item, and nothing else.
namespace AccountKeychain {

// The application id followed by ".Account"; the account is "cloud-session".
std::string service();
constexpr const char* account = "cloud-session";

// The stored token, or none.
std::optional<std::string> accessToken();
// Reads the token on a worker thread; until endStartupRead() or a save or
// removal, accessToken() answers with what it read instead of asking the
// keyring again. A start reads the token several times before its first
// frame, each read costing the Secret Service's D-Bus round trips.
void beginStartupRead();
void endStartupRead();
// Stores the token unchanged; keychainUnavailable when the keyring refuses.
tl::expected<void, AccountError> save(const std::string& token);
// Removing a token that is not there succeeds.
tl::expected<void, AccountError> remove();

} // namespace AccountKeychain

} // namespace orvane
