#include "services/cloud/AccountKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"
#include "platform/UnicodeText.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudServiceAddress.h"

#include <future>
#include <map>
#include <mutex>

namespace orvane::AccountKeychain {

namespace {

// A program that names no address yet (a test's) keeps the first account.
KeychainStore item() {
    auto base = CloudEndpoints::configuredBaseURL();
    return KeychainStore(service(), base ? accountFor(*base) : account);
}

std::mutex startupReadMutex;
std::shared_future<KeychainStore::Reading> startupRead;

// The start-up read, let go once nothing may answer from it any more; a
// write waits for it, so the read cannot land after the write.
void dropStartupRead() {
    std::shared_future<KeychainStore::Reading> pending;
    {
        std::lock_guard lock(startupReadMutex);
        pending = std::move(startupRead);
        startupRead = {};
    }
    if (pending.valid())
        pending.wait();
}

// Writes on their way to the keyring, by account: until the keyring has
// answered the latest, the program reads what it wrote, so a sign-out or
// a new session holds at once.
struct PendingWrite {
    std::optional<std::string> token;
    std::uint64_t generation = 0;
};
std::mutex pendingMutex;
std::map<std::string, PendingWrite> pendingWrites;
std::uint64_t lastGeneration = 0;

std::optional<PendingWrite> pendingWrite(const std::string& itemAccount) {
    std::lock_guard lock(pendingMutex);
    auto found = pendingWrites.find(itemAccount);
    if (found == pendingWrites.end())
        return std::nullopt;
    return found->second;
}

void write(std::optional<std::string> token, Done done) {
    dropStartupRead();
    KeychainStore target = item();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(pendingMutex);
        generation = ++lastGeneration;
        std::optional<std::string> shown;
        if (token)
            if (auto trimmed = UnicodeText::trimmingWhitespaceAndNewlines(*token); !trimmed.empty())
                shown = trimmed;
        pendingWrites[target.account()] = {shown, generation};
    }
    const bool removing = !token;
    auto finished = [done = std::move(done), itemAccount = target.account(), generation,
                     removing](KeychainStatus status) {
        {
            std::lock_guard lock(pendingMutex);
            if (auto found = pendingWrites.find(itemAccount);
                found != pendingWrites.end() && found->second.generation == generation)
                pendingWrites.erase(found);
        }
        const bool ok =
            status == KeychainStatus::success || (removing && status == KeychainStatus::itemNotFound);
        if (!done)
            return;
        if (ok)
            done({});
        else
            done(tl::unexpected(AccountError::keychainUnavailable()));
    };
    if (token)
        target.save(*token, std::move(finished));
    else
        target.remove(std::move(finished));
}

KeychainStore::Reading stored() {
    std::shared_future<KeychainStore::Reading> pending;
    {
        std::lock_guard lock(startupReadMutex);
        pending = startupRead;
    }
    if (pending.valid())
        return pending.get();
    return item().reading();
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
    if (auto pending = pendingWrite(item().account()))
        return pending->token;
    return stored().text;
}

bool isLocked() {
    if (pendingWrite(item().account()))
        return false;
    return stored().locked;
}

void beginStartupRead() {
    std::lock_guard lock(startupReadMutex);
    if (!startupRead.valid())
        startupRead = std::async(std::launch::async, [item = item()] { return item.reading(); }).share();
}

void endStartupRead() {
    dropStartupRead();
}

void save(const std::string& token, Done done) {
    write(token, std::move(done));
}

void remove(Done done) {
    write(std::nullopt, std::move(done));
}

void unlock(std::function<void(bool unlocked)> done) {
    dropStartupRead();
    item().unlock([done = std::move(done)](KeychainStatus status) {
        if (done)
            done(status == KeychainStatus::success);
    });
}

} // namespace orvane::AccountKeychain
