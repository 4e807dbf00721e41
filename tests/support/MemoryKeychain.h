#pragma once

#include "platform/KeychainStore.h"

#include <glib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace orvane::testing {

// Keychain items in memory, for unit tests that must not touch a keyring.
// Writes and deletes can be made to fail with a given status, and the
// keyring can be locked as the desktop's can be: its items then read as
// locked until unlock() is answered. Completions run on the main loop's next
// turn, as the Secret Service's do.
class MemoryKeychain final : public KeychainBackend {
public:
    Found fetch(const std::string& service, const std::string& account) override {
        std::unique_lock lock(mutex_);
        readsAnswered_.wait(lock, [this] { return !readsHeld_; });
        auto found = items_.find({service, account});
        if (found == items_.end())
            return {};
        if (locked_)
            return {std::nullopt, true};
        return {found->second, false};
    }
    void store(const std::string& service, const std::string& account, const std::string& bytes,
               KeychainCompletion done) override {
        KeychainStatus status;
        {
            std::lock_guard lock(mutex_);
            status = failure_;
            if (status == KeychainStatus::success)
                items_[{service, account}] = bytes;
        }
        later(std::move(done), status);
    }
    void erase(const std::string& service, const std::string& account, KeychainCompletion done) override {
        KeychainStatus status;
        {
            std::lock_guard lock(mutex_);
            status = failure_;
            if (status == KeychainStatus::success)
                status =
                    items_.erase({service, account}) ? KeychainStatus::success : KeychainStatus::itemNotFound;
        }
        later(std::move(done), status);
    }
    void unlock(const std::string&, const std::string&, KeychainCompletion done) override {
        KeychainStatus status;
        {
            std::lock_guard lock(mutex_);
            ++unlockRequests_;
            if (unlocks_)
                locked_ = false;
            status = locked_ ? KeychainStatus::interactionNotAllowed : KeychainStatus::success;
        }
        later(std::move(done), status);
    }

    // Every later write and delete answers this status (success: they work again).
    void failWith(KeychainStatus status) {
        std::lock_guard lock(mutex_);
        failure_ = status;
    }
    // Locks the keyring; unlock() opens it again when the user would let it.
    void lock(bool userUnlocks) {
        std::lock_guard lock(mutex_);
        locked_ = true;
        unlocks_ = userUnlocks;
    }
    // Reads wait until answerReads(), as those of a Secret Service that does
    // not answer (an activation that never ends) do.
    void holdReads() {
        std::lock_guard lock(mutex_);
        readsHeld_ = true;
    }
    void answerReads() {
        {
            std::lock_guard lock(mutex_);
            readsHeld_ = false;
        }
        readsAnswered_.notify_all();
    }
    int unlockRequests() {
        std::lock_guard lock(mutex_);
        return unlockRequests_;
    }

private:
    static void later(KeychainCompletion done, KeychainStatus status) {
        struct Call {
            KeychainCompletion done;
            KeychainStatus status;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
                auto* call = static_cast<Call*>(data);
                if (call->done)
                    call->done(call->status);
                return G_SOURCE_REMOVE;
            },
            new Call{std::move(done), status}, +[](gpointer data) { delete static_cast<Call*>(data); });
    }

    std::mutex mutex_;
    std::condition_variable readsAnswered_;
    bool readsHeld_ = false;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    KeychainStatus failure_ = KeychainStatus::success;
    bool locked_ = false;
    bool unlocks_ = false;
    int unlockRequests_ = 0;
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
