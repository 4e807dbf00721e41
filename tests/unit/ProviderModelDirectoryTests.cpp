#include "services/assistant/ProviderModelDirectory.h"

#include "endpoints/TestProviderEndpoints.h"
#include "support/ClosedPort.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;
using enum AIReasoningEffort;

namespace {

// The three providers' model lists on one local server, each under a path of
// its own.
class ProviderModelDirectoryTest : public ::testing::Test {
protected:
    ProviderModelDirectory::Result modelsOf(AIProvider provider, const std::string& key = "the-key") {
        std::optional<ProviderModelDirectory::Result> result;
        ProviderModelDirectory::models(
            provider, key, [&](ProviderModelDirectory::Result answer) { result = std::move(answer); });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 20)) << "no answer";
        return result ? std::move(*result)
                      : tl::unexpected(ProviderModelDirectoryError(
                            ProviderModelDirectoryError::DirectoryError::requestFailed));
    }
    static std::vector<std::string> ids(const std::vector<AIModel>& models) {
        std::vector<std::string> result;
        for (const auto& model : models)
            result.push_back(model.id);
        return result;
    }
    static const AIModel& find(const std::vector<AIModel>& models, const std::string& id) {
        for (const auto& model : models)
            if (model.id == id)
                return model;
        static const AIModel none;
        ADD_FAILURE() << "no model " << id;
        return none;
    }

    LocalHttpServer server;
    ScopedProviderEndpoints endpoints{ProviderEndpoints{
        server.url("/openai"), server.url("/anthropic"), server.url("/google"), {}, 5s, 5s}};
};

} // namespace

TEST_F(ProviderModelDirectoryTest, OpenAIKeepsChatModelsNewestFirstFilledInFromTheCatalogue) {
    server.serve("/openai/v1/models", R"({"object":"list","data":[
        {"id":"gpt-4.1","created":0},
        {"id":"gpt-5-20250807","created":5},
        {"id":"o3-mini"},
        {"id":"GPT-5-PRO","created":1},
        {"id":"gpt-4o-realtime-preview","created":9},
        {"id":"gpt-4o-search-preview","created":9},
        {"id":"gpt-3.5-turbo-instruct","created":9},
        {"id":"text-embedding-3-large","created":9},
        {"id":"dall-e-3","created":9},
        {"id":"davinci-002","created":9}]})",
                 "application/json");
    auto models = modelsOf(AIProvider::openai);
    ASSERT_TRUE(models) << models.error().description();
    EXPECT_EQ(ids(*models), (std::vector<std::string>{"openai/gpt-5-20250807", "openai/GPT-5-PRO",
                                                      "openai/gpt-4.1", "openai/o3-mini"}));
    EXPECT_EQ(
        find(*models, "openai/gpt-5-20250807"),
        (AIModel{"openai/gpt-5-20250807", AIProvider::openai, "GPT-5", 400000, 128000, {low, medium, high}}));
    EXPECT_EQ(find(*models, "openai/gpt-4.1"),
              (AIModel{"openai/gpt-4.1", AIProvider::openai, "gpt-4.1", 128000, 16000, {low}}));
    EXPECT_EQ(find(*models, "openai/o3-mini").supportedEfforts, (std::vector{low, medium, high}));
    EXPECT_EQ(find(*models, "openai/GPT-5-PRO").supportedEfforts, (std::vector{low, medium, high}));

    auto request = server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer the-key");
}

