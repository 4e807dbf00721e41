// Signing in through the service's own sign-in page, with the page walked by
// an HTTP client as the user's browser would, against the real service over TLS.

#include "platform/Preferences.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/AppleSignInService.h"
#include "stores/UserStore.h"

#include "endpoints/TestCloudEndpoints.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/ExpectedMessage.h"
#include "support/KeychainWrites.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// What the user does on the page.
enum class OnPage { signIn, cancelOnPage, closeWindow, openInBrowser };

// The sign-in window: the page is walked with the HTTP client, and the
// address it ends at goes back as the window would hand it.
class PageWalker : public AuthenticationSessionPresenter {
public:
    PageWalker(CloudHttpClient& client) : client_(client) {}

    OnPage action = OnPage::signIn;
    std::string name = "ada";
    std::string password = "correct horse";
    std::vector<std::string> opened;
    std::function<bool(const Url&)> isCallback;

    std::unique_ptr<AuthenticationSession> start(const Url& url, std::function<bool(const Url&)> callback,
                                                 Completion completion) override {
        opened.push_back(url.absoluteString());
        isCallback = callback;
        Scheduler::mainLoop()->schedule(Seconds(0), [this, url, completion] {
            switch (action) {
            case OnPage::closeWindow:
                return completion(tl::unexpected(WebAuthenticationSessionError::canceledLoginError()));
            case OnPage::openInBrowser:
                return completion(url);
            case OnPage::signIn:
            case OnPage::cancelOnPage:
                break;
            }
            auto answer =
                CloudSignInPage::submit(client_, url.absoluteString(),
                                        action == OnPage::signIn ? "sign-in" : "cancel", name, password);
            auto callback = Url::parse(CloudSignInPage::callbackAddress(answer));
            ASSERT_TRUE(callback && isCallback(*callback)) << answer.status;
            completion(*callback);
        });
        return std::make_unique<Window>();
    }

private:
    struct Window : AuthenticationSession {
        void cancel() override {}
    };
    CloudHttpClient& client_;
};

class AppleSignInStoreTest : public EnvironmentTest {
protected:
    CloudServiceProcess service{[] {
        CloudServiceProcess::Options options;
        options.tls = true;
        return options;
    }()};
    ScopedCloudEndpoints endpoints{
        CloudEndpoints{service.baseURL(), service.certificateFile(), 10s, 10s, 10s}};
    ScopedMemoryKeychain keychain;
    CloudHttpClient client{service.certificateFile()};
    std::shared_ptr<PageWalker> page = std::make_shared<PageWalker>(client);
    std::vector<std::string> browserOpened;
    std::shared_ptr<AppleSignInService> signIn =
        std::make_shared<AppleSignInService>(Scheduler::mainLoop(), [this](const Url& url, auto done) {
            browserOpened.push_back(url.absoluteString());
            done(std::nullopt);
        });
    std::unique_ptr<UserStore> store;

    void SetUp() override {
        // The account the page signs in to.
        ASSERT_FALSE(CloudSignInPage::accountToken(client, service, "ada", "correct horse", true).empty());
        signIn->setPresenter(page);
    }
    void makeStore() { store = std::make_unique<UserStore>(AccountService{}, signIn); }
    void await(const std::function<void(UserStore::Done)>& operation) {
        bool ended = false;
        operation([&] { ended = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 30)) << "the operation did not end";
    }
    std::string anonymousToken() {
        return client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    }
    bool isLive(const std::string& token) {
        return !client.get(service.url("auth/get-session"), token).json().is_null();
    }
    std::optional<std::string> storedToken() { return AccountKeychain::accessToken(); }
    // An anonymous session, restored as a window start does.
    std::string anonymousSession() {
        std::string token = anonymousToken();
        EXPECT_TRUE(saveSessionToken(token));
        makeStore();
        await([&](auto done) { store->restoreSessionIfNeeded(done); });
        EXPECT_TRUE(store->isLocalOnly());
        return token;
    }
};

} // namespace

TEST_F(AppleSignInStoreTest, SigningInKeepsTheNewSessionBeforeTheAnonymousOneIsEnded) {
    const std::string anonymous = anonymousSession();
    await([&](auto done) { store->signInWithApple(done); });
    // The account belongs to another user than the anonymous session: its
    // password on the one page signs in to it, with no second page.
    ASSERT_EQ(page->opened.size(), 1u);
    ASSERT_TRUE(storedToken());
    const std::string linked = *storedToken();
    EXPECT_NE(linked, anonymous);
    EXPECT_TRUE(isLive(linked));
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_TRUE(store->hasCloudSession());
    EXPECT_FALSE(store->isLocalOnly());
    EXPECT_FALSE(store->isWorking());
    EXPECT_FALSE(store->isSigningInWithApple());
    ASSERT_TRUE(store->status());
    EXPECT_TRUE(store->status()->hasAppleAccount);
    EXPECT_EQ(store->accountMessage(), "You’re signed in as ada.");
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_TRUE(Preferences::standard().boolValue(UserStore::hasAppleLinkedSessionKey, false));
    EXPECT_TRUE(Preferences::standard().boolValue(UserStore::hasCompletedAccountChoiceKey, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !isLive(anonymous); }, 20))
        << "the anonymous session was retired";

    // A second sign-in while one runs does nothing.
    bool firstEnded = false;
    store->signInWithApple([&] { firstEnded = true; });
    await([&](auto done) { store->signInWithApple(done); });
    EXPECT_FALSE(firstEnded) << "the second waited for the first";
    ASSERT_TRUE(runMainLoopUntil([&] { return firstEnded; }, 30));
    EXPECT_TRUE(store->isSignedIn());
}

