/*
 * Holds the account state: whether a cloud session exists, whether it is anonymous or belongs to
 * an account, and which message to show. Refreshing, going on anonymously and signing in each run
 * as a chain of service requests that settles the flags, calls changed() and then the caller's
 * done. isWorking_ makes several of these flows decline to start beside another, and
 * isSigningInWithApple_ keeps a refresh off the state during a sign-in. Replies that touch the
 * store check a lifetime observer first, and end without calling done once the store is gone.
 */
#include "stores/UserStore.h"

#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/Scheduler.h"
#include "services/cloud/CloudAPI.h"

#include <utility>

namespace orvane {

namespace {

constexpr const char* logCategory = "Account";

std::string sessionExpiredMessage() {
    return tr("Your Orvane session has expired. Sign in to restore your account.");
}

std::string lockedKeyringMessage() {
    return tr("Your keyring is locked, so Orvane can’t read your Orvane session. Unlock it to go on.");
}

Preferences& defaults() {
    return Preferences::standard();
}

// Callers may pass an empty done, and calling an empty std::function would throw.
void call(const UserStore::Done& done) {
    if (done)
        done();
}

} // namespace

UserStore::UserStore(AccountService accountService, std::shared_ptr<AppleSignInService> appleSignInService)
    : accountService_(std::move(accountService)), appleSignInService_(std::move(appleSignInService)) {
    const bool hasToken = accountService_.accessToken().has_value();
    // A session in a locked keyring is one the user has, not yet readable.
    isKeyringLocked_ = !hasToken && accountService_.isKeyringLocked();
    hasCloudSession_ = hasToken || isKeyringLocked_;
    // A readable token shows that the choice was made even if the preference is missing. A locked
    // keyring alone does not count here.
    hasCompletedAccountChoice_ = hasToken || defaults().boolValue(hasCompletedAccountChoiceKey, false);
    // The account buttons wait for the first check of a stored token.
    isWorking_ = hasToken;
    // A 401 of the chat or the agent: refresh() finds out whether the session is gone.
    unauthorizedObserver_ = NotificationCenter::defaultCenter().observe(CloudAPI::cloudSessionUnauthorized,
                                                                        [this](const Notification&) {
                                                                            if (isWorking_)
                                                                                return;
                                                                            // Put off to a later turn, so that refresh() does
                                                                            // not run inside the posting of the notification.
                                                                            runSoon([this] { refresh(); });
                                                                        });
    // A keyring slow to answer at start read as locked until it did.
    lateKeyringObserver_ = NotificationCenter::defaultCenter().observe(
        AccountKeychain::startupReadAnsweredLate, [this](const Notification&) {
            if (isKeyringLocked_ && !isWorking_)
                refresh();
        });
}

UserStore::~UserStore() {
    unauthorizedObserver_.disconnect();
    lateKeyringObserver_.disconnect();
}

bool UserStore::hasStoredAccountDecision() {
    // The preference first: reading the keyring costs D-Bus round trips at every start.
    if (Preferences::standard().boolValue(hasCompletedAccountChoiceKey, false))
        return true;
    // A locked keyring counts as a decision, since it may hold a token. The answer is false only
    // when the preference is unset, no token is read and the keyring is not locked.
    return AccountKeychain::accessToken().has_value() || AccountKeychain::isLocked();
}

void UserStore::runSoon(std::function<void()> step) {
    // The step usually captures this as a bare pointer, so the observer has to be checked before
    // it runs: the store may be destroyed between scheduling and running.
    Scheduler::mainLoop()->schedule(Seconds(0), [alive = lifetime_.observer(), step = std::move(step)] {
        if (alive.isAlive())
            step();
    });
}

// --- session ------------------------------------------------------------------

void UserStore::restoreSessionIfNeeded(Done done) {
    if (accountService_.accessToken()) {
        refresh(std::move(done));
        return;
    }
    // The constructor may have set this for a token that has since gone, and
    // createAnonymousSession would then decline to start.
    isWorking_ = false;
    // A locked keyring has to be told from an empty one before handleMissingToken, which would
    // report the session as expired or make a new anonymous one.
    if (keyringStaysLocked()) {
        changed();
        call(done);
        return;
    }
    isSignedIn_ = false;
    hasCloudSession_ = false;
    changed();
    handleMissingToken(NoTokenCause::restore, std::move(done));
}

// Chooses what follows when no token is held. A lost account session asks the user to sign in
// again, a choice not yet made is left open, and a completed choice goes on locally while a new
// anonymous session is tried.
void UserStore::handleMissingToken(NoTokenCause cause, Done done) {
    // The stored mark tells a lost account session from an anonymous one, which can be replaced
    // without asking. Mark and choice are cleared together, so a later call takes the path of a
    // choice not yet made.
    if (hadAppleLinkedSession()) {
        defaults().remove(hasAppleLinkedSessionKey);
        clearAccountChoice();
        isLocalOnly_ = false;
        errorMessage_ = sessionExpiredMessage();
        changed();
        call(done);
        return;
    }
    // A refused anonymous session is simply replaced, so no older message is left standing.
    if (cause == NoTokenCause::authenticationFailure)
        errorMessage_.reset();
    if (!hasCompletedAccountChoice_) {
        isLocalOnly_ = false;
        changed();
        call(done);
        return;
    }
    isLocalOnly_ = true;
    changed();
    if (cause == NoTokenCause::restore) {
        // On a restore, done waits until the anonymous session is made or has failed. After an
        // authentication failure it is called without waiting.
        createAnonymousSession(std::move(done));
        return;
    }
    // After the refresh that found the failure has ended, so its isWorking is clear.
    runSoon([this] { createAnonymousSession({}); });
    call(done);
}

void UserStore::refresh(Done done) {
    // The sign-in flow owns the state while it runs.
    if (isSigningInWithApple_) {
        call(done);
        return;
    }
    auto token = accountService_.accessToken();
    if (!token) {
        // With the keyring open, no token means no session, so what was known of it is dropped.
        // With it locked, keyringStaysLocked() has already set the flags and the message. Unlike a
        // restore, this makes no anonymous session.
        if (!keyringStaysLocked()) {
            status_.reset();
            isSignedIn_ = false;
            hasCloudSession_ = false;
        }
        changed();
        call(done);
        return;
    }
    // A token that can be read shows that the keyring has been unlocked, so the message about it
    // goes.
    if (isKeyringLocked_) {
        isKeyringLocked_ = false;
        errorMessage_.reset();
    }
    isWorking_ = true;
    changed();
    // The status is asked for only once the session is known.
    accountService_.session(*token, [this, alive = lifetime_.observer(), token = *token,
                                     done = std::move(done)](CloudResult<CloudSession> session) mutable {
        if (!alive.isAlive())
            return;
        if (!session) {
            refreshEnded(token, tl::unexpected(session.error()), std::nullopt, std::move(done));
            return;
        }
        accountService_.accountStatus(token, [this, alive, token, session = *session, done = std::move(done)](
                                                 CloudResult<AccountStatus> status) mutable {
            if (alive.isAlive())
                refreshEnded(token, std::move(status), session, std::move(done));
        });
    });
}

void UserStore::refreshEnded(const std::string& accessToken, CloudResult<AccountStatus> status,
                             const std::optional<CloudSession>& session, Done done) {
    // Dropped when the sign-in flow started meanwhile, or the token changed or went.
    if (!isSigningInWithApple_ && accountService_.accessToken() == accessToken) {
        // refresh() hands over an error whenever it has no session, so the branches below have an
        // error to read.
        if (status && session) {
            apply(*session);
            status_ = std::move(*status);
            statusLastUpdated_ = Scheduler::mainLoop()->now();
            errorMessage_.reset();
        } else if (status.error().isAuthenticationFailure()) {
            handleAuthenticationFailure();
        } else {
            // Other failures, such as a lost connection, change only the message: the session
            // flags and the last status stay, and the user is not signed out.
            Log::error(logCategory, "The account could not be refreshed: " + status.error().logDescription());
            errorMessage_ = status.error().description();
        }
    }
    // A dropped result must still clear this, or a token removed meanwhile would leave the store
    // working for good. During a sign-in that flow clears it, and clearing it here would let
    // another flow start beside it.
    if (!isSigningInWithApple_)
        isWorking_ = false;
    changed();
    call(done);
}

void UserStore::handleAuthenticationFailure() {
    status_.reset();
    statusLastUpdated_.reset();
    // "You're signed in as ..." no longer holds.
    accountMessage_.reset();
    // Removed before handleMissingToken, because the anonymous session started from there would
    // find the refused token and load it again.
    accountService_.removeAccessToken();
    isSignedIn_ = false;
    hasCloudSession_ = false;
    handleMissingToken(NoTokenCause::authenticationFailure, {});
}

// More than a test: it also brings the locked flag and its message up to date. Calling changed()
// is left to the caller.
bool UserStore::keyringStaysLocked() {
    if (!accountService_.isKeyringLocked()) {
        // The message is reset only on the change from locked to open, so repeated calls do not
        // wipe out an unrelated error.
        if (isKeyringLocked_) {
            isKeyringLocked_ = false;
            errorMessage_.reset();
        }
        return false;
    }
    // Nothing is dropped or made anew: the session is there, out of reach
    // until the user unlocks the keyring.
    isKeyringLocked_ = true;
    hasCloudSession_ = true;
    errorMessage_ = lockedKeyringMessage();
    return true;
}

void UserStore::unlockKeyring(Done done) {
    if (!isKeyringLocked_ || isWorking_) {
        call(done);
        return;
    }
    isWorking_ = true;
    changed();
    accountService_.unlockKeyring(
        [this, alive = lifetime_.observer(), done = std::move(done)](bool unlocked) mutable {
            if (!alive.isAlive())
                return;
            // Cleared before refresh(), which returns early when it finds no token and would leave
            // the flag set.
            isWorking_ = false;
            changed();
            if (unlocked)
                refresh(std::move(done));
            else
                call(done);
        });
}

void UserStore::recoverSessionIfNeeded(Done done) {
    // Asks again only when a token is held but no status has been obtained, as after a start
    // without a connection.
    if (status_ || isWorking_ || !accountService_.accessToken()) {
        call(done);
        return;
    }
    refresh(std::move(done));
}

// Derives the flags from one fact. An anonymous user has a cloud session but is local only and not
// signed in; an account user is signed in and not local only. The stored linked mark follows, so
// it outlives a restart. status_ and changed() are left to the caller.
void UserStore::apply(const CloudSession& session) {
    const bool anonymous = session.user.isAnonymous;
    hasCloudSession_ = true;
    isLocalOnly_ = anonymous;
    isSignedIn_ = !anonymous;
    setAppleLinkedSession(!anonymous);
}

// Loads and applies the session only. The caller still has to clear isWorking_ and call changed(),
// on success (nullopt) as well as on an error.
void UserStore::loadSession(const std::string& accessToken,
                            std::function<void(std::optional<CloudError>)> done) {
    accountService_.session(accessToken, [this, alive = lifetime_.observer(),
                                          done = std::move(done)](CloudResult<CloudSession> session) {
        if (!alive.isAlive())
            return;
        if (!session) {
            done(session.error());
            return;
        }
        apply(*session);
        done(std::nullopt);
    });
}

// --- going on without an account ------------------------------------------------

void UserStore::continueOnThisMac() {
    runSoon([this] { createAnonymousSession({}); });
}

void UserStore::createAnonymousSession(Done done) {
    // A call that is turned away still reports back, so its caller is not left waiting.
    if (isWorking_) {
        call(done);
        return;
    }
    isWorking_ = true;
    errorMessage_.reset();
    changed();
    auto alive = lifetime_.observer();
    if (auto stored = accountService_.accessToken()) {
        loadSession(*stored, [this, done = std::move(done)](std::optional<CloudError> error) mutable {
            // A stored session is dropped only once the service has said it is gone:
            // one linked to an account stays, and so does one that could not be checked.
            if (!error) {
                markAccountChoiceCompleted();
                isWorking_ = false;
                changed();
                call(done);
            } else if (error->isAuthenticationFailure()) {
                // No cause is passed, so the refused token is removed without an error being shown
                // and the browser goes on locally.
                anonymousSessionFailed(std::move(done), std::nullopt);
            } else {
                // The session could not be checked, so the token is kept, but the user is shown as
                // neither signed in nor local only. The choice still counts as made.
                hasCloudSession_ = true;
                isSignedIn_ = false;
                isLocalOnly_ = false;
                markAccountChoiceCompleted();
                isWorking_ = false;
                changed();
                call(done);
            }
        });
        return;
    }
    accountService_.signInAnonymously(
        [this, alive, done = std::move(done)](CloudResult<std::string> token) mutable {
            if (!alive.isAlive())
                return;
            if (!token) {
                anonymousSessionFailed(std::move(done), token.error());
                return;
            }
            // Saved before the session is loaded, so one that could not be kept is never applied.
            accountService_.saveAccessToken(*token, [this, alive, token = *token, done = std::move(done)](
                                                        tl::expected<void, AccountError> saved) mutable {
                if (!alive.isAlive())
                    return;
                if (!saved) {
                    anonymousSessionFailed(std::move(done), CloudError(saved.error()));
                    return;
                }
                loadSession(token, [this, done = std::move(done)](std::optional<CloudError> error) mutable {
                    // apply() has just set these flags. They refuse a session that loaded well but
                    // is not anonymous; error is then empty, so the fallback shows no message.
                    if (error || !hasCloudSession_ || !isLocalOnly_ || isSignedIn_) {
                        anonymousSessionFailed(std::move(done), error);
                        return;
                    }
                    markAccountChoiceCompleted();
                    isWorking_ = false;
                    changed();
                    call(done);
                });
            });
        });
}

// Every failure ends the same way: the browser works on this computer only,
// and the choice is recorded so onboarding does not ask again. A service
// that could not be reached or refused is told where the account is shown.
void UserStore::anonymousSessionFailed(Done done, const std::optional<CloudError>& cause) {
    // The token may already have been saved when a later step failed, so it is removed together
    // with the flags.
    accountService_.removeAccessToken();
    hasCloudSession_ = false;
    isSignedIn_ = false;
    isLocalOnly_ = true;
    if (cause) {
        Log::error(logCategory, "No anonymous session could be made: " + cause->logDescription());
        errorMessage_ = cause->description();
    } else {
        errorMessage_.reset();
    }
    markAccountChoiceCompleted();
    isWorking_ = false;
    changed();
    call(done);
}

void UserStore::refreshHostedModels(Done done) {
    auto token = accountService_.accessToken();
    if (!token) {
        // Without a token the list is emptied. A failed request, in contrast, keeps the models
        // fetched last.
        hostedModels_.clear();
        changed();
        call(done);
        return;
    }
    accountService_.hostedAIModels(*token, [this, alive = lifetime_.observer(), done = std::move(done)](
                                               CloudResult<std::vector<AIModel>> models) {
        if (!alive.isAlive())
            return;
        if (models) {
            hostedModels_ = std::move(*models);
            changed();
        }
        call(done);
    });
}

// --- signing out ------------------------------------------------------------------

void UserStore::signOut() {
    // Read before it is removed, because the service needs it to end the session.
    auto oldToken = accountService_.accessToken();
    accountService_.removeAccessToken();
    isKeyringLocked_ = false;
    isSignedIn_ = false;
    hasCloudSession_ = false;
    isLocalOnly_ = false;
    defaults().remove(hasAppleLinkedSessionKey);
    clearAccountChoice();
    status_.reset();
    statusLastUpdated_.reset();
    errorMessage_.reset();
    accountMessage_.reset();
    ++signOutGeneration_;
    changed();
    // The local state is already cleared, so signing out does not depend on the service being
    // reachable, and its answer is ignored. The token travels by value, as the store no longer
    // holds it.
    if (oldToken)
        runSoon([this, token = *oldToken] { accountService_.signOut(token, [](CloudResult<void>) {}); });
}

// --- signing in with an account -------------------------------------------------

void UserStore::signInWithApple(Done done) {
    runSoon([this, done = std::move(done)]() mutable { authenticateWithApple(std::move(done)); });
}

bool UserStore::handleAppleSignInCallback(const Url& url) {
    return appleSignInService_->handleCallbackURL(url);
}

// Runs five steps in turn: an authorization code, its exchange for a token, the session, the
// account status and the save. The session flags are changed only after the last one, so a failure
// on the way leaves them as they were.
void UserStore::authenticateWithApple(Done done) {
    if (isSigningInWithApple_ || isWorking_) {
        call(done);
        return;
    }
    // This flag makes refresh() leave the state alone, while isWorking_ keeps a second flow from
    // starting. Both must be cleared at either end of the flow.
    isSigningInWithApple_ = true;
    isWorking_ = true;
    errorMessage_.reset();
    accountMessage_.reset();
    changed();
    // Read once at the start: it is the session to link the account to, and the one to retire
    // after a successful save.
    auto previous = accountService_.accessToken();
    auto alive = lifetime_.observer();
    // Takes its own copy of done, as the success path does. A sign-in ends on one of the two, so
    // the caller hears back once.
    auto fail = [this, alive, done](const CloudError& error) {
        if (alive.isAlive())
            appleSignInFailed(error, done);
    };
    appleAuthorizationCode(previous, [this, alive, previous, fail, done](CloudResult<std::string> code) {
        if (!alive.isAlive())
            return;
        if (!code)
            return fail(code.error());
        accountService_.exchangeAppleSignInCode(*code, [this, alive, previous, fail,
                                                        done](CloudResult<std::string> token) {
            if (!alive.isAlive())
                return;
            // Without a token there is no new session to end, so a plain failure is enough. The
            // later steps go through refuse.
            if (!token)
                return fail(token.error());
            // A new session that is not a linked account's is ended, and the previous one stays.
            auto refuse = [this, token = *token, fail](const CloudError& error) {
                retire(token);
                fail(error);
            };
            accountService_.session(*token, [this, alive, previous, refuse, done,
                                             token = *token](CloudResult<CloudSession> session) {
                if (!alive.isAlive())
                    return;
                if (!session)
                    return refuse(session.error());
                if (session->user.isAnonymous)
                    return refuse(AccountError::invalidResponse());
                accountService_.accountStatus(token, [this, alive, previous, refuse, done, token,
                                                      session = *session](CloudResult<AccountStatus> status) {
                    if (!alive.isAlive())
                        return;
                    if (!status)
                        return refuse(status.error());
                    // A session that is not anonymous may still lack an Apple account, so both are
                    // checked before anything is saved.
                    if (!status->hasAppleAccount)
                        return refuse(AccountError::invalidResponse());
                    // Kept before the previous session is ended: a failed save
                    // leaves that one in place, and no live token unknown here.
                    accountService_.saveAccessToken(
                        token, [this, alive, previous, refuse, done, token, session,
                                status = *status](tl::expected<void, AccountError> saved) mutable {
                            if (!alive.isAlive())
                                return;
                            if (!saved)
                                return refuse(AccountError::keychainUnavailable());
                            // The service may hand back the token already held, and retiring that
                            // would end the session just saved.
                            if (previous && *previous != token)
                                retire(*previous);
                            apply(session);
                            status_ = std::move(status);
                            statusLastUpdated_ = Scheduler::mainLoop()->now();
                            markAccountChoiceCompleted();
                            errorMessage_.reset();
                            isKeyringLocked_ = false;
                            accountMessage_ =
                                status_->accountName
                                    ? tr("You’re signed in as {name}.", {{"name", *status_->accountName}})
                                    : tr("You’re signed in to your Orvane account.");
                            isSigningInWithApple_ = false;
                            isWorking_ = false;
                            changed();
                            call(done);
                        });
                });
            });
        });
    });
}

void UserStore::appleAuthorizationCode(const std::optional<std::string>& linkingAccessToken,
                                       CloudCompletion<std::string> done) {
    auto alive = lifetime_.observer();
    accountService_.appleSignInURL(
        linkingAccessToken, [this, alive, linking = linkingAccessToken.has_value(),
                             done = std::move(done)](CloudResult<Url> url) mutable {
            if (!alive.isAlive())
                return;
            if (!url)
                return done(tl::unexpected(url.error()));
            appleSignInService_->authenticate(
                *url, [this, alive, linking, done = std::move(done)](CloudResult<std::string> code) mutable {
                    if (!alive.isAlive())
                        return;
                    const auto* accountError = code ? nullptr : code.error().accountError();
                    // The retry passes no linking token, so linking is false in the second call
                    // and the same error would go to done instead of starting a third. When the
                    // retry succeeds, authenticateWithApple still retires the previous session.
                    if (linking && accountError &&
                        accountError->kind() == AccountError::Kind::appleAccountAlreadyLinked) {
                        // That account is signed in to instead, once.
                        appleAuthorizationCode(std::nullopt, std::move(done));
                        return;
                    }
                    done(std::move(code));
                });
        });
}

void UserStore::appleSignInFailed(const CloudError& error, Done done) {
    // Giving up on the page is no error to show.
    if (WebAuthenticationSessionError::isCanceledLogin(error)) {
        // The message is emptied rather than left, so the account view shows no trace of the
        // attempt.
        errorMessage_.reset();
    } else {
        Log::error(logCategory, "Signing in failed: " + error.logDescription());
        errorMessage_ = error.description();
    }
    // Only the two flags of the flow are reset. The session flags are not touched, so a user who
    // had a session before the attempt still has it.
    isSigningInWithApple_ = false;
    isWorking_ = false;
    changed();
    call(done);
}

void UserStore::retire(const std::string& accessToken) {
    // The reply is ignored: this session is no longer used here, and no local state depends on how
    // the request ends.
    accountService_.signOut(accessToken, [](CloudResult<void>) {});
}

// --- stored facts -------------------------------------------------------------------

void UserStore::markAccountChoiceCompleted() {
    // The preference and the member change together, here and in clearAccountChoice(). The
    // constructor reads the preference at the next start, while running flows read the member.
    defaults().setBool(hasCompletedAccountChoiceKey, true);
    hasCompletedAccountChoice_ = true;
}

void UserStore::clearAccountChoice() {
    hasCompletedAccountChoice_ = false;
    defaults().remove(hasCompletedAccountChoiceKey);
}

void UserStore::setAppleLinkedSession(bool linked) {
    // Never written as false: forgetting it removes the key.
    if (linked)
        defaults().setBool(hasAppleLinkedSessionKey, true);
    else
        defaults().remove(hasAppleLinkedSessionKey);
}

bool UserStore::hadAppleLinkedSession() const {
    // Read from the preferences and not from isSignedIn_, which says nothing yet after a restart.
    // A missing key reads as false, the same as no linked account.
    return defaults().boolValue(hasAppleLinkedSessionKey, false);
}

} // namespace orvane