TEST_F(ProviderModelDirectoryTest, AnthropicTakesEveryEntryAsListed) {
    server.serve("/anthropic/v1/models", R"js({"data":[
        {"type":"model","id":"claude-opus-5-20260101","display_name":"Claude Opus 5 (Jan)"},
        {"id":"claude-haiku-4-5"},
        {"id":"claude-unknown"}],"has_more":true})js",
                 "application/json");
    auto models = modelsOf(AIProvider::anthropic);
    ASSERT_TRUE(models) << models.error().description();
    EXPECT_EQ(
        *models,
        (std::vector<AIModel>{
            {"anthropic/claude-opus-5-20260101",
             AIProvider::anthropic,
             "Claude Opus 5 (Jan)",
             1000000,
             128000,
             {low, medium, high}},
            {"anthropic/claude-haiku-4-5", AIProvider::anthropic, "Claude Haiku 4.5", 200000, 64000, {low}},
            {"anthropic/claude-unknown", AIProvider::anthropic, "claude-unknown", 128000, 16000, {low}},
        }));
    auto request = server.requests().back();
    EXPECT_EQ(request.query, "limit=100");
    EXPECT_EQ(request.headers.at("x-api-key"), "the-key");
    EXPECT_EQ(request.headers.at("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.headers.count("authorization"), 0u);
}

TEST_F(ProviderModelDirectoryTest, GoogleKeepsModelsThatGenerateContent) {
    server.serve("/google/v1beta/models", R"js({"models":[
        {"name":"models/gemini-3.5-flash","displayName":"Gemini Flash (live)","inputTokenLimit":0,
         "outputTokenLimit":65536,"supportedGenerationMethods":["generateContent","countTokens"]},
        {"name":"tunedModels/mine","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-old","supportedGenerationMethods":["GenerateContent"]},
        {"name":"models/gemini-nomethods"},
        {"name":"models/text-embedding-004","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-live-2","supportedGenerationMethods":["generateContent"]}]})js",
                 "application/json");
    auto models = modelsOf(AIProvider::google);
    ASSERT_TRUE(models) << models.error().description();
    EXPECT_EQ(*models,
              (std::vector<AIModel>{
                  {"google/gemini-3.5-flash", AIProvider::google, "Gemini Flash (live)", 0, 65536, {low}},
                  {"google/tunedModels/mine", AIProvider::google, "tunedModels/mine", 128000, 16000, {low}},
              }));
    auto request = server.requests().back();
    EXPECT_EQ(request.query, "pageSize=1000");
    EXPECT_EQ(request.headers.at("x-goog-api-key"), "the-key");

    server.serve("/google/v1beta/models", "{}", "application/json");
    auto none = modelsOf(AIProvider::google);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(ProviderModelDirectoryTest, RefusalsAndAnswersThatAreNoListFail) {
    server.serve("/openai/v1/models", R"({"error":{"message":"Incorrect API key provided"}})",
                 "application/json", 401);
    auto refused = modelsOf(AIProvider::openai);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isRequestFailed());
    EXPECT_EQ(
        refused.error().description(),
        "Orvane couldn\u2019t load the provider\u2019s model list. Showing the built-in catalog instead.");

    server.serve("/anthropic/v1/models", "<html><body>Sign in</body></html>", "text/html", 200);
    auto html = modelsOf(AIProvider::anthropic);
    ASSERT_FALSE(html);
    EXPECT_TRUE(html.error().decodingError());

    server.serve("/anthropic/v1/models", R"({"models":[]})", "application/json");
    auto wrongShape = modelsOf(AIProvider::anthropic);
    ASSERT_FALSE(wrongShape);
    ASSERT_TRUE(wrongShape.error().decodingError());
    EXPECT_EQ(wrongShape.error().decodingError()->codingPath, "data");

    server.serve("/google/v1beta/models", R"({"models":[{"displayName":"no name"}]})", "application/json");
    auto noName = modelsOf(AIProvider::google);
    ASSERT_FALSE(noName);
    ASSERT_TRUE(noName.error().decodingError());
    EXPECT_EQ(noName.error().decodingError()->codingPath, "models[0].name");

    ScopedProviderEndpoints closed{
        ProviderEndpoints{"http://127.0.0.1:" + std::to_string(closedPort()), "", "", {}, 5s, 5s}};
    auto unreachable = modelsOf(AIProvider::openai);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().transportError());
}
