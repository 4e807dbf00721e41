#pragma once

#include "platform/KeychainStore.h"

namespace orvane {

// Keychain items in the desktop's Secret Service (gnome-keyring, KeePassXC,
// KWallet's service) through libsecret: the service and account are the
// item's attributes, new items go to the default collection. Reads never
// unlock a collection, so they never prompt.
class SecretServiceKeychain final : public KeychainBackend {
public:
    std::optional<std::string> fetch(const std::string& service, const std::string& account) override;
    KeychainStatus store(const std::string& service, const std::string& account,
                         const std::string& bytes) override;
    KeychainStatus erase(const std::string& service, const std::string& account) override;
};

} // namespace orvane
