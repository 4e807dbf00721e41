#include "platform/Log.h"
#include "platform/Preferences.h"
#include "services/cloud/AccountService.h"
#include "services/cloud/CloudAPI.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudServiceAddress.h"

#include "endpoints/TestCloudEndpoints.h"
#include "support/CloudServiceProcess.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Runs one call on the main loop and hands back its result; a call that never
// answers fails the test after the bound.
template <class T>
CloudResult<T> await(const std::function<void(CloudCompletion<T>)>& call, double bound = 20) {
    auto slot = std::make_shared<std::optional<CloudResult<T>>>();
    call([slot](CloudResult<T> result) { slot->emplace(std::move(result)); });
    if (!runMainLoopUntil([&] { return slot->has_value(); }, bound)) {
        ADD_FAILURE() << "the call did not finish";
        return tl::unexpected(CloudError(CloudError::Transport{0, 0, "no answer", {}}));
    }
    return std::move(**slot);
}

// A stand-in for the service on 127.0.0.1, for answers the real one never
// gives; the endpoints point at it for the test's life.
struct StandIn {
    LocalHttpServer server;
    ScopedCloudEndpoints endpoints{CloudEndpoints{server.baseURL() + "/api", {}, 5s, 5s, 5s}};

    void answer(const std::string& path, int status, std::string body,
                std::string contentType = "application/json",
                std::map<std::string, std::string> headers = {}) {
        server.route("/api/" + path, [=](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.status = status;
            response.body = body;
            response.contentType = contentType;
            response.headers = headers;
            return response;
        });
    }
};

std::string accountErrorText(const CloudError& error) {
    const auto* account = error.accountError();
    return account ? account->errorDescription() : "(not an AccountError: " + error.description() + ")";
}

const char* const statusBody = R"({"allowedModelIDs":["openai/gpt-5"]})";

} // namespace

TEST(CloudAPIFrame, StatusesDecideSuccessAndEveryRefusalReadsOneMessage) {
    StandIn standIn;
    struct Case {
        int status;
        std::string body;
        std::string contentType;
        // Empty: success.
        std::optional<AccountError> expected;
    };
    const std::string fallback = "Orvane could not complete that request.";
    const Case cases[] = {
        {200, statusBody, "application/json", std::nullopt},
        {299, statusBody, "application/json", std::nullopt},
        {300, statusBody, "application/json", AccountError::server(fallback)},
        // Both texts: "error" is read first.
        {401, R"({"error":"Your session ended.","message":"invalid_token"})", "application/json",
         AccountError::unauthorized("Your session ended.")},
        {401, R"({"error":"Session gone."})", "application/json",
         AccountError::unauthorized("Session gone.")},
        {500, R"({"message":"Database trouble."})", "application/json",
         AccountError::server("Database trouble.")},
        {500, R"({"error":null,"message":"Null is absent."})", "application/json",
         AccountError::server("Null is absent.")},
        // Presence decides, not emptiness.
        {500, R"({"error":"","message":"Not read."})", "application/json", AccountError::server("")},
        // A key of another type: no error body at all, whatever the other holds.
        {500, R"({"error":{"message":"Provider trouble."}})", "application/json",
         AccountError::server(fallback)},
        {500, R"({"error":42,"message":"Not read."})", "application/json", AccountError::server(fallback)},
        {500, R"({"error":"Not read.","message":7})", "application/json", AccountError::server(fallback)},
        {500, R"(["error"])", "application/json", AccountError::server(fallback)},
        {503, "<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html",
         AccountError::server(fallback)},
        {404, "", "application/json", AccountError::server(fallback)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.status) + " " + test.body);
        standIn.answer("account", test.status, test.body, test.contentType);
        auto result = await<AccountStatus>([](auto done) { CloudAPI::accountStatus("token", done); });
        if (!test.expected) {
            ASSERT_TRUE(result) << result.error().description();
            EXPECT_EQ(result->allowedModelIDs, std::vector<std::string>{"openai/gpt-5"});
            continue;
        }
        ASSERT_FALSE(result);
        ASSERT_TRUE(result.error().accountError()) << result.error().description();
        EXPECT_EQ(*result.error().accountError(), *test.expected);
        EXPECT_EQ(result.error().isAuthenticationFailure(), test.status == 401);
    }
}

