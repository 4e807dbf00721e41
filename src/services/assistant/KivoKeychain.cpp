/*
 * Maps each provider to a keychain item and turns the keyring's status codes into
 * KivoKeychainError values. Nothing is cached: each call builds its item anew, and writes report
 * through the completion, which may be left empty.
 */
#include "services/assistant/KivoKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"
#include "platform/UnicodeText.h"

namespace orvane::KivoKeychain {

namespace {

KeychainStore item(AIProvider provider) {
    return KeychainStore(service(), AIProviders::keychainAccount(provider));
}

tl::expected<void, KivoKeychainError> outcome(KeychainStatus status, bool removing) {
    // Only a removal accepts a missing item, since the key is then gone as wanted.
    if (status == KeychainStatus::success || (removing && status == KeychainStatus::itemNotFound))
        return {};
    if (status == KeychainStatus::interactionNotAllowed)
        return tl::unexpected(KivoKeychainError::locked());
    return tl::unexpected(KivoKeychainError::unavailable(static_cast<std::int32_t>(status)));
}

} // namespace

std::string service() {
    return ORVANE_APP_ID ".Ask";
}

std::optional<std::string> apiKey(AIProvider provider) {
    return item(provider).read();
}

// A key in a locked keyring counts as missing here; keyState() tells the two apart.
bool hasAPIKey(AIProvider provider) {
    return apiKey(provider).has_value();
}

KeyState keyState(AIProvider provider) {
    auto reading = item(provider).reading();
    // Text that was read wins over the locked flag; a reading with neither is reported as absent.
    return reading.text ? KeyState::saved : reading.locked ? KeyState::locked : KeyState::absent;
}

void save(const std::string& key, AIProvider provider, Done done) {
    std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(key);
    if (trimmed.empty()) {
        // This completion runs before save() returns, unlike the one below, which waits for the
        // keyring.
        if (done)
            done(tl::unexpected(KivoKeychainError::emptyKey(provider)));
        return;
    }
    item(provider).save(trimmed, [done = std::move(done)](KeychainStatus status) {
        if (done)
            done(outcome(status, false));
    });
}

void remove(AIProvider provider, Done done) {
    item(provider).remove([done = std::move(done)](KeychainStatus status) {
        if (done)
            done(outcome(status, true));
    });
}

void unlock(AIProvider provider, std::function<void(bool unlocked)> done) {
    item(provider).unlock([done = std::move(done)](KeychainStatus status) {
        if (done)
            done(status == KeychainStatus::success);
    });
}

} // namespace orvane::KivoKeychain
