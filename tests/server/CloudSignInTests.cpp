#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <map>
#include <regex>

using namespace orvane::testing;

namespace {

using CloudSignInPage::queryOf;

// The sign-in road as the browser walks it, over TLS as the program needs.
class CloudSignInTest : public ::testing::Test {
protected:
    CloudServiceProcess service{[] {
        CloudServiceProcess::Options options;
        options.tls = true;
        return options;
    }()};
    CloudHttpClient client{service.certificateFile()};

    std::string anonymousToken() {
        return client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    }
    // The page address of a new attempt, linking the token's session when given.
    std::string intent(const std::optional<std::string>& token) {
        std::string page = CloudSignInPage::intent(client, service, token);
        EXPECT_FALSE(page.empty());
        return page;
    }
    CloudHttpClient::Response submit(const std::string& page, const std::string& action,
                                     const std::string& name, const std::string& password,
                                     const std::string& origin = "") {
        return CloudSignInPage::submit(client, page, action, name, password, origin);
    }
    // The callback's query items, checking that it is the program's address
    // and echoes the attempt's state.
    std::map<std::string, std::string> callback(const CloudHttpClient::Response& answer,
                                                const std::string& page) {
        EXPECT_EQ(answer.status, 303) << answer.body;
        std::string location = answer.header("location");
        EXPECT_EQ(location.rfind("orvane://auth/apple?", 0), 0u) << location;
        auto items = queryOf(location);
        EXPECT_EQ(items["state"], queryOf(page)["state"]);
        return items;
    }
    std::string exchange(const std::string& code) { return CloudSignInPage::exchange(client, service, code); }
};

} // namespace