TEST(CloudAPIFrame, AnInformationalStatusIsNoSuccess) {
    // Nothing answers 199 as a final status but a broken server; the call
    // must still fail rather than read the body as an answer.
    StandIn standIn;
    standIn.answer("account", 199, statusBody);
    auto result = await<AccountStatus>([](auto done) { CloudAPI::accountStatus("token", done); }, 30);
    EXPECT_FALSE(result);
}

TEST(CloudAPIEndpoints, EachCallSendsItsMethodPathHeadersAndBody) {
    StandIn standIn;
    standIn.answer("auth/get-session", 200, R"({"user":{"id":"U1"}})");
    standIn.answer("auth/sign-in/anonymous", 200, "{}", "application/json", {{"set-auth-token", "NEW"}});
    standIn.answer("auth/native-apple/exchange", 200, "{}", "application/json", {{"set-auth-token", "NEW"}});
    const std::string pageURL = standIn.server.baseURL() + "/api/auth/native-apple/authorize?state=S";
    standIn.answer("auth/native-apple/link-intent", 200, nlohmann::json{{"url", pageURL}}.dump());
    standIn.answer("auth/native-apple/sign-in-intent", 200, nlohmann::json{{"url", pageURL}}.dump());
    standIn.answer("account", 200, statusBody);
    standIn.answer("auth/sign-out", 200, R"({"success":true})");
    standIn.answer("ai/models", 200, R"({"models":[]})");

    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* method;
        const char* path;
        std::optional<std::string> authorization;
        std::string body;
    };
    auto succeeds = [](auto result) {
        if (!result)
            ADD_FAILURE() << result.error().description();
        return bool(result);
    };
    AccountService account;
    const Case cases[] = {
        {"session",
         [&] { return succeeds(await<CloudSession>([&](auto done) { account.session("T1", done); })); },
         "GET", "/api/auth/get-session", "Bearer T1", ""},
        {"anonymous sign-in",
         [&] { return succeeds(await<std::string>([&](auto done) { account.signInAnonymously(done); })); },
         "POST", "/api/auth/sign-in/anonymous", std::nullopt, "{}"},
        {"code exchange",
         [&] {
             return succeeds(
                 await<std::string>([&](auto done) { account.exchangeAppleSignInCode("C0DE", done); }));
         },
         "POST", "/api/auth/native-apple/exchange", std::nullopt, R"({"code":"C0DE"})"},
        {"link intent",
         [&] { return succeeds(await<Url>([&](auto done) { account.appleSignInURL("T2", done); })); }, "POST",
         "/api/auth/native-apple/link-intent", "Bearer T2", "{}"},
        {"sign-in intent",
         [&] { return succeeds(await<Url>([&](auto done) { account.appleSignInURL(std::nullopt, done); })); },
         "POST", "/api/auth/native-apple/sign-in-intent", std::nullopt, "{}"},
        {"account status",
         [&] {
             return succeeds(await<AccountStatus>([&](auto done) { account.accountStatus("T3", done); }));
         },
         "GET", "/api/account", "Bearer T3", ""},
        {"sign-out", [&] { return succeeds(await<void>([&](auto done) { account.signOut("T4", done); })); },
         "POST", "/api/auth/sign-out", "Bearer T4", "{}"},
        {"hosted models",
         [&] {
             return succeeds(
                 await<std::vector<AIModel>>([&](auto done) { account.hostedAIModels("T5", done); }));
         },
         "GET", "/api/ai/models", "Bearer T5", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto before = standIn.server.requests().size();
        ASSERT_TRUE(test.call());
        auto requests = standIn.server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, test.method);
        EXPECT_EQ(request.path, test.path);
        EXPECT_EQ(request.body, test.body);
        // JSON also on a GET without a body; the Origin names the explicit port.
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
        EXPECT_EQ(request.headers.at("origin"), "http://127.0.0.1:" + std::to_string(standIn.server.port()));
        if (test.authorization)
            EXPECT_EQ(request.headers.at("authorization"), *test.authorization);
        else
            EXPECT_EQ(request.headers.count("authorization"), 0u);
    }
}

