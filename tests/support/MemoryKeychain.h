#pragma once

#include "platform/KeychainStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace orvane::testing {

// Keychain items in memory, for unit tests that must not touch a keyring.
// Writes and deletes can be made to fail with a given status.
class MemoryKeychain final : public KeychainBackend {
public:
    std::optional<std::string> fetch(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        auto found = items_.find({service, account});
        if (found == items_.end())
            return std::nullopt;
        return found->second;
    }
    KeychainStatus store(const std::string& service, const std::string& account,
                         const std::string& bytes) override {
        std::lock_guard lock(mutex_);
        if (failure_ != KeychainStatus::success)
            return failure_;
        items_[{service, account}] = bytes;
        return KeychainStatus::success;
    }
    KeychainStatus erase(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        if (failure_ != KeychainStatus::success)
            return failure_;
        return items_.erase({service, account}) ? KeychainStatus::success : KeychainStatus::itemNotFound;
    }

    // Every later write and delete answers this status (success: they work again).
    void failWith(KeychainStatus status) {
        std::lock_guard lock(mutex_);
        failure_ = status;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    KeychainStatus failure_ = KeychainStatus::success;
};

// Installs a MemoryKeychain as the process's keychain for the scope's life.
class ScopedMemoryKeychain {
public:
    ScopedMemoryKeychain() : keychain_(std::make_shared<MemoryKeychain>()) {
        KeychainBackend::install(keychain_);
    }
    ~ScopedMemoryKeychain() { KeychainBackend::install(nullptr); }
    ScopedMemoryKeychain(const ScopedMemoryKeychain&) = delete;
    ScopedMemoryKeychain& operator=(const ScopedMemoryKeychain&) = delete;

    MemoryKeychain& operator*() const { return *keychain_; }
    MemoryKeychain* operator->() const { return keychain_.get(); }

private:
    std::shared_ptr<MemoryKeychain> keychain_;
};

} // namespace orvane::testing
