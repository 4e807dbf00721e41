#pragma once

#include <optional>
#include <string>

namespace orvane::cloud {

// Session tokens and sign-in codes: 256 random bits as unpadded base64url
// text. Only their hashes are stored.
namespace CloudTokens {

std::string newToken();
// BLAKE2b-256 of the token's bytes as lower-case hex; none for a text that is
// not a token of ours (wrong length or alphabet).
std::optional<std::string> hash(const std::string& token);
// Compares two hashes in constant time.
bool sameHash(const std::string& a, const std::string& b);

// Argon2id.
std::optional<std::string> hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& passwordHash);

} // namespace CloudTokens

} // namespace orvane::cloud