// The service ends the session (signed out elsewhere, expired): the account
// rows ask the user to sign in again and no longer say they are signed in.
TEST_F(AppleSignInStoreTest, ASessionTheServiceEndedNoLongerSaysTheUserIsSignedIn) {
    anonymousSession();
    await([&](auto done) { store->signInWithApple(done); });
    ASSERT_EQ(store->accountMessage(), "You’re signed in as ada.");
    ASSERT_TRUE(storedToken());
    client.post(service.url("auth/sign-out"), *storedToken());
    await([&](auto done) { store->refresh(done); });
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_EQ(store->status(), std::nullopt);
    EXPECT_EQ(store->accountMessage(), std::nullopt);
    EXPECT_EQ(store->errorMessage(), "Your Orvane session has expired. Sign in to restore your account.");
}

TEST_F(AppleSignInStoreTest, AnAttemptThatEndsWithoutASessionLeavesThePreviousOneInPlace) {
    struct Case {
        const char* name;
        OnPage action;
        bool keychainFails;
        std::optional<std::string> message; // "*": any text
    };
    const Case cases[] = {
        // Giving up is no error.
        {"window closed", OnPage::closeWindow, false, std::nullopt},
        {"cancelled on the page", OnPage::cancelOnPage, false, "The sign-in was canceled."},
        // The new session cannot be kept: it is ended, and the previous one stays usable.
        {"keyring refuses the new token", OnPage::signIn, true, "*"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        (void)removeSessionToken();
        const std::string anonymous = anonymousSession();
        page->action = test.action;
        if (test.keychainFails)
            keychain->failWith(KeychainStatus::unavailable);
        await([&](auto done) { store->signInWithApple(done); });
        keychain->failWith(KeychainStatus::success);
        EXPECT_EQ(storedToken(), anonymous);
        EXPECT_TRUE(isLive(anonymous));
        EXPECT_FALSE(store->isSignedIn());
        EXPECT_TRUE(store->isLocalOnly());
        EXPECT_FALSE(store->isWorking());
        EXPECT_EQ(store->accountMessage(), std::nullopt);
        expectMessage(store->errorMessage(), test.message);
    }
}

// The attempt moved to the desktop's browser: the callback comes back as an
// address opened in the program, and only the attempt's own is taken.
TEST_F(AppleSignInStoreTest, TheBrowsersCallbackCompletesOnlyTheAttemptWhoseStateItCarries) {
    makeStore();
    await([&](auto done) { store->restoreSessionIfNeeded(done); });
    page->action = OnPage::openInBrowser;
    bool ended = false;
    store->signInWithApple([&] { ended = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return browserOpened.size() == 1; }, 20));
    EXPECT_TRUE(signIn->hasContinuedInBrowser());
    const std::string address = browserOpened.front();
    EXPECT_EQ(address, page->opened.front());

    // The user signs in there; the browser hands back this address.
    auto answer = CloudSignInPage::submit(client, address, "sign-in", "ada", "correct horse");
    const std::string callback = CloudSignInPage::callbackAddress(answer);
    ASSERT_FALSE(callback.empty());
    const std::string code = CloudSignInPage::queryOf(callback)["code"];

    // Another attempt's callback, or one without a state, is taken and refused.
    auto otherPage = CloudSignInPage::intent(client, service, std::nullopt);
    auto other = CloudSignInPage::callbackAddress(
        CloudSignInPage::submit(client, otherPage, "sign-in", "ada", "correct horse"));
    for (const std::string& forged : {other, "orvane://auth/apple?code=" + code}) {
        SCOPED_TRACE(forged);
        EXPECT_FALSE(page->isCallback(*Url::parse(forged)));
        EXPECT_TRUE(store->handleAppleSignInCallback(*Url::parse(forged)));
        runMainLoopFor(0.2);
        EXPECT_TRUE(signIn->hasPendingAttempt());
        EXPECT_FALSE(store->isSignedIn());
    }
    // Addresses that only look like it are no callback: the window opens them as pages.
    for (const char* lookalike : {"orvane://auth/apple/?code=x", "ORVANE://auth/apple?code=x",
                                  "orvane://auth/apples?code=x", "orvane://auth:80/apple?code=x"})
        EXPECT_FALSE(store->handleAppleSignInCallback(*Url::parse(lookalike))) << lookalike;
    EXPECT_TRUE(signIn->hasPendingAttempt());

    EXPECT_TRUE(page->isCallback(*Url::parse(callback)));
    EXPECT_TRUE(store->handleAppleSignInCallback(*Url::parse(callback)));
    ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 20));
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_FALSE(signIn->hasPendingAttempt());
    // Once the attempt is over, the same callback does nothing.
    EXPECT_TRUE(store->handleAppleSignInCallback(*Url::parse(callback)));
    EXPECT_TRUE(store->isSignedIn());

    // Coming back to the program without the callback ends the next attempt
    // as given up, unless the program never lost the focus to the browser.
    store->signOut();
    ended = false;
    store->signInWithApple([&] { ended = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return browserOpened.size() == 2; }, 20));
    signIn->applicationActivityChanged(true);
    runMainLoopFor(AppleSignInService::browserReturnCheckSeconds + 0.5);
    EXPECT_FALSE(ended);
    signIn->applicationActivityChanged(false);
    signIn->applicationActivityChanged(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 10));
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}
