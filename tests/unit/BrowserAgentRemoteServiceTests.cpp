/*
 * Drives BrowserAgentRemoteService through its start and resume calls, first against a service
 * process with the real planner, then against a local HTTP server whose status and body the test
 * chooses. Steps answer through a callback, and await turns one into a plain Result by running the
 * main loop until the callback has filled a slot. The run test feeds each planned action through
 * validatedAction, because an action counts only on the page it was planned for. A session token
 * has to be stored before a start sends anything.
 */
#include "platform/NotificationCenter.h"
#include "services/assistant/agent/BrowserAgentRemoteService.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"

#include "endpoints/TestCloudEndpoints.h"
#include "support/AnonymousSession.h"
#include "support/CloudServiceProcess.h"
#include "support/KeychainWrites.h"
#include "support/LocalHttpServer.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;
using Kind = BrowserAgentControl::Kind;
using Status = BrowserAgentRunResponse::Status;

namespace {

using Result = BrowserAgentRemoteService::Result;

// Waits (bounded) for a step's answer.
template <class Call> Result await(Call call) {
    // Empty until the callback runs, so having a value doubles as the sign that the step has
    // answered.
    std::optional<Result> slot;
    auto step = call([&](Result result) { slot = std::move(result); });
    if (!runMainLoopUntil([&] { return slot.has_value(); }, 20)) {
        // ADD_FAILURE records the failure without leaving the function; a fatal ASSERT returns
        // void and would not compile here. The error returned next gives the caller a Result its
        // own checks can fail on.
        ADD_FAILURE() << "the step did not finish";
        return tl::unexpected(KivoReplyError(RemoteKivoError::invalidResponse()));
    }
    // A step that has answered must already count as finished.
    EXPECT_FALSE(step.isActive());
    return std::move(*slot);
}

// Reads the error only when there is one, so it can be streamed into a message about a result that
// unexpectedly succeeded.
std::string errorText(const Result& result) {
    return result ? "(no error)" : result.error().description();
}

// Each call draws a new snapshot ID for otherwise equal controls. The run test relies on this: an
// action planned on one such page must be refused on another, even though the refs and labels
// match.
BrowserAgentPage searchPage() {
    return {Uuid::random(),
            "Shop",
            "https://shop.example/",
            "Fresh milk today.",
            {{"q", Kind::field, "Search", std::nullopt, false, false, false, {}},
             {"go", Kind::button, "Search", std::nullopt, false, false, false, {}}}};
}

// Counts unauthorized notifications while it lives. The handler captures this, so the object must
// stay where it was built, and the destructor disconnects before the count is gone.
struct UnauthorizedCount {
    // Declared before the connection so that it is initialised before a notification can reach the
    // handler.
    int count = 0;
    sigc::connection observing = NotificationCenter::defaultCenter().observe(
        CloudAPI::cloudSessionUnauthorized, [this](const Notification&) { ++count; });
    ~UnauthorizedCount() { observing.disconnect(); }
};

class BrowserAgentRemoteServiceTest : public EnvironmentTest {
protected:
    // The fixture is built anew for each test, so a token saved by one test does not carry over.
    // The refusals test counts on starting without a session.
    ScopedMemoryKeychain keychain;
};

} // namespace

TEST_F(BrowserAgentRemoteServiceTest, ARunStartsAndResumesWithTheRealPlanner) {
    CloudServiceProcess service;
    // Declared after the service because it needs its base URL; it is also destroyed first, while
    // the process object still exists.
    ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 10s, 10s, 10s}};
    ASSERT_TRUE(storeAnonymousSession());

    // The caller picks the run ID and the service answers with the same one. Passing it to resume
    // is what continues this run.
    Uuid runID = Uuid::random();
    BrowserAgentPage page = searchPage();
    auto first = await(
        [&](auto done) { return BrowserAgentRemoteService::start(runID, "search for milk", page, done); });
    ASSERT_TRUE(first) << errorText(first);
    EXPECT_EQ(first->runID, runID);
    EXPECT_EQ(first->status, Status::action);
    ASSERT_TRUE(first->action);
    // The goal "search for milk" should come back as a fill of the field with ref "q" and the
    // value "milk".
    auto typed = first->action->validatedAction(page);
    ASSERT_TRUE(typed) << first->action->toJson().dump();
    EXPECT_EQ(typed->kind, PageActionKind::fill);
    EXPECT_EQ(typed->browserAgentReference, "q");
    EXPECT_EQ(typed->value, "milk");

    // The planner plans on the page reported with the outcome.
    BrowserAgentPage after = searchPage();
    auto second = await([&](auto done) {
        return BrowserAgentRemoteService::resume(
            runID, {BrowserAgentActionOutcome::Status::executed, "Typed.", after}, done);
    });
    ASSERT_TRUE(second) << errorText(second);
    ASSERT_TRUE(second->action);
    // Both pages have a "go" button with the same label, so only the snapshot ID can make the
    // older page refuse this action.
    EXPECT_FALSE(second->action->validatedAction(page));
    auto pressed = second->action->validatedAction(after);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->kind, PageActionKind::click);
    EXPECT_EQ(pressed->browserAgentReference, "go");

    // A rejection is reported without a page, and the run then ends as blocked with no further
    // action.
    auto declined = await([&](auto done) {
        return BrowserAgentRemoteService::resume(runID,
                                                 {BrowserAgentActionOutcome::Status::rejected,
                                                  "The user did not approve this action.", std::nullopt},
                                                 done);
    });
    ASSERT_TRUE(declined) << errorText(declined);
    EXPECT_EQ(declined->status, Status::blocked);
    EXPECT_EQ(declined->action, std::nullopt);

    // A run the service does not know: its own refusal, word for word.
    auto unknown = await([&](auto done) {
        return BrowserAgentRemoteService::resume(
            Uuid::random(), {BrowserAgentActionOutcome::Status::executed, "Typed.", after}, done);
    });
    ASSERT_FALSE(unknown);
    ASSERT_TRUE(unknown.error().remoteError()) << errorText(unknown);
    EXPECT_EQ(unknown.error().remoteError()->kind(), RemoteKivoError::Kind::server);
    EXPECT_EQ(unknown.error().remoteError()->message(), "This browser task has ended. Start it again.");

    // A token the service does not know: told once, then an expired session.
    ASSERT_TRUE(saveSessionToken("not-a-session"));
    // Created just before the call, so it counts only what this start sets off. The notification
    // must have arrived by the time await returns.
    UnauthorizedCount unauthorized;
    auto refused = await(
        [&](auto done) { return BrowserAgentRemoteService::start(Uuid::random(), "scroll", page, done); });
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().remoteError());
    EXPECT_EQ(refused.error().remoteError()->kind(), RemoteKivoError::Kind::sessionExpired);
    EXPECT_EQ(unauthorized.count, 1);
}