TEST(CloudAPIEndpoints, AnswersDecodeAsTheirRecordsSay) {
    StandIn standIn;
    // A session the service no longer knows.
    standIn.answer("auth/get-session", 200, "null");
    auto gone = await<CloudSession>([](auto done) { CloudAPI::session("T", done); });
    ASSERT_FALSE(gone);
    EXPECT_EQ(accountErrorText(gone.error()), "Your Orvane session has expired.");
    EXPECT_TRUE(gone.error().isAuthenticationFailure());

    standIn.answer("auth/get-session", 200, R"({"user":{"id":"U1"},"extra":1})");
    auto user = await<CloudSession>([](auto done) { CloudAPI::session("T", done); });
    ASSERT_TRUE(user) << user.error().description();
    EXPECT_EQ(user->user, (CloudUser{"U1", false}));

    // 200 with an empty body fails as undecodable wherever an answer is decoded.
    standIn.answer("auth/get-session", 200, "");
    auto empty = await<CloudSession>([](auto done) { CloudAPI::session("T", done); });
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().decodingError());

    // The token header: any capitalisation; empty is no token.
    standIn.answer("auth/sign-in/anonymous", 200, "{}", "application/json", {{"Set-Auth-Token", "TOKEN"}});
    auto token = await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); });
    ASSERT_TRUE(token) << token.error().description();
    EXPECT_EQ(*token, "TOKEN");
    standIn.answer("auth/sign-in/anonymous", 200, R"({"token":"in the body"})", "application/json",
                   {{"set-auth-token", ""}});
    auto noToken = await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); });
    ASSERT_FALSE(noToken);
    EXPECT_EQ(accountErrorText(noToken.error()), "Orvane returned an invalid response.");

    standIn.answer("account", 200, R"({"hasAppleAccount":true,"allowedModelIDs":[]})");
    auto linked = await<AccountStatus>([](auto done) { CloudAPI::accountStatus("T", done); });
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->hasAppleAccount);
    standIn.answer("account", 200, R"({"hasAppleAccount":true})");
    auto noModels = await<AccountStatus>([](auto done) { CloudAPI::accountStatus("T", done); });
    ASSERT_FALSE(noModels);
    ASSERT_TRUE(noModels.error().decodingError());
    EXPECT_EQ(noModels.error().decodingError()->codingPath, "allowedModelIDs");

    standIn.answer("auth/sign-out", 200, R"({"success":false})");
    EXPECT_TRUE(await<void>([](auto done) { CloudAPI::signOut("T", done); }));
    standIn.answer("auth/sign-out", 200, R"({"ok":true})");
    EXPECT_FALSE(await<void>([](auto done) { CloudAPI::signOut("T", done); }));

    standIn.answer("ai/models", 200, R"({"models":[
        {"id":"anthropic/claude-haiku-4-5","providerID":"","displayName":"Haiku",
         "contextWindowTokens":0,"supportedReasoningEfforts":["High"]},
        {"id":"example/new-model","providerID":"google","displayName":"New",
         "maxOutputTokens":-5,"supportedReasoningEfforts":["high","low"]},
        {"id":"openai/gpt-5","providerID":"openai","displayName":"GPT-5","contextWindowTokens":5000,
         "maxOutputTokens":1000}]})");
    auto models = await<std::vector<AIModel>>([](auto done) { CloudAPI::hostedAIModels("T", done); });
    ASSERT_TRUE(models) << models.error().description();
    using enum AIReasoningEffort;
    ASSERT_EQ(models->size(), 3u);
    // What the entry cannot give comes from the catalogue model of its id...
    EXPECT_EQ((*models)[0],
              (AIModel{"anthropic/claude-haiku-4-5", AIProvider::anthropic, "Haiku", 200000, 64000, {low}}));
    // ... or from the defaults; efforts keep the order they came in.
    EXPECT_EQ((*models)[1],
              (AIModel{"example/new-model", AIProvider::google, "New", 128000, 16000, {high, low}}));
    EXPECT_EQ((*models)[2],
              (AIModel{"openai/gpt-5", AIProvider::openai, "GPT-5", 5000, 1000, {low, medium, high}}));

    standIn.answer("ai/models", 200, R"({"models":[{"id":"openai/gpt-5","providerID":"openai"}]})");
    auto broken = await<std::vector<AIModel>>([](auto done) { CloudAPI::hostedAIModels("T", done); });
    ASSERT_FALSE(broken);
    ASSERT_TRUE(broken.error().decodingError());
    EXPECT_EQ(broken.error().decodingError()->codingPath, "models[0].displayName");
}

