#pragma once

#include "services/cloud/AccountError.h"

#include <tl/expected.hpp>

#include <functional>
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

// The stored token of the configured address, or none. A write on its way
// to the keyring answers already.
std::optional<std::string> accessToken();
// A token is stored, in a keyring that is locked: it reads as none until
// the user unlocks the keyring.
bool isLocked();
// Reads the token on a worker thread; until endStartupRead() or a save or
// removal, accessToken() answers with what it read instead of asking the
// keyring again. A start reads the token several times before its first
// frame, each read costing the Secret Service's D-Bus round trips. A read
// that takes more than a moment answers as a locked keyring, and posts
// startupReadAnsweredLate on the main loop once the keyring has answered.
void beginStartupRead();
constexpr const char* startupReadAnsweredLate = "OrvaneAccountKeychainStartupReadAnsweredLate";
void endStartupRead();
using Done = std::function<void(tl::expected<void, AccountError>)>;
// Stores the token unchanged; keychainUnavailable when the keyring refuses
// (or stays locked). Never waits on the main loop: the completion runs on
// it once the keyring has answered.
void save(const std::string& token, Done done = {});
// Removing a token that is not there succeeds.
void remove(Done done = {});
// Asks the desktop to unlock the keyring that holds the token (its own
// prompt); the completion tells whether the token can be read now.
void unlock(std::function<void(bool unlocked)> done);

} // namespace AccountKeychain

} // namespace orvane
