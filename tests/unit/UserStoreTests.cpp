#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "services/assistant/replies/RemoteKivoService.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"
#include "stores/UserStore.h"

#include "endpoints/TestCloudEndpoints.h"
#include "support/ClosedPort.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/ExpectedMessage.h"
#include "support/KeychainWrites.h"
#include "support/LocalHttpServer.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// The account store against the real service, with the session token in a
// keychain kept in memory.
class UserStoreTest : public EnvironmentTest {
protected:
    CloudServiceProcess service;
    ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 5s, 5s, 5s}};
    ScopedMemoryKeychain keychain;
    CloudHttpClient client;

    std::unique_ptr<UserStore> makeStore() { return std::make_unique<UserStore>(AccountService{}); }

    // Runs an operation of the store and waits for its end.
    void await(const std::function<void(UserStore::Done)>& operation) {
        bool ended = false;
        operation([&] { ended = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 20)) << "the operation did not end";
    }
    // Waits until no account request is in flight any more.
    void settle(UserStore& store) {
        runMainLoopFor(0.05);
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.isWorking(); }, 20));
    }

    std::string anonymousToken() {
        return client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    }
    std::string linkedToken() {
        return CloudSignInPage::accountToken(client, service, "ada", "correct horse", /*create=*/true);
    }
    bool isLive(const std::string& token) {
        return !client.get(service.url("auth/get-session"), token).json().is_null();
    }
    std::optional<std::string> storedToken() { return AccountKeychain::accessToken(); }
    bool storedBool(const char* key) { return Preferences::standard().boolValue(key, false); }
    // The service is out of reach for the scope's life: its address names a
    // closed port, and a stored token goes along, as that address's own.
    std::unique_ptr<ScopedCloudEndpoints> unreachable() {
        auto token = storedToken();
        auto away = std::make_unique<ScopedCloudEndpoints>(
            CloudEndpoints{"http://127.0.0.1:" + std::to_string(closedPort()) + "/api", {}, 5s, 5s, 5s});
        if (token)
            EXPECT_TRUE(saveSessionToken(*token));
        return away;
    }
};

enum class Token { none, anonymous, linked, dead };
// What was stored before the launch.
enum class Given { nothing, choice, linkedSessionAndChoice };
enum class After { none, same, newAnonymous };
// The account states the store publishes: no session, anonymous, linked, and
// local only without a session (no session made after the choice).
enum class Account { none, anonymous, linked, localOnly };
// The onboarding choice after the restore: not made, made (a session), made and stored.
enum class Choice { none, held, stored };
enum class Status { none, anonymous, linked };

struct RestoreCase {
    const char* name;
    Token token;
    Given given;
    bool reachable;
    After stored;
    Account account;
    Choice choice;
    Status status;
    std::optional<std::string> message; // "*": any text
};

const std::string expiry = "Your Orvane session has expired. Sign in to restore your account.";

} // namespace