TEST_F(BrowserAgentRemoteServiceTest, RefusalsReadTheServiceErrorOrSayTheTaskCouldNotGoOn) {
    LocalHttpServer standIn;
    ScopedCloudEndpoints endpoints{CloudEndpoints{standIn.baseURL() + "/api", {}, 5s, 5s, 5s}};
    // The route handler captures status and body by reference, so assigning to them changes the
    // next reply without a new route.
    int status = 500;
    std::string body;
    standIn.route("/api/ai/agent", [&](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = status;
        response.contentType = "application/json";
        response.body = body;
        return response;
    });
    auto step = [&](auto done) {
        return BrowserAgentRemoteService::start(Uuid::random(), "scroll", searchPage(), done);
    };

    // No session: nothing is sent.
    auto missing = await(step);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().remoteError());
    EXPECT_EQ(missing.error().remoteError()->kind(), RemoteKivoError::Kind::missingAccountSession);
    EXPECT_EQ(standIn.requestCount("/api/ai/agent"), 0);

    ASSERT_TRUE(saveSessionToken("token-1"));
    const std::string fallback = "Kivo could not continue the browser task.";
    struct Case {
        int status;
        std::string body;
        std::string shown;
    };
    // The three rows with status 500 differ only in their body: an error string is shown as it is,
    // while an empty body or a null error gives the fallback. A body with another key or one that
    // is not JSON gives the fallback too.
    const Case refusals[] = {
        {500, R"({"error":"The planner is down."})", "The planner is down."},
        {500, "", fallback},
        {500, R"({"error":null})", fallback},
        {503, R"({"message":"Only the error is read."})", fallback},
        {400, "not json", fallback},
    };
    for (const auto& refusal : refusals) {
        status = refusal.status;
        body = refusal.body;
        auto result = await(step);
        ASSERT_FALSE(result) << refusal.body;
        ASSERT_TRUE(result.error().remoteError()) << errorText(result);
        EXPECT_EQ(result.error().remoteError()->kind(), RemoteKivoError::Kind::server);
        EXPECT_EQ(result.error().remoteError()->message(), refusal.shown);
    }

    // A success without a run response is no answer.
    status = 204;
    body = "";
    auto empty = await(step);
    ASSERT_FALSE(empty);
    // A 204 is not a refusal, so the step goes on to decode the empty body and fails there, with a
    // decoding error instead of a remote one.
    EXPECT_TRUE(empty.error().decodingError()) << errorText(empty);

    auto requests = standIn.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().headers["authorization"], "Bearer token-1");
    EXPECT_EQ(requests.back().headers["content-type"], "application/json");
    auto sent = nlohmann::json::parse(requests.back().body);
    // A first step must send its start part and no outcome.
    EXPECT_TRUE(sent.contains("start"));
    EXPECT_FALSE(sent.contains("outcome"));
    EXPECT_TRUE(Uuid::parse(sent["runID"].get<std::string>()));

    // A cancelled step never answers; one made after it does.
    status = 200;
    // The reply names a random run, not the one sent, and the later step is still expected to
    // accept it.
    body = BrowserAgentRunResponse{Uuid::random(), Status::complete, "Done.", std::nullopt}.toJson().dump();
    bool cancelledAnswered = false;
    auto cancelled = step([&](Result) { cancelledAnswered = true; });
    // Cancelled before the main loop runs again. The await below then gives a stray answer time to
    // show up before the flag is checked.
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    auto later = await(step);
    EXPECT_TRUE(later) << errorText(later);
    EXPECT_FALSE(cancelledAnswered);
}