TEST(CloudAPIEndpoints, TheSignInAddressMustBeOnTheServicesOwnOrigin) {
    StandIn standIn;
    LogCapture log;
    struct Case {
        std::string url;
        bool accepted;
        std::string logged;
    };
    // The stand-in is the service, over http on this computer.
    const std::string own = "127.0.0.1:" + std::to_string(standIn.server.port());
    const std::string expected = ", expected http://" + own;
    const Case cases[] = {
        {"http://" + own + "/api/auth/native-apple/authorize?state=S", true, ""},
        // Path and query are not compared.
        {"http://" + own + "/elsewhere?x=1#f", true, ""},
        // Scheme, host and port are.
        {"https://" + own + "/api/auth/native-apple/authorize", false,
         "CloudAPI: Apple authentication intent origin mismatch: https://" + own + expected},
        {"http://127.0.0.1:9/api", false,
         "CloudAPI: Apple authentication intent origin mismatch: http://127.0.0.1:9" + expected},
        {"http://127.0.0.1/api", false,
         "CloudAPI: Apple authentication intent origin mismatch: http://127.0.0.1" + expected},
        {"HTTP://" + own + "/api", false,
         "CloudAPI: Apple authentication intent origin mismatch: HTTP://" + own + expected},
        {"http://sign-in.example:" + std::to_string(standIn.server.port()) + "/api?state=S", false,
         "CloudAPI: Apple authentication intent origin mismatch: http://sign-in.example:" +
             std::to_string(standIn.server.port()) + expected},
        {"mailto:someone@example.org", false,
         "CloudAPI: Apple authentication intent origin mismatch: mailto://nil" + expected},
        {"no address at all", false, "CloudAPI: Apple authentication intent returned a malformed URL."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        auto before = log.lines().size();
        standIn.answer("auth/native-apple/sign-in-intent", 200, nlohmann::json{{"url", test.url}}.dump());
        auto result = await<Url>([](auto done) { CloudAPI::appleSignInURL(std::nullopt, done); });
        auto lines = log.lines();
        if (test.accepted) {
            ASSERT_TRUE(result) << result.error().description();
            EXPECT_EQ(result->absoluteString(), test.url);
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(accountErrorText(result.error()), "Orvane returned an invalid response.");
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), test.logged);
    }
}

namespace {

// The real service over https with the test's certificate.
struct RealService {
    explicit RealService(std::chrono::seconds timeLimit = 10s)
        : endpoints{CloudEndpoints{service.baseURL(), service.certificateFile(), timeLimit, 10s, 10s}} {}

    CloudServiceProcess service{[] {
        CloudServiceProcess::Options options;
        options.tls = true;
        return options;
    }()};
    ScopedCloudEndpoints endpoints;
};

} // namespace

