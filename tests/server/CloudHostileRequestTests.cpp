#include "server/ProviderStandIn.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::testing;
using nlohmann::json;

namespace {

// The real service, with or without a provider stand-in behind it, and a
// session on it.
struct HostileTarget {
    // With a null provider the options name no key file. Otherwise the file has to be written
    // before the service is built, as its path is handed over at construction.
    explicit HostileTarget(const ProviderStandIn* provider) {
        CloudServiceProcess::Options options;
        if (provider) {
            writeFile(env.root() / "provider.conf",
                      "key = sk-test-hostile\nurl = " + provider->baseURL() + "\n");
            options.providerKeyFile = env.root() / "provider.conf";
        }
        service = std::make_unique<CloudServiceProcess>(options);
        token = client.post(service->url("auth/sign-in/anonymous")).header("set-auth-token");
    }

    // Members are destroyed in reverse order, so the service goes before the environment whose
    // directory holds its config.
    TestEnvironment env;
    std::unique_ptr<CloudServiceProcess> service;
    CloudHttpClient client;
    std::string token;
};

// The extra fields are laid over a valid control: "disabled" set to "no" replaces the false given
// here, while "selected" is added as a new key.
json control(const std::string& ref, const std::string& kind, const std::string& label,
             json extra = json::object()) {
    json value = {{"ref", ref}, {"kind", kind}, {"label", label}, {"disabled", false}};
    value.update(extra);
    return value;
}

json page(json controls = json::array({control("e1", "button", "Sign in")})) {
    return {{"snapshotID", "0E8B5E4B-6B2A-4C4B-9C55-1B7D8C8D0A01"},
            {"title", "Example"},
            {"url", "https://example.org/"},
            {"text", "Welcome."},
            {"controls", std::move(controls)}};
}

std::string chat(const std::string& message, json context = json::object()) {
    return json{{"message", message}, {"context", std::move(context)}, {"history", json::array()}}.dump();
}

std::string agentStart(const std::string& goal, json startPage = page()) {
    return json{{"runID", "7D1A4C1E-3F5B-4E8A-9B0C-2D3E4F5A6B7C"},
                {"start", {{"goal", goal}, {"page", std::move(startPage)}}}}
        .dump();
}

// A command as long as asked: the verb, then one long word.
std::string command(const std::string& verb, std::size_t length) {
    // The verb and its space count towards the length: command("type", 50'000) is 4 + 1 + 49,995
    // characters. A length not above the verb's own would wrap the unsigned subtraction round to a
    // huge count.
    return verb + " " + std::string(length - verb.size() - 1, 'a');
}

// JSON nested as deep as asked, the given value innermost.
std::string nested(std::size_t depth) {
    // Depth 2 gives [[]], an empty array innermost. As plain text it spares the test from building
    // a json value this deep.
    return std::string(depth, '[') + std::string(depth, ']');
}

// One hostile request and the answer it must get. Each leaves the service
// running and answering everyone else.
struct Hostile {
    // The rows use designated initializers, which C++ accepts only in the order declared here.
    const char* name;
    std::string path;
    std::string body;
    int status;
    // Sent through a service that forwards to a provider.
    bool viaProvider = false;
    bool withToken = true;
    std::string method = "POST";
    std::map<std::string, std::string> headers = {};
};

} // namespace

