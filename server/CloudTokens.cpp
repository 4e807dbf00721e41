/*
 * Makes random tokens and turns them, and passwords, into forms fit for storing, all through
 * libsodium. A token's text goes out from newToken and comes back through hash, which decodes it
 * to the same 32 bytes before digesting them. Passwords take a separate, deliberately slow path.
 */
#include "CloudTokens.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace orvane::cloud::CloudTokens {

namespace {

constexpr std::size_t tokenBytes = 32;
constexpr int encoding = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// The static runs sodium_init once, even with several threads; it gives 1 when already
// initialised, hence >= 0. A failure is remembered, so later calls throw too.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

std::string newToken() {
    ensureSodium();
    std::array<unsigned char, tokenBytes> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // The length counts the closing NUL: 32 bytes give 43 characters, so 44 here, cut back to 43
    // below.
    std::string text(sodium_base64_ENCODED_LEN(tokenBytes, encoding), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), encoding);
    text.resize(text.find('\0'));
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

std::optional<std::string> hash(const std::string& token) {
    ensureSodium();
    std::array<unsigned char, tokenBytes> bytes;
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at a foreign character without failing, so the end
    // must be compared as well.
    if (token.size() != 43 ||
        sodium_base642bin(bytes.data(), bytes.size(), token.data(), token.size(), nullptr, &length, &end,
                          encoding) != 0 ||
        length != tokenBytes || end != token.data() + token.size())
        return std::nullopt;
    std::array<unsigned char, crypto_generichash_BYTES> digest;
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool sameHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> hashPassword(const std::string& password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    // The result holds its own random salt and cost settings, so verifyPassword needs nothing
    // else; it fails mostly when memory runs out.
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

bool verifyPassword(const std::string& password, const std::string& passwordHash) {
    ensureSodium();
    return crypto_pwhash_str_verify(passwordHash.c_str(), password.data(), password.size()) == 0;
}

} // namespace orvane::cloud::CloudTokens
