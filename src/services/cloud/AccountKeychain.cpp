#include "services/cloud/AccountKeychain.h"

#include "BuildConfig.h"
#include "platform/KeychainStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UnicodeText.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudServiceAddress.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace orvane::AccountKeychain {

namespace {

// A program that names no address yet (a test's) keeps the first account.
KeychainStore item() {
    auto base = CloudEndpoints::configuredBaseURL();
    return KeychainStore(service(), base ? accountFor(*base) : account);
}

std::mutex startupReadMutex;
std::shared_future<KeychainStore::Reading> startupRead;
// A Secret Service that does not answer (an activation that never ends)
// holds a read for D-Bus's 25 seconds: the start waits this long for it,
// once, and then goes on as with a keyring still locked.
constexpr auto startupReadPatience = std::chrono::milliseconds(1500);
std::atomic<bool> startupReadOverdue{false};

// The start-up read, let go once nothing may answer from it any more. Its
// answer, should it still come, lands nowhere: a write never waits for it.
void dropStartupRead() {
    std::lock_guard lock(startupReadMutex);
    startupRead = {};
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
    if (pending.valid()) {
        const auto patience = startupReadOverdue ? std::chrono::milliseconds(0) : startupReadPatience;
        if (pending.wait_for(patience) == std::future_status::ready)
            return pending.get();
        // Nothing is dropped or made anew meanwhile: a session may be there.
        startupReadOverdue = true;
        // The read may have ended before it could see the flag.
        if (pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            return pending.get();
        return {std::nullopt, true};
    }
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
    if (startupRead.valid())
        return;
    startupReadOverdue = false;
    auto answer = std::make_shared<std::promise<KeychainStore::Reading>>();
    startupRead = answer->get_future().share();
    // The answer is there before anyone hears it came late.
    std::thread([answer, item = item()] {
        answer->set_value(item.reading());
        if (startupReadOverdue)
            NotificationCenter::defaultCenter().postOnMainLoop(startupReadAnsweredLate);
    }).detach();
}

void endStartupRead() {
    // A keyring that kept the start waiting answers from that read until the
    // next write: each read of its own would hold the window as long.
    if (startupReadOverdue)
        return;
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