TEST(CloudHostileRequests, EachIsAnsweredAndTheServiceGoesOnServingOthers) {
    ProviderStandIn provider;
    // An answer kept ready for a call that should not come: the request count at the end would
    // give a forwarded request away.
    provider.answerFunctionCall("nextStep", {{"status", "blocked"}, {"message", "No."}, {"action", nullptr}});
    HostileTarget plain(nullptr);
    HostileTarget forwarding(&provider);

    auto withControl = [](json extra) {
        return page({control("e1", "button", "Sign in", std::move(extra))});
    };
    // Message lengths are tried on both sides of the limit: 50,000 characters are answered and
    // 100,001 get 413. Depth includes the enclosing object, so nested(64) makes 65 levels. The
    // exchange row has 60,000 brackets and 9 other characters, 60,009 bytes in all and below
    // 65,536, so its 400 is not about size. In the largest bodies 33 << 20 is 34,603,008
    // characters; the same body gets 413 with a token and 401 without, so the token is judged
    // first.
    const Hostile rows[] = {
        // Commands long enough to overflow a backtracking parser's stack, and
        // longer than the service takes.
        {.name = "a chat command of 50,000 characters",
         .path = "ai/chat",
         .body = chat(command("type", 50'000)),
         .status = 200},
        {.name = "a click command of 50,000 characters",
         .path = "ai/chat",
         .body = chat(command("click", 50'000)),
         .status = 200},
        {.name = "an open command of 50,000 characters",
         .path = "ai/chat",
         .body = chat(command("open", 50'000)),
         .status = 200},
        {.name = "a search command of 50,000 characters",
         .path = "ai/chat",
         .body = chat(command("search", 50'000)),
         .status = 200},
        {.name = "an agent goal of 50,000 characters",
         .path = "ai/agent",
         .body = agentStart(command("type", 50'000) + " into b"),
         .status = 200},
        {.name = "a chat message above the limit",
         .path = "ai/chat",
         .body = chat(command("type", 100'001)),
         .status = 413},
        {.name = "an agent goal above the limit",
         .path = "ai/agent",
         .body = agentStart(command("click", 100'001)),
         .status = 413},
        {.name = "page text above the limit",
         .path = "ai/chat",
         .body = chat("hi", {{"text", std::string(3'000'001, 'x')}}),
         .status = 413},
        // Nesting deep enough to overflow a recursive copy.
        {.name = "a chat nested 100,000 deep",
         .path = "ai/chat",
         .body = R"({"message":"hi","context":)" + nested(100'000) + "}",
         .status = 400},
        {.name = "an agent step nested 100,000 deep",
         .path = "ai/agent",
         .body = R"({"runID":"7D1A4C1E-3F5B-4E8A-9B0C-2D3E4F5A6B7C","start":)" + nested(100'000) + "}",
         .status = 400},
        // Within the 64K an exchange body may have.
        {.name = "an exchange nested 30,000 deep",
         .path = "auth/native-apple/exchange",
         .body = R"({"code":)" + nested(30'000) + "}",
         .status = 400,
         .withToken = false},
        {.name = "a chat nested 65 deep",
         .path = "ai/chat",
         .body = R"({"message":"hi","x":)" + nested(64) + "}",
         .status = 400},
        // Fields of the wrong type, also where only the provider's path reads them.
        {.name = "a selected control of \"yes\"",
         .path = "ai/agent",
         .body = agentStart("sign in", withControl({{"selected", "yes"}})),
         .status = 400,
         .viaProvider = true},
        {.name = "a sensitive control of 1",
         .path = "ai/agent",
         .body = agentStart("sign in", withControl({{"sensitive", 1}})),
         .status = 400,
         .viaProvider = true},
        {.name = "a disabled control of \"no\"",
         .path = "ai/agent",
         .body = agentStart("sign in", withControl({{"disabled", "no"}})),
         .status = 400,
         .viaProvider = true},
        {.name = "options that are not strings",
         .path = "ai/agent",
         .body = agentStart("sign in", withControl({{"options", {1, 2}}})),
         .status = 400,
         .viaProvider = true},
        {.name = "a control address of false",
         .path = "ai/agent",
         .body = agentStart("sign in", withControl({{"url", false}})),
         .status = 400,
         .viaProvider = true},
        {.name = "a page title of 7",
         .path = "ai/agent",
         .body =
             [] {
                 // page() takes only controls, so the title is changed afterwards. The lambda is
                 // called on the spot and the row holds its finished body.
                 json p = page();
                 p["title"] = 7;
                 return agentStart("sign in", p);
             }(),
         .status = 400,
         .viaProvider = true},
        {.name = "a context that is a string",
         .path = "ai/chat",
         .body = R"({"message":"hi","context":"page"})",
         .status = 400,
         .viaProvider = true},
        {.name = "a context title of a list",
         .path = "ai/chat",
         .body = chat("hi", {{"title", {1}}}),
         .status = 400,
         .viaProvider = true},
        {.name = "a history turn of 1",
         .path = "ai/chat",
         .body = R"({"message":"hi","history":[1]})",
         .status = 400,
         .viaProvider = true},
        {.name = "a model id of 5",
         .path = "ai/chat",
         .body = R"({"message":"hi","modelID":5})",
         .status = 400,
         .viaProvider = true},
        {.name = "a reasoning effort of an object",
         .path = "ai/chat",
         .body = R"({"message":"hi","reasoningEffort":{}})",
         .status = 400},
        {.name = "a message of a number", .path = "ai/chat", .body = R"({"message":12})", .status = 400},
        {.name = "a run id of a number",
         .path = "ai/agent",
         .body = R"({"runID":12,"outcome":{}})",
         .status = 400},
        // Sizes, refused from the head before the body is kept (raw-socket
        // cases, chunked bodies among them, are in the transport tests).
        {.name = "a chat body above the body limit",
         .path = "ai/chat",
         .body = chat(std::string(33 << 20, 'a')),
         .status = 413},
        {.name = "a chat body above the body limit without a token",
         .path = "ai/chat",
         .body = chat(std::string(33 << 20, 'a')),
         .status = 401,
         .withToken = false},
        {.name = "a head of 40 KB",
         .path = "auth/get-session",
         .body = "",
         .status = 431,
         .method = "GET",
         .headers = {{"X-Padding", std::string(40'000, 'p')}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows sent to the forwarding service all expect 400, which is why the request count
        // at the end can be zero.
        HostileTarget& target = row.viaProvider ? forwarding : plain;
        CloudHttpClient::Response response;
        try {
            response = target.client.send(row.method, target.service->url(row.path),
                                          row.withToken ? std::optional(target.token) : std::nullopt,
                                          row.body, row.headers);
        } catch (const std::exception& error) {
            // FAIL() returns from the test, so the rows after one that got no response are not
            // tried.
            FAIL() << row.name << ": " << error.what();
        }
        EXPECT_EQ(response.status, row.status) << response.body.substr(0, 300);
        if (response.status >= 400) {
            // With exceptions turned off, parse() returns a discarded value for text that is not
            // JSON. is_object() is false for it, so the row fails without throwing.
            auto refusal = json::parse(response.body, nullptr, false);
            EXPECT_TRUE(refusal.is_object() && refusal.contains("error") && refusal["error"].is_string())
                << response.body.substr(0, 300);
        }
        // Asks the same service with the same token, so a crash or a lost session is reported
        // under the row that caused it.
        auto session = target.client.get(target.service->url("auth/get-session"), target.token);
        ASSERT_EQ(session.status, 200);
        EXPECT_TRUE(session.json()["user"].is_object()) << session.body;
    }
    // None of the refused requests reached the provider.
    EXPECT_TRUE(provider.requests().empty());
}

TEST(CloudHostileRequests, CraftedPagesAreAnsweredInTimeAndHoldUpNoSignIn) {
    CloudServiceProcess service;
    CloudHttpClient client;
    std::string token = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    // 60,000 short sentences, each a piece of the long last one: comparing
    // every candidate with every sentence takes minutes here.
    std::string text = "Full page semantic text:\n";
    std::string whole = "tram";
    // The first turn adds "tram w0." and makes the long sentence "tram w0 tram"; the second adds
    // "tram w1." and makes it "tram w0 tram w1 tram". In the end each short sentence, without its
    // full stop, is part of the long one. The text comes to about 1.48 million characters, below
    // the 3,000,001 that the first test expects to be refused.
    for (int i = 0; i < 60'000; ++i) {
        text += "tram w" + std::to_string(i) + ".\n";
        whole += " w" + std::to_string(i) + " tram";
    }
    text += whole + ".";
    const std::string body = chat("tram", {{"title", "Trams"}, {"text", text}});
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };

    // More of them at once than there are storage workers.
    auto began = Clock::now();
    std::atomic<int> answered = 0;
    std::vector<std::thread> chats;
    for (int i = 0; i < 4; ++i)
        chats.emplace_back([&] {
            // An exception leaving a thread's function would end the whole test program.
            try {
                CloudHttpClient own;
                auto reply = own.post(service.url("ai/chat"), token, body);
                // The quoted title shows that the answer was drawn from the page sent.
                if (reply.status == 200 && reply.body.find("From “Trams”:") != std::string::npos)
                    ++answered;
            } catch (const std::exception&) {
                // Counted as not answered.
            }
        });
    // Nothing tells when the four have reached the service; half a second
    // is ample on loopback.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto signingIn = Clock::now();
    int signInStatus = 0;
    // The chat threads are still running. An exception leaving the test now would destroy joinable
    // threads, which terminates the program; a recorded failure lets the code reach the joins.
    try {
        signInStatus = client.post(service.url("auth/sign-in/anonymous")).status;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    // Taken before the joins, or it would include the wait for the chats.
    double signInSeconds = seconds(signingIn);
    for (auto& thread : chats)
        thread.join();
    // Generous bounds: the answer takes well under a second here.
    EXPECT_EQ(signInStatus, 200);
    EXPECT_LT(signInSeconds, 5.0);
    EXPECT_EQ(answered, 4);
    EXPECT_LT(seconds(began), 20.0);
}
