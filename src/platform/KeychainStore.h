#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// The status of a keychain write or delete; success is 0.
enum class KeychainStatus : std::int32_t {
    success = 0,
    // No item of that service and account.
    itemNotFound = -25300,
    // The keyring is locked, and opening it would mean asking the user.
    interactionNotAllowed = -25308,
    // No Secret Service answers, or it refused the request.
    unavailable = -25291,
};

// Runs once a write, delete or unlock has been answered.
using KeychainCompletion = std::function<void(KeychainStatus)>;

// Where keychain items live: the desktop's Secret Service, or memory in tests.
// Items are named by a service and an account text.
class KeychainBackend {
public:
    // What a read found: the item's bytes as stored, or none; an item that
    // is there in a locked keyring is none, and says it is locked.
    struct Found {
        std::optional<std::string> bytes;
        bool locked = false;
    };

    virtual ~KeychainBackend() = default;

    // Never asks the user anything.
    virtual Found fetch(const std::string& service, const std::string& account) = 0;
    // Creates the item or replaces its value. Writes, deletes and unlocks
    // never wait on the main loop: the keyring may ask the user to unlock it
    // in its own prompt meanwhile. The completion runs on the main loop
    // (the calling thread's default context), never inside the call.
    virtual void store(const std::string& service, const std::string& account, const std::string& bytes,
                       KeychainCompletion done) = 0;
    virtual void erase(const std::string& service, const std::string& account, KeychainCompletion done) = 0;
    // Asks the desktop to unlock the keyring of the item (its own prompt):
    // success once the item can be read.
    virtual void unlock(const std::string& service, const std::string& account, KeychainCompletion done) = 0;

    // The process's backend: the Secret Service, unless a test installed another.
    static std::shared_ptr<KeychainBackend> shared();
    // For tests; null puts the Secret Service back.
    static void install(std::shared_ptr<KeychainBackend> backend);
};

// One secret item (a session token, a personal key), read and written
// afresh on every call; it caches nothing.
class KeychainStore {
public:
    // What a read gives: the text, and whether a locked keyring keeps it.
    struct Reading {
        std::optional<std::string> text;
        bool locked = false;
    };

    KeychainStore(std::string service, std::string account);

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    // The stored text, trimmed; none when absent, unreadable, locked or
    // blank. Bytes that are not UTF-8 read as replacement characters.
    // Never fails and never asks the user.
    std::optional<std::string> read() const;
    // The same, telling a locked item from an absent one.
    Reading reading() const;
    // Stores the text exactly as given, replacing any earlier value.
    void save(const std::string& text, KeychainCompletion done) const;
    void remove(KeychainCompletion done) const;
    void unlock(KeychainCompletion done) const;

private:
    std::string service_;
    std::string account_;
};

} // namespace orvane
