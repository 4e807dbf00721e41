#include "services/assistant/KivoKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"
#include "platform/UnicodeText.h"

namespace orvane::KivoKeychain {

namespace {

KeychainStore item(AIProvider provider) {
    return KeychainStore(service(), AIProviders::keychainAccount(provider));
}

} // namespace

std::string service() {
    return ORVANE_APP_ID ".Ask";
}

std::optional<std::string> apiKey(AIProvider provider) {
    return item(provider).read();
}

bool hasAPIKey(AIProvider provider) {
    return apiKey(provider).has_value();
}

tl::expected<void, KivoKeychainError> save(const std::string& key, AIProvider provider) {
    std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(key);
    if (trimmed.empty())
        return tl::unexpected(KivoKeychainError::emptyKey(provider));
    auto status = item(provider).save(trimmed);
    if (status != KeychainStatus::success)
        return tl::unexpected(KivoKeychainError::unavailable(static_cast<std::int32_t>(status)));
    return {};
}

tl::expected<void, KivoKeychainError> remove(AIProvider provider) {
    auto status = item(provider).remove();
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
        return tl::unexpected(KivoKeychainError::unavailable(static_cast<std::int32_t>(status)));
    return {};
}

} // namespace orvane::KivoKeychain
