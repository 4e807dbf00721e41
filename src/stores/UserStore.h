#pragma once

#include "models/AIModel.h"
#include "models/AccountStatus.h"
#include "models/CloudSession.h"
#include "platform/Date.h"
#include "platform/LifetimeToken.h"
#include "services/cloud/AccountService.h"
#include "services/cloud/AppleSignInService.h"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The process's one account state: whether a hosted-service session is held,
// anonymous or linked to an account, its last status and hosted models, and
// what the account screens show. It decides when a session is made, checked,
// dropped and forgotten; the requests go through the AccountService and the
// token lives only in its keychain item. The application makes one and hands
// it to every window. Main loop only.
//
// The asynchronous operations take an optional completion, run once the
// operation has ended (never after the store is gone).
class UserStore {
public:
    static constexpr const char* hasCompletedAccountChoiceKey = "Orvane.HasCompletedAccountChoice";
    static constexpr const char* hasAppleLinkedSessionKey = "Orvane.HasAppleLinkedSession";

    using Done = std::function<void()>;

    explicit UserStore(AccountService accountService, std::shared_ptr<AppleSignInService> appleSignInService =
                                                          std::make_shared<AppleSignInService>());
    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    // The last account status loaded from the service, and when.
    const std::optional<AccountStatus>& status() const { return status_; }
    const std::optional<Date>& statusLastUpdated() const { return statusLastUpdated_; }
    // An account request is in flight; the account buttons wait meanwhile.
    bool isWorking() const { return isWorking_; }
    bool isSigningInWithApple() const { return isSigningInWithApple_; }
    // The last account error shown, and a confirmation shown.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& accountMessage() const { return accountMessage_; }
    // The held session belongs to a linked (not anonymous) account.
    bool isSignedIn() const { return isSignedIn_; }
    // A session token is held (also one a locked keyring keeps).
    bool hasCloudSession() const { return hasCloudSession_; }
    // The session's keyring is locked: the account waits for unlockKeyring().
    bool isKeyringLocked() const { return isKeyringLocked_; }
    // The account lives on this computer only: the session is anonymous, or
    // none could be made after the user chose to go on without an account.
    bool isLocalOnly() const { return isLocalOnly_; }
    // The onboarding account choice was made, or a session exists.
    bool hasCompletedAccountChoice() const { return hasCompletedAccountChoice_; }
    // One more at every signOut(); observers compare it to notice one.
    std::int64_t signOutGeneration() const { return signOutGeneration_; }
    const std::vector<AIModel>& hostedModels() const { return hostedModels_; }

    // Brings the state in line with the stored token when a window starts.
    void restoreSessionIfNeeded(Done done = {});
    // Reloads the session and the account status of the stored token.
    void refresh(Done done = {});
    // refresh() only when nothing was loaded yet and nothing is in flight.
    void recoverSessionIfNeeded(Done done = {});
    // Reloads the hosted model list; a failure keeps the last one.
    void refreshHostedModels(Done done = {});
    // The user goes on without an account: an anonymous session, and the
    // choice is recorded whatever the outcome.
    void continueOnThisMac();
    // Forgets the session and the account choice at once; the service is
    // told afterwards.
    void signOut();
    // Asks the desktop to unlock the keyring that holds the session (its own
    // prompt), then refreshes; nothing unless it is locked.
    void unlockKeyring(Done done = {});
    // Links the session to an account through the service's sign-in page,
    // or signs in to one; nothing while another account request runs.
    void signInWithApple(Done done = {});
    // True when the address is the sign-in callback (which then completes the
    // attempt it belongs to); false for any other address.
    bool handleAppleSignInCallback(const Url& url);

    AppleSignInService& appleSignInService() { return *appleSignInService_; }

    // A token is stored, else the recorded account choice.
    static bool hasStoredAccountDecision();

    // Emitted after any of the fields above changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    void createAnonymousSession(Done done);
    void loadSession(const std::string& accessToken, std::function<void(std::optional<CloudError>)> done);
    void apply(const CloudSession& session);
    void refreshEnded(const std::string& accessToken, CloudResult<AccountStatus> status,
                      const std::optional<CloudSession>& session, Done done);
    void anonymousSessionFailed(Done done, const std::optional<CloudError>& cause);
    // No usable token: at restore, or after the service dropped the session.
    enum class NoTokenCause { restore, authenticationFailure };
    void handleMissingToken(NoTokenCause cause, Done done);
    void handleAuthenticationFailure();
    // Whether the session's keyring is locked; says so and keeps the session.
    bool keyringStaysLocked();
    void authenticateWithApple(Done done);
    // The code of the sign-in page, linking the given session; an account
    // already linked elsewhere is asked for once more without it.
    void appleAuthorizationCode(const std::optional<std::string>& linkingAccessToken,
                                CloudCompletion<std::string> done);
    void appleSignInFailed(const CloudError& error, Done done);
    // Ends a session on the service; its failure does not matter.
    void retire(const std::string& accessToken);
    void markAccountChoiceCompleted();
    void clearAccountChoice();
    void setAppleLinkedSession(bool linked);
    bool hadAppleLinkedSession() const;
    // Runs the step on the main loop's next turn, while the store lives.
    void runSoon(std::function<void()> step);
    void changed() { changed_.emit(); }

    AccountService accountService_;
    std::shared_ptr<AppleSignInService> appleSignInService_;

    std::optional<AccountStatus> status_;
    std::optional<Date> statusLastUpdated_;
    bool isWorking_ = false;
    bool isSigningInWithApple_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> accountMessage_;
    bool isSignedIn_ = false;
    bool hasCloudSession_ = false;
    bool isKeyringLocked_ = false;
    bool isLocalOnly_ = false;
    bool hasCompletedAccountChoice_ = false;
    std::int64_t signOutGeneration_ = 0;
    std::vector<AIModel> hostedModels_;

    sigc::connection unauthorizedObserver_;
    sigc::connection lateKeyringObserver_;
    sigc::signal<void()> changed_;
    LifetimeToken lifetime_;
};

} // namespace orvane
