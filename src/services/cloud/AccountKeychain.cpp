#include "services/cloud/AccountKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"

namespace orvane::AccountKeychain {

namespace {

KeychainStore item() {
    return KeychainStore(service(), account);
}

} // namespace

std::string service() {
    return ORVANE_APP_ID ".Account";
}

std::optional<std::string> accessToken() {
    return item().read();
}

tl::expected<void, AccountError> save(const std::string& token) {
    if (item().save(token) != KeychainStatus::success)
        return tl::unexpected(AccountError::keychainUnavailable());
    return {};
}

tl::expected<void, AccountError> remove() {
    auto status = item().remove();
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
        return tl::unexpected(AccountError::keychainUnavailable());
    return {};
}

} // namespace orvane::AccountKeychain