TEST(CloudAPIService, ASessionLivesFromSignInToSignOutOnTheRealService) {
    RealService real;
    LogCapture log;
    AccountService account;
    auto token = await<std::string>([&](auto done) { account.signInAnonymously(done); });
    ASSERT_TRUE(token) << token.error().description();

    auto session = await<CloudSession>([&](auto done) { account.session(*token, done); });
    ASSERT_TRUE(session) << session.error().description();
    EXPECT_TRUE(session->user.isAnonymous);
    EXPECT_FALSE(session->user.id.empty());

    auto status = await<AccountStatus>([&](auto done) { account.accountStatus(*token, done); });
    ASSERT_TRUE(status) << status.error().description();
    EXPECT_FALSE(status->hasAppleAccount);
    auto models = await<std::vector<AIModel>>([&](auto done) { account.hostedAIModels(*token, done); });
    ASSERT_TRUE(models) << models.error().description();
    ASSERT_EQ(models->size(), status->allowedModelIDs.size());
    for (std::size_t i = 0; i < models->size(); ++i)
        EXPECT_EQ((*models)[i].id, status->allowedModelIDs[i]);

    // The service's own page, which the check accepts.
    auto page = await<Url>([&](auto done) { account.appleSignInURL(*token, done); });
    ASSERT_TRUE(page) << page.error().description();
    EXPECT_EQ(page->scheme(), "https");
    EXPECT_EQ(page->host(), "127.0.0.1");

    // A code the service never gave out.
    auto exchanged =
        await<std::string>([&](auto done) { account.exchangeAppleSignInCode("not-a-code", done); });
    ASSERT_FALSE(exchanged);
    ASSERT_TRUE(exchanged.error().accountError());

    ASSERT_TRUE(await<void>([&](auto done) { account.signOut(*token, done); }));
    auto ended = await<CloudSession>([&](auto done) { account.session(*token, done); });
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().accountError()->kind(), AccountError::Kind::sessionExpired);
    auto refused = await<AccountStatus>([&](auto done) { account.accountStatus(*token, done); });
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().accountError());
    EXPECT_EQ(refused.error().accountError()->kind(), AccountError::Kind::unauthorized);
    EXPECT_EQ(refused.error().description(), "Your Orvane session has expired.");

    // Neither the token nor the code reached a log line or an error text.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(*token), std::string::npos) << line;
        EXPECT_EQ(line.find("not-a-code"), std::string::npos) << line;
    }
    for (const auto* error : {&exchanged.error(), &refused.error(), &ended.error()}) {
        EXPECT_EQ(error->description().find(*token), std::string::npos);
        EXPECT_EQ(error->description().find("not-a-code"), std::string::npos);
    }
}

TEST(CloudAPIService, TransportFailuresArriveAsTheyAre) {
    RealService real(1s);
    // Without the test's certificate the service is not trusted.
    {
        ScopedCloudEndpoints untrusted{CloudEndpoints{real.service.baseURL(), {}, 5s, 5s, 5s}};
        auto result = await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); });
        ASSERT_FALSE(result);
        ASSERT_TRUE(result.error().transportError()) << result.error().description();
        EXPECT_EQ(result.error().transportError()->domain, G_TLS_ERROR);
        // In the program's words, naming the service; the library's stay in the log.
        EXPECT_EQ(result.error().description(),
                  "Orvane Cloud (127.0.0.1:" + std::to_string(real.service.port()) +
                      ") did not prove who it is, so Orvane did not connect. Try again later, or on another "
                      "network.");
    }
    // A service that takes no more turns: the call ends at the time limit (1 s).
    ::kill(real.service.pid(), SIGSTOP);
    auto started = std::chrono::steady_clock::now();
    auto result = await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::kill(real.service.pid(), SIGCONT);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().transportError()) << result.error().description();
    EXPECT_EQ(result.error().transportError()->domain, G_IO_ERROR) << result.error().description();
    EXPECT_EQ(result.error().transportError()->code, G_IO_ERROR_TIMED_OUT) << result.error().description();
    EXPECT_EQ(result.error().description(),
              "Orvane Cloud (127.0.0.1:" + std::to_string(real.service.port()) +
                  ") can’t be reached. Check your internet connection, then try "
                  "again.");
    EXPECT_LT(seconds, 10);
    // The service is back and the next call works.
    EXPECT_TRUE(await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); }));
}