TEST_F(CloudSignInTest, LinkingCreatesAnAccountAndTheCodeTurnsTheSessionIntoALinkedOne) {
    std::string anonymous = anonymousToken();
    std::string userID = client.get(service.url("auth/get-session"), anonymous).json()["user"]["id"];
    std::string page = intent(anonymous);
    // The address is the service's own https host, as the program checks.
    EXPECT_EQ(page.rfind(service.baseURL() + "/", 0), 0u) << page;

    auto shown = client.get(page);
    ASSERT_EQ(shown.status, 200);
    EXPECT_NE(shown.body.find("name=\"password\""), std::string::npos);
    EXPECT_NE(shown.header("content-security-policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(shown.header("cache-control"), "no-store");

    auto items = callback(submit(page, "create", "Ada@Example.org", "correct horse battery"), page);
    ASSERT_FALSE(items["code"].empty());
    EXPECT_FALSE(items.count("error"));
    std::string linked = exchange(items["code"]);
    ASSERT_FALSE(linked.empty());
    EXPECT_NE(linked, anonymous);
    // Single use: the same code opens nothing a second time.
    EXPECT_TRUE(exchange(items["code"]).empty());

    auto session = client.get(service.url("auth/get-session"), linked).json();
    EXPECT_EQ(session["user"]["id"], userID);
    EXPECT_FALSE(session["user"]["isAnonymous"].get<bool>());
    EXPECT_TRUE(client.get(service.url("account"), linked).json()["hasAppleAccount"].get<bool>());
    // The token it replaced stops working at once.
    EXPECT_TRUE(client.get(service.url("auth/get-session"), anonymous).json().is_null());

    // A later sign-in without a session reaches the same account, whatever
    // the name's case.
    std::string again = intent(std::nullopt);
    auto second = callback(submit(again, "sign-in", "ada@example.org", "correct horse battery"), again);
    std::string token = exchange(second["code"]);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(client.get(service.url("auth/get-session"), token).json()["user"]["id"], userID);
}

// A second computer starts with an anonymous session of its own, so its
// "Sign In" names that session: the account's right password signs in to the
// account at once, not after asking for it a second time.
TEST_F(CloudSignInTest, AnExistingAccountSignedInToFromAnotherSessionIsReachedAtTheFirstPassword) {
    std::string first = intent(std::nullopt);
    std::string created = exchange(callback(submit(first, "create", "grace", "hopper-1906"), first)["code"]);
    std::string userID = client.get(service.url("auth/get-session"), created).json()["user"]["id"];

    std::string anonymous = anonymousToken();
    std::string page = intent(anonymous);
    auto items = callback(submit(page, "sign-in", "grace", "hopper-1906"), page);
    EXPECT_FALSE(items.count("error")) << items["error"];
    std::string token = exchange(items["code"]);
    ASSERT_FALSE(token.empty());
    auto session = client.get(service.url("auth/get-session"), token).json();
    EXPECT_EQ(session["user"]["id"], userID);
    EXPECT_FALSE(session["user"]["isAnonymous"].get<bool>());
    // The anonymous session stays another user's, until the program ends it.
    auto before = client.get(service.url("auth/get-session"), anonymous).json();
    EXPECT_TRUE(before["user"]["isAnonymous"].get<bool>());
    EXPECT_NE(before["user"]["id"], userID);
}

TEST_F(CloudSignInTest, WrongPasswordsAreBoundedAndCancelReturnsAnError) {
    std::string setup = intent(std::nullopt);
    callback(submit(setup, "create", "alan", "turing-1912"), setup);

    std::string page = intent(std::nullopt);
    for (int i = 1; i < 5; ++i) {
        auto refused = submit(page, "sign-in", "alan", "wrong password");
        ASSERT_EQ(refused.status, 200) << i;
        EXPECT_NE(refused.body.find("not right"), std::string::npos);
        // The page never echoes the password back.
        EXPECT_EQ(refused.body.find("wrong password"), std::string::npos);
    }
    // The fifth wrong try ends the attempt; the account is locked for a while,
    // even for the right password on a new attempt.
    auto ended = callback(submit(page, "sign-in", "alan", "wrong password"), page);
    EXPECT_EQ(ended["error"], "too_many_attempts");
    EXPECT_EQ(client.get(page).status, 410);
    std::string next = intent(std::nullopt);
    auto locked = submit(next, "sign-in", "alan", "turing-1912");
    EXPECT_EQ(locked.status, 200);
    EXPECT_NE(locked.body.find("Too many wrong passwords"), std::string::npos);

    std::string cancelled = intent(std::nullopt);
    EXPECT_EQ(callback(submit(cancelled, "cancel", "", ""), cancelled)["error"], "access_denied");
}

TEST_F(CloudSignInTest, ThePageServesOnlyItsOwnAttemptsOnItsOwnHost) {
    std::string page = intent(std::nullopt);
    // Another site's form may not post into the attempt.
    EXPECT_EQ(submit(page, "create", "mallory", "password-123", "https://evil.example").status, 403);
    EXPECT_EQ(submit(page, "create", "mallory", "password-123", "null").status, 403);
    EXPECT_EQ(client.get(page).header("referrer-policy"), "same-origin");
    // Through another name for the host, the attempt is unknown.
    std::string viaLocalhost = std::regex_replace(page, std::regex("127\\.0\\.0\\.1"), "localhost");
    EXPECT_EQ(client.get(viaLocalhost).status, 410);
    EXPECT_EQ(client.get(service.url("auth/native-apple/authorize?state=made-up")).status, 410);
    // Names with markup are refused and what comes back is escaped.
    auto refused = submit(page, "create", "<script>", "password-123");
    EXPECT_EQ(refused.body.find("<script>"), std::string::npos);
    EXPECT_NE(refused.body.find("&lt;script&gt;"), std::string::npos);
    // The page's own origin, as a browser sends it with the form.
    std::string origin = service.baseURL().substr(0, service.baseURL().rfind("/api"));
    EXPECT_EQ(submit(page, "create", "mallory", "password-123", origin).status, 303);
    EXPECT_EQ(client.post(service.url("auth/native-apple/link-intent")).status, 401);
    EXPECT_EQ(client.post(service.url("auth/native-apple/exchange"), std::nullopt, "{\"code\": 7}").status,
              400);
}
