#pragma once

#include "platform/KeychainStore.h"

namespace orvane {

// Keychain items in the desktop's Secret Service (gnome-keyring, KeePassXC,
// KWallet's service) through libsecret: the service and account are the
// item's attributes, new items go to the default collection. Reads never
// unlock a collection, so they never prompt; writes are libsecret's
// asynchronous calls, so an unlock prompt they bring up freezes no window.
class SecretServiceKeychain final : public KeychainBackend {
public:
    Found fetch(const std::string& service, const std::string& account) override;
    void store(const std::string& service, const std::string& account, const std::string& bytes,
               KeychainCompletion done) override;
    void erase(const std::string& service, const std::string& account, KeychainCompletion done) override;
    void unlock(const std::string& service, const std::string& account, KeychainCompletion done) override;
};

} // namespace orvane
