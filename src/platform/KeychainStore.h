#pragma once

#include <cstdint>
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

// Where keychain items live: the desktop's Secret Service, or memory in tests.
// Items are named by a service and an account text.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // The item's bytes as stored, or none. Never asks the user anything: an
    // item that would need the keyring unlocked reads as absent.
    virtual std::optional<std::string> fetch(const std::string& service, const std::string& account) = 0;
    // Creates the item or replaces its value.
    virtual KeychainStatus store(const std::string& service, const std::string& account,
                                 const std::string& bytes) = 0;
    virtual KeychainStatus erase(const std::string& service, const std::string& account) = 0;

    // The process's backend: the Secret Service, unless a test installed another.
    static std::shared_ptr<KeychainBackend> shared();
    // For tests; null puts the Secret Service back.
    static void install(std::shared_ptr<KeychainBackend> backend);
};

// One secret item (a session token, a personal key), read and written
// afresh on every call; it caches nothing.
class KeychainStore {
public:
    KeychainStore(std::string service, std::string account);

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    // The stored text, trimmed; none when absent, unreadable or blank. Bytes
    // that are not UTF-8 read as replacement characters. Never fails.
    std::optional<std::string> read() const;
    // Stores the text exactly as given, replacing any earlier value.
    KeychainStatus save(const std::string& text) const;
    KeychainStatus remove() const;

private:
    std::string service_;
    std::string account_;
};

} // namespace orvane
