#include "services/cloud/AccountKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudServiceAddress.h"

#include <future>
#include <mutex>

namespace orvane::AccountKeychain {

namespace {

// A program that names no address yet (a test's) keeps the first account.
KeychainStore item() {
    auto base = CloudEndpoints::configuredBaseURL();
    return KeychainStore(service(), base ? accountFor(*base) : account);
}

std::mutex startupReadMutex;
std::shared_future<std::optional<std::string>> startupRead;

// The start-up read, let go once nothing may answer from it any more; a
// write waits for it, so the read cannot land after the write.
void dropStartupRead() {
    std::shared_future<std::optional<std::string>> pending;
    {
        std::lock_guard lock(startupReadMutex);
        pending = std::move(startupRead);
        startupRead = {};
    }
    if (pending.valid())
        pending.wait();
}

} // namespace

std::string service() {
    return ORVANE_APP_ID ".Account";
}

std::string accountFor(const std::string& baseURL) {
    auto address = CloudServiceAddress::parse(baseURL);
    const std::string text = address ? address->absoluteString() : baseURL;
    if (text == CloudServiceAddress::defaultAddress)
        return account;
    return std::string(account) + " " + text;
}

std::optional<std::string> accessToken() {
    std::shared_future<std::optional<std::string>> pending;
    {
        std::lock_guard lock(startupReadMutex);
        pending = startupRead;
    }
    if (pending.valid())
        return pending.get();
    return item().read();
}

void beginStartupRead() {
    std::lock_guard lock(startupReadMutex);
    if (!startupRead.valid())
        startupRead = std::async(std::launch::async, [item = item()] { return item.read(); }).share();
}

void endStartupRead() {
    dropStartupRead();
}

tl::expected<void, AccountError> save(const std::string& token) {
    dropStartupRead();
    if (item().save(token) != KeychainStatus::success)
        return tl::unexpected(AccountError::keychainUnavailable());
    return {};
}

tl::expected<void, AccountError> remove() {
    dropStartupRead();
    auto status = item().remove();
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
        return tl::unexpected(AccountError::keychainUnavailable());
    return {};
}

} // namespace orvane::AccountKeychain