TEST_F(UserStoreTest, RestoreAtWindowStartFollowsTheStoredTokenAndTheChoice) {
    using enum Token;
    const RestoreCase cases[] = {
        // A first launch asks nothing of the service.
        {"fresh", none, Given::nothing, true, After::none, Account::none, Choice::none, Status::none,
         std::nullopt},
        {"chosen, no token", none, Given::choice, true, After::newAnonymous, Account::anonymous,
         Choice::stored, Status::none, std::nullopt},
        {"linked session lost", none, Given::linkedSessionAndChoice, true, After::none, Account::none,
         Choice::none, Status::none, expiry},
        {"anonymous", anonymous, Given::nothing, true, After::same, Account::anonymous, Choice::held,
         Status::anonymous, std::nullopt},
        {"linked", linked, Given::nothing, true, After::same, Account::linked, Choice::held, Status::linked,
         std::nullopt},
        {"linked, ended on the service", dead, Given::linkedSessionAndChoice, true, After::none,
         Account::none, Choice::none, Status::none, expiry},
        // An anonymous session the service forgot is made again.
        {"anonymous, ended on the service", dead, Given::nothing, true, After::newAnonymous,
         Account::anonymous, Choice::stored, Status::none, std::nullopt},
        // The token waits, unconfirmed, for the next check.
        {"anonymous, service unreachable", anonymous, Given::nothing, false, After::same, Account::none,
         Choice::held, Status::none, "*"},
        // No session: the browser stays on this computer, and the account
        // rows say that the service is out of reach.
        {"chosen, service unreachable", none, Given::choice, false, After::none, Account::localOnly,
         Choice::stored, Status::none, "*"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        (void)removeSessionToken();
        Preferences::standard().remove(UserStore::hasCompletedAccountChoiceKey);
        Preferences::standard().remove(UserStore::hasAppleLinkedSessionKey);
        std::string token;
        if (test.token == anonymous)
            token = anonymousToken();
        if (test.token == linked)
            token = linkedToken();
        if (test.token == dead) {
            token = anonymousToken();
            client.post(service.url("auth/sign-out"), token);
        }
        if (!token.empty()) {
            ASSERT_TRUE(saveSessionToken(token));
        }
        if (test.given != Given::nothing)
            Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
        if (test.given == Given::linkedSessionAndChoice)
            Preferences::standard().setBool(UserStore::hasAppleLinkedSessionKey, true);
        auto away = test.reachable ? nullptr : unreachable();

        auto store = makeStore();
        // Until the first check, a stored token is held but not confirmed.
        EXPECT_EQ(store->hasCloudSession(), !token.empty());
        EXPECT_EQ(store->isWorking(), !token.empty());
        EXPECT_FALSE(store->isSignedIn());
        await([&](auto done) { store->restoreSessionIfNeeded(done); });
        settle(*store);

        switch (test.stored) {
        case After::none:
            EXPECT_EQ(storedToken(), std::nullopt);
            break;
        case After::same:
            EXPECT_EQ(storedToken(), token);
            break;
        case After::newAnonymous:
            ASSERT_TRUE(storedToken());
            EXPECT_NE(*storedToken(), token);
            EXPECT_TRUE(isLive(*storedToken()));
            break;
        }
        const bool unconfirmed = test.stored == After::same && test.account == Account::none;
        EXPECT_EQ(store->hasCloudSession(),
                  unconfirmed || test.account == Account::anonymous || test.account == Account::linked);
        EXPECT_EQ(store->isSignedIn(), test.account == Account::linked);
        EXPECT_EQ(store->isLocalOnly(),
                  test.account == Account::anonymous || test.account == Account::localOnly);
        EXPECT_EQ(store->hasCompletedAccountChoice(), test.choice != Choice::none);
        EXPECT_EQ(storedBool(UserStore::hasCompletedAccountChoiceKey), test.choice == Choice::stored);
        EXPECT_EQ(storedBool(UserStore::hasAppleLinkedSessionKey), test.account == Account::linked);
        ASSERT_EQ(store->status().has_value(), test.status != Status::none);
        if (store->status()) {
            EXPECT_EQ(store->status()->hasAppleAccount, test.status == Status::linked);
            EXPECT_FALSE(store->status()->allowedModelIDs.empty());
            EXPECT_TRUE(store->statusLastUpdated());
        }
        expectMessage(store->errorMessage(), test.message);
    }
}

// A 401 of the chat or the agent reaches the store as a notification: the
// refresh it starts finds the session gone and drops it.
TEST_F(UserStoreTest, AnUnauthorizedAnswerElsewhereDropsASessionTheServiceEnded) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "anonymous");
        (void)removeSessionToken();
        Preferences::standard().remove(UserStore::hasCompletedAccountChoiceKey);
        std::string token = linked ? linkedToken() : anonymousToken();
        ASSERT_TRUE(saveSessionToken(token));
        auto store = makeStore();
        await([&](auto done) { store->restoreSessionIfNeeded(done); });
        ASSERT_TRUE(store->status());

        // Ignored while a request is in flight.
        store->refresh();
        NotificationCenter::defaultCenter().post(CloudAPI::cloudSessionUnauthorized);
        settle(*store);
        EXPECT_EQ(storedToken(), token);

        client.post(service.url("auth/sign-out"), token);
        NotificationCenter::defaultCenter().post(CloudAPI::cloudSessionUnauthorized);
        ASSERT_TRUE(runMainLoopUntil([&] { return storedToken() != token; }, 20));
        settle(*store);
        EXPECT_EQ(store->status(), std::nullopt);
        EXPECT_FALSE(store->isSignedIn());
        if (linked) {
            // Nothing replaces a lost account silently: the user is asked to sign in again.
            EXPECT_EQ(storedToken(), std::nullopt);
            EXPECT_EQ(store->errorMessage(), expiry);
            EXPECT_FALSE(store->hasCompletedAccountChoice());
        } else {
            ASSERT_TRUE(storedToken());
            EXPECT_TRUE(isLive(*storedToken()));
            EXPECT_TRUE(store->isLocalOnly());
            EXPECT_EQ(store->errorMessage(), std::nullopt);
        }
    }
}

