/*
 * Forwards each call to the free functions of AccountKeychain or CloudAPI and holds no data, so
 * its methods are const and any copy serves as well as another. The cloud calls take the token as
 * an argument instead of reading the keyring, and no sign-in result is stored here: the caller
 * passes it to saveAccessToken() itself.
 */
#pragma once

#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"

namespace orvane {

// Everything the account store needs of the hosted service and of the
// session's keychain item, as one value without state.
class AccountService {
public:
    // May hold the caller for up to 1.5 seconds, once, while the start-up read is under way. None
    // can also mean a locked keyring, which isKeyringLocked() tells apart.
    std::optional<std::string> accessToken() const { return AccountKeychain::accessToken(); }
    bool isKeyringLocked() const { return AccountKeychain::isLocked(); }
    // The keyring's answer comes on a later turn of the main loop.
    void saveAccessToken(const std::string& token, AccountKeychain::Done done) const {
        AccountKeychain::save(token, std::move(done));
    }
    void removeAccessToken(AccountKeychain::Done done = {}) const {
        AccountKeychain::remove(std::move(done));
    }
    void unlockKeyring(std::function<void(bool unlocked)> done) const {
        AccountKeychain::unlock(std::move(done));
    }

    void session(const std::string& accessToken, CloudCompletion<CloudSession> done) const {
        CloudAPI::session(accessToken, std::move(done));
    }
    void signInAnonymously(CloudCompletion<std::string> done) const {
        CloudAPI::signInAnonymously(std::move(done));
    }
    void appleSignInURL(const std::optional<std::string>& accessToken, CloudCompletion<Url> done) const {
        CloudAPI::appleSignInURL(accessToken, std::move(done));
    }
    void exchangeAppleSignInCode(const std::string& code, CloudCompletion<std::string> done) const {
        CloudAPI::exchangeAppleSignInCode(code, std::move(done));
    }
    void accountStatus(const std::string& accessToken, CloudCompletion<AccountStatus> done) const {
        CloudAPI::accountStatus(accessToken, std::move(done));
    }
    // Leaves the stored token alone; removeAccessToken() is a separate call.
    void signOut(const std::string& accessToken, CloudCompletion<void> done) const {
        CloudAPI::signOut(accessToken, std::move(done));
    }
    void hostedAIModels(const std::string& accessToken, CloudCompletion<std::vector<AIModel>> done) const {
        CloudAPI::hostedAIModels(accessToken, std::move(done));
    }
};

} // namespace orvane
