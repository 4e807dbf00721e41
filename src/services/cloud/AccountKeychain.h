#pragma once

#include "services/cloud/AccountError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace orvane {

// The hosted-service session token's keychain item, and nothing else.
namespace AccountKeychain {

// The application id followed by ".Account".
std::string service();
// A token belongs to the address that issued it: the maker's service keeps
// "cloud-session", another is "cloud-session " and its address, so a token
// is found only while the program reaches the service that made it.
constexpr const char* account = "cloud-session";
std::string accountFor(const std::string& baseURL);

// The stored token of the configured address, or none.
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