// The token is the address's that issued it: with another address the
// program holds no session and sends the token nowhere; back at the first
// address the session is there again.
TEST_F(UserStoreTest, ASessionTokenGoesOnlyToTheAddressThatIssuedIt) {
    const std::string token = linkedToken();
    ASSERT_TRUE(saveSessionToken(token));
    Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
    LocalHttpServer other;
    {
        ScopedCloudEndpoints elsewhere{CloudEndpoints{other.baseURL() + "/api", {}, 5s, 5s, 5s}};
        EXPECT_EQ(storedToken(), std::nullopt);
        auto store = makeStore();
        EXPECT_FALSE(store->hasCloudSession());
        await([&](auto done) { store->restoreSessionIfNeeded(done); });
        settle(*store);
        EXPECT_FALSE(store->hasCloudSession());
        bool ended = false;
        std::optional<KivoReplyError> error;
        auto reply = RemoteKivoService::streamResponse("What is this page?", {}, {},
                                                       {[](const RemoteKivoEvent&) {},
                                                        [&](const std::optional<KivoReplyError>& failure) {
                                                            ended = true;
                                                            error = failure;
                                                        }});
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 10));
        ASSERT_TRUE(error && error->remoteError());
        EXPECT_EQ(error->remoteError()->kind(), RemoteKivoError::Kind::missingAccountSession);
        for (const auto& request : other.requests())
            EXPECT_EQ(request.headers.count("authorization"), 0u) << request.path;
    }
    EXPECT_EQ(storedToken(), token);
    auto store = makeStore();
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    EXPECT_TRUE(store->isSignedIn());
}

// A locked keyring keeps the session out of reach, not gone: nothing is
// dropped or made anew, the account rows say why, and once the user unlocks
// the keyring the session is checked as usual.
TEST_F(UserStoreTest, ASessionInALockedKeyringWaitsForTheUserToUnlockIt) {
    ASSERT_TRUE(saveSessionToken(linkedToken()));
    Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
    Preferences::standard().setBool(UserStore::hasAppleLinkedSessionKey, true);
    keychain->lock(/*userUnlocks=*/true);
    auto store = makeStore();
    EXPECT_TRUE(store->hasCloudSession());
    EXPECT_TRUE(store->isKeyringLocked());
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    await([&](auto done) { store->refresh(done); });
    EXPECT_EQ(store->errorMessage(),
              "Your keyring is locked, so Orvane can’t read your Orvane session. Unlock it to go on.");
    EXPECT_TRUE(store->hasCloudSession());
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_TRUE(storedBool(UserStore::hasAppleLinkedSessionKey));
    EXPECT_TRUE(storedBool(UserStore::hasCompletedAccountChoiceKey));
    EXPECT_TRUE(UserStore::hasStoredAccountDecision());

    await([&](auto done) { store->unlockKeyring(done); });
    settle(*store);
    EXPECT_EQ(keychain->unlockRequests(), 1);
    EXPECT_FALSE(store->isKeyringLocked());
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

// A Secret Service that does not answer at start (an activation that never
// ends) holds the start back only a moment, and the first frame not at all:
// the store goes on as with a locked keyring, drops nothing and makes no
// session anew, and once the keyring answers it checks the session by itself.
TEST_F(UserStoreTest, AKeyringSlowToAnswerAtStartHoldsNothingBackAndIsHeardLater) {
    const std::string linked = linkedToken();
    ASSERT_TRUE(saveSessionToken(linked));
    Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
    Preferences::standard().setBool(UserStore::hasAppleLinkedSessionKey, true);
    keychain->holdReads();
    // What the start would otherwise wait for, so that a start that waits fails instead of hanging.
    std::jthread keyringGivesIn([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, 15s, [] { return false; });
        keychain->answerReads();
    });
    AccountKeychain::beginStartupRead();
    auto store = makeStore();
    EXPECT_TRUE(store->isKeyringLocked());
    EXPECT_TRUE(store->hasCloudSession());
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_TRUE(storedBool(UserStore::hasAppleLinkedSessionKey));
    EXPECT_TRUE(UserStore::hasStoredAccountDecision());
    // The first frame is drawn.
    AccountKeychain::endStartupRead();
    EXPECT_EQ(storedToken(), std::nullopt);

    keychain->answerReads();
    ASSERT_TRUE(runMainLoopUntil([&] { return store->isSignedIn(); }, 20));
    settle(*store);
    EXPECT_FALSE(store->isKeyringLocked());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(storedToken(), linked);
    // A write reads back as written.
    ASSERT_TRUE(saveSessionToken("newer"));
    EXPECT_EQ(storedToken(), "newer");
}

