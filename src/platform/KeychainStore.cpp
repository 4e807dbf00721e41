/*
 * Reads and writes one secret through a process-wide backend that is looked up anew on each call,
 * so an installed replacement takes effect from the next call on. Reads clean up the stored bytes;
 * writes, deletes and unlocks pass straight to the backend with their completion.
 */
#include "platform/KeychainStore.h"

#include "platform/SecretServiceKeychain.h"
#include "platform/UnicodeText.h"

#include <mutex>

namespace orvane {

namespace {

std::mutex backendMutex;

std::shared_ptr<KeychainBackend>& installedBackend() {
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

} // namespace

// Hands out a shared pointer, so a backend replaced by install() during a call lives until that
// call returns. It is created on first use, and again after install(null).
std::shared_ptr<KeychainBackend> KeychainBackend::shared() {
    std::lock_guard lock(backendMutex);
    auto& backend = installedBackend();
    if (!backend)
        backend = std::make_shared<SecretServiceKeychain>();
    return backend;
}

void KeychainBackend::install(std::shared_ptr<KeychainBackend> backend) {
    std::lock_guard lock(backendMutex);
    installedBackend() = std::move(backend);
}

KeychainStore::KeychainStore(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

std::optional<std::string> KeychainStore::read() const {
    return reading().text;
}

KeychainStore::Reading KeychainStore::reading() const {
    auto found = KeychainBackend::shared()->fetch(service_, account_);
    Reading reading{std::nullopt, found.locked};
    if (!found.bytes)
        return reading;
    // Bytes are made valid UTF-8 before trimming. A value of only spaces or newlines ends up empty
    // and reads as none.
    std::string text = UnicodeText::trimmingWhitespaceAndNewlines(UnicodeText::validUTF8(*found.bytes));
    if (!text.empty())
        reading.text = std::move(text);
    return reading;
}

void KeychainStore::save(const std::string& text, KeychainCompletion done) const {
    KeychainBackend::shared()->store(service_, account_, text, std::move(done));
}

void KeychainStore::remove(KeychainCompletion done) const {
    KeychainBackend::shared()->erase(service_, account_, std::move(done));
}

void KeychainStore::unlock(KeychainCompletion done) const {
    KeychainBackend::shared()->unlock(service_, account_, std::move(done));
}

} // namespace orvane
