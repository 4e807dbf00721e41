/*
 * Turns the keychain's callback-style writes into calls that return their result. Each helper
 * wraps one save or remove in a lambda and passes it to awaitKeychain, which runs the main loop
 * until the completion has stored an answer.
 */
#pragma once

#include "platform/KeychainStore.h"
#include "services/assistant/KivoKeychain.h"
#include "services/cloud/AccountKeychain.h"

#include "support/TestEnvironment.h"

#include <optional>
#include <string>

namespace orvane::testing {

// The keychain's writes as a test needs them before it goes on: started as
// the program starts them, then waited for (bounded) on the main loop.
template <class Result> Result awaitKeychain(const std::function<void(std::function<void(Result)>)>& write) {
    // Empty until the completion runs, which is what the wait below tests for.
    std::optional<Result> answer;
    write([&](Result result) { answer = std::move(result); });
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 20)) << "the keyring did not answer";
    // After a timeout this is a default Result, which for tl::expected<void, E> counts as success;
    // the failed expectation above is what tells the two apart.
    return answer.value_or(Result{});
}

inline KeychainStatus saveItem(const KeychainStore& item, const std::string& text) {
    // The result type is spelled out because it cannot be deduced from a lambda.
    return awaitKeychain<KeychainStatus>([&](auto done) { item.save(text, done); });
}
inline KeychainStatus removeItem(const KeychainStore& item) {
    return awaitKeychain<KeychainStatus>([&](auto done) { item.remove(done); });
}

inline tl::expected<void, AccountError> saveSessionToken(const std::string& token) {
    return awaitKeychain<tl::expected<void, AccountError>>(
        [&](auto done) { AccountKeychain::save(token, done); });
}
inline tl::expected<void, AccountError> removeSessionToken() {
    return awaitKeychain<tl::expected<void, AccountError>>([&](auto done) { AccountKeychain::remove(done); });
}

inline tl::expected<void, KivoKeychainError> savePersonalKey(const std::string& key, AIProvider provider) {
    return awaitKeychain<tl::expected<void, KivoKeychainError>>(
        [&](auto done) { KivoKeychain::save(key, provider, done); });
}
inline tl::expected<void, KivoKeychainError> removePersonalKey(AIProvider provider) {
    return awaitKeychain<tl::expected<void, KivoKeychainError>>(
        [&](auto done) { KivoKeychain::remove(provider, done); });
}

} // namespace orvane::testing
