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
// Stores the token unchanged; keychainUnavailable when the keyring refuses.
tl::expected<void, AccountError> save(const std::string& token);
// Removing a token that is not there succeeds.
tl::expected<void, AccountError> remove();

} // namespace AccountKeychain

} // namespace orvane