TEST_F(UserStoreTest, AFailedRefreshKeepsTheLastStatusAndTheNextOneClearsItsMessage) {
    ASSERT_TRUE(saveSessionToken(anonymousToken()));
    auto store = makeStore();
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    ASSERT_TRUE(store->status());
    const auto loaded = *store->status();
    {
        auto away = unreachable();
        await([&](auto done) { store->refresh(done); });
        EXPECT_TRUE(store->errorMessage());
        EXPECT_EQ(store->status(), loaded);
        EXPECT_TRUE(store->hasCloudSession());
        // Nothing is loaded again while the status is there.
        await([&](auto done) { store->recoverSessionIfNeeded(done); });
        EXPECT_TRUE(store->errorMessage());
    }
    await([&](auto done) { store->refresh(done); });
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_FALSE(store->isWorking());
}

TEST_F(UserStoreTest, GoingOnWithoutAnAccountNeverDropsALinkedSession) {
    auto store = makeStore();
    // Another window signed in meanwhile: its token is stored.
    const std::string linked = linkedToken();
    ASSERT_TRUE(saveSessionToken(linked));
    store->continueOnThisMac();
    runMainLoopFor(0.05);
    settle(*store);
    EXPECT_EQ(storedToken(), linked);
    EXPECT_TRUE(isLive(linked));
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_FALSE(store->isLocalOnly());
    EXPECT_TRUE(store->hasCompletedAccountChoice());

    // Nor one it could not check.
    {
        auto away = unreachable();
        auto other = makeStore();
        await([&](auto done) { other->restoreSessionIfNeeded(done); });
        other->continueOnThisMac();
        runMainLoopFor(0.05);
        settle(*other);
        EXPECT_EQ(storedToken(), linked);
        EXPECT_TRUE(other->hasCloudSession());
    }

    // Without a token it makes an anonymous session; while a request is in
    // flight it does nothing, not even record the choice.
    (void)removeSessionToken();
    Preferences::standard().remove(UserStore::hasCompletedAccountChoiceKey);
    auto fresh = makeStore();
    ASSERT_TRUE(saveSessionToken(anonymousToken()));
    fresh->refresh();
    ASSERT_TRUE(fresh->isWorking());
    (void)removeSessionToken();
    fresh->continueOnThisMac();
    settle(*fresh);
    runMainLoopFor(0.1);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(storedBool(UserStore::hasCompletedAccountChoiceKey));
    fresh->continueOnThisMac();
    runMainLoopFor(0.05);
    settle(*fresh);
    ASSERT_TRUE(storedToken());
    EXPECT_TRUE(fresh->isLocalOnly());
    EXPECT_TRUE(fresh->hasCloudSession());
    EXPECT_TRUE(storedBool(UserStore::hasCompletedAccountChoiceKey));
}

TEST_F(UserStoreTest, SignOutForgetsTheSessionAtOnceAndEndsItOnTheService) {
    const std::string token = linkedToken();
    ASSERT_TRUE(saveSessionToken(token));
    auto store = makeStore();
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    await([&](auto done) { store->refreshHostedModels(done); });
    ASSERT_TRUE(store->isSignedIn());
    ASSERT_FALSE(store->hostedModels().empty());

    // A refresh still in flight finds no token and drops what it loaded.
    store->refresh();
    store->signOut();
    EXPECT_EQ(store->signOutGeneration(), 1);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_FALSE(store->hasCloudSession());
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->isLocalOnly());
    EXPECT_FALSE(store->hasCompletedAccountChoice());
    EXPECT_FALSE(Preferences::standard().contains(UserStore::hasCompletedAccountChoiceKey));
    EXPECT_FALSE(Preferences::standard().contains(UserStore::hasAppleLinkedSessionKey));
    settle(*store);
    EXPECT_EQ(store->status(), std::nullopt);
    EXPECT_FALSE(store->hasCloudSession());
    ASSERT_TRUE(runMainLoopUntil([&] { return !isLive(token); }, 20));

    // The models stay until they are asked for without a session.
    EXPECT_FALSE(store->hostedModels().empty());
    await([&](auto done) { store->refreshHostedModels(done); });
    EXPECT_TRUE(store->hostedModels().empty());
}