TEST(CloudAPI, EndpointAddressesAndOrigins) {
    ScopedCloudEndpoints endpoints{CloudEndpoints{"https://cloud.example/api", {}, 30s, 60s, 45s}};
    EXPECT_EQ(CloudAPI::aiChatURL()->absoluteString(), "https://cloud.example/api/ai/chat");
    EXPECT_EQ(CloudAPI::aiAgentRunURL()->absoluteString(), "https://cloud.example/api/ai/agent");
    EXPECT_EQ(CloudAPI::endpoint("auth/get-session")->path(), "/api/auth/get-session");
    EXPECT_EQ(CloudAPI::origin(*Url::parse("https://cloud.example/api/account?x=1")),
              "https://cloud.example");
    EXPECT_EQ(CloudAPI::origin(*Url::parse("https://user@cloud.example:81/api")), "https://cloud.example:81");
    EXPECT_EQ(CloudAPI::origin(*Url::parse("https://[::1]:8443/api")), "https://[::1]:8443");
}

TEST(CloudEndpointsDeathTest, ATestProgramWithoutEndpointsStopsBeforeCallingOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unsetenv("ORVANE_TEST_CLOUD_BASE_URL");
            setCloudEndpoints(std::nullopt);
            CloudAPI::signInAnonymously([](auto) {});
        },
        "no hosted-service endpoints");
}

TEST(CloudServiceAddress, OnlyHttpsOrHttpToThisComputerIsAnAddressOfTheService) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://cloud.orvane.app/api", "https://cloud.orvane.app/api"},
        {"https://cloud.example:8443/api/", "https://cloud.example:8443/api"},
        {"HTTPS://cloud.example/api", "HTTPS://cloud.example/api"},
        {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787/api"},
        {"http://127.9.8.7/api", "http://127.9.8.7/api"},
        {"http://[::1]:8787/api", "http://[::1]:8787/api"},
        {"http://localhost:8787/api", "http://localhost:8787/api"},
        // Refused: plain http to another machine, or anything but where the service is.
        {"http://cloud.example/api", nullptr},
        {"http://10.0.0.2:8787/api", nullptr},
        {"http://0.0.0.0:8787/api", nullptr},
        {"http://127.0.0.1.example/api", nullptr},
        {"http://localhost.example/api", nullptr},
        {"ftp://cloud.example/api", nullptr},
        {"https://ada:secret@cloud.example/api", nullptr},
        {"https://cloud.example/api?to=elsewhere", nullptr},
        {"https://cloud.example/api#x", nullptr},
        {"cloud.example/api", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto address = CloudServiceAddress::parse(text);
        if (!expected) {
            ASSERT_FALSE(address) << address->absoluteString();
            EXPECT_NE(address.error().find(CloudServiceAddress::preferenceKey), std::string::npos)
                << address.error();
            continue;
        }
        ASSERT_TRUE(address) << address.error();
        EXPECT_EQ(address->absoluteString(), expected);
    }

    TestEnvironment env;
    auto& preferences = Preferences::standard();
    EXPECT_EQ(CloudServiceAddress::configured(preferences), "https://cloud.orvane.app/api");
    preferences.setInteger(CloudServiceAddress::preferenceKey, 8787);
    EXPECT_EQ(CloudServiceAddress::configured(preferences), "https://cloud.orvane.app/api");
    preferences.setString(CloudServiceAddress::preferenceKey, "http://127.0.0.1:8787/api");
    EXPECT_EQ(CloudServiceAddress::configured(preferences), "http://127.0.0.1:8787/api");
}

// An address the program does not connect to: the call fails at once with
// the sentence that says which setting to change, and nothing is sent.
TEST(CloudAPIService, NothingIsSentToAnAddressOutsideTheRules) {
    LocalHttpServer server;
    server.serve("/api/auth/sign-in/anonymous", "{}", "application/json");
    // 0.0.0.0 reaches this computer, yet is no loopback address.
    ScopedCloudEndpoints endpoints{
        CloudEndpoints{"http://0.0.0.0:" + std::to_string(server.port()) + "/api", {}, 5s, 5s, 5s}};
    auto result = await<std::string>([](auto done) { CloudAPI::signInAnonymously(done); });
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description().find("Orvane.Cloud.BaseURL"), std::string::npos)
        << result.error().description();
    EXPECT_TRUE(server.requests().empty());
}
