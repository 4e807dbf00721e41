/*
 * Pins the assistant's model, connection and page-context types with exact expected values:
 * lookups, JSON reading and writing, and how much page text fits beside a question. Two small
 * helpers build throwaway models and conversations, so a test sets just the numbers it needs. The
 * budget tests combine two steps: characterBudget turns a model's token limits into a character
 * count, and fittedContext charges the prompt, title, URL and recent turns to that count before
 * page text gets what is left. The tests share no state.
 */
#include "models/AIModelCatalog.h"
#include "models/AIPageContext.h"
#include "models/KivoConnection.h"
#include "models/KivoContextBudget.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace orvane;
using enum AIReasoningEffort;

namespace {

// Leaving out the efforts gives a model with an empty list, a case that clampedEffort has to
// answer as well.
AIModel modelWith(std::int64_t contextWindow, std::int64_t maxOutput,
                  std::vector<AIReasoningEffort> efforts = {}) {
    return AIModel{"test/model", AIProvider::openai, "Test", contextWindow, maxOutput, std::move(efforts)};
}

// One user turn per length, in the order given. The filler is a one-byte letter, so a length
// counts bytes and characters alike and can be added straight to a budget.
std::vector<AIConversationTurn> turns(std::initializer_list<std::size_t> lengths) {
    std::vector<AIConversationTurn> result;
    for (auto length : lengths)
        result.push_back({AIConversationTurn::Role::user, std::string(length, 't')});
    return result;
}

} // namespace

// The ids are compared as a sequence, so the catalogue's order is pinned too. The lookups by index
// 3 and by front() depend on it and have to follow when a model is added or moved.
TEST(AIModelCatalog, HoldsTenModelsWithOneDefaultPerProvider) {
    std::vector<std::string> ids;
    for (const auto& model : AIModelCatalog::directModels())
        ids.push_back(model.id);
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "openai/gpt-5.6-sol", "openai/gpt-5.6-terra", "openai/gpt-5.6-luna", "openai/gpt-5",
                       "anthropic/claude-fable-5", "anthropic/claude-opus-5", "anthropic/claude-sonnet-5",
                       "anthropic/claude-haiku-4-5", "google/gemini-3.1-pro", "google/gemini-3.5-flash"}));
    EXPECT_EQ(AIModelCatalog::model("openai/gpt-5"), AIModelCatalog::directModels()[3]);
    EXPECT_EQ(AIModelCatalog::model("OpenAI/gpt-5"), std::nullopt);
    EXPECT_EQ(AIModelCatalog::model("openai/GPT-5"), std::nullopt);
    EXPECT_EQ(AIModelCatalog::directModels(AIProvider::anthropic).size(), 4u);
    EXPECT_EQ(AIModelCatalog::directModels(AIProvider::google).front().id, "google/gemini-3.1-pro");
    EXPECT_EQ(AIModelCatalog::directDefaultModel(AIProvider::openai).id, "openai/gpt-5.6-luna");
    EXPECT_EQ(AIModelCatalog::directDefaultModel(AIProvider::anthropic).id, "anthropic/claude-opus-5");
    EXPECT_EQ(AIModelCatalog::directDefaultModel(AIProvider::google).displayName, "Gemini 3.5 Flash");

    EXPECT_EQ(AIProviders::keychainAccount(AIProvider::anthropic), "anthropic-api-key");
    for (auto provider : AIProviders::allCases()) {
        auto placeholder = AIProviders::keyPlaceholder(provider);
        EXPECT_EQ(placeholder.substr(placeholder.size() - 3), "...") << placeholder;
    }
    EXPECT_EQ(KivoConnections::fromRawValue("personalKey"), KivoConnection::personalKey);
    EXPECT_EQ(KivoConnections::fromRawValue("PersonalKey"), std::nullopt);
    EXPECT_EQ(KivoConnections::displayName(KivoConnection::environment), "Environment (Debug)");
    EXPECT_EQ(KivoConnections::settingsCases(),
              (std::vector<KivoConnection>{KivoConnection::orvaneCloud, KivoConnection::personalKey}));
}

TEST(AIModel, ClampsEffortsTrimsTheProviderFromItsIdAndKeepsItsJSONForm) {
    auto haiku = *AIModelCatalog::model("anthropic/claude-haiku-4-5");
    auto gpt5 = *AIModelCatalog::model("openai/gpt-5");
    // Haiku has just low, so high comes down to it, while a supported effort is returned as it is.
    // An empty list gives low. With {medium, high} a request for low goes up to medium, so the
    // result can exceed what was asked for.
    EXPECT_EQ(haiku.clampedEffort(high), low);
    EXPECT_EQ(gpt5.clampedEffort(medium), medium);
    EXPECT_EQ(modelWith(1, 1).clampedEffort(high), low);
    EXPECT_EQ(modelWith(1, 1, {medium, high}).clampedEffort(low), medium);

    struct Case {
        std::string id, bare;
    } cases[] = {
        {"openai/gpt-5", "gpt-5"}, {"google/tuned/one", "tuned/one"}, {"gpt-5", "gpt-5"}, {"openai/", ""}};
    // The id is cut after its first slash and the rest stays whole, further slashes included. The
    // model's provider stays openai even for the google id, so the cut goes by the id's text
    // alone.
    for (const auto& test : cases) {
        AIModel model = modelWith(1, 1);
        model.id = test.id;
        EXPECT_EQ(model.bareModelID(), test.bare) << test.id;
    }

    EXPECT_EQ(gpt5.toJson(),
              nlohmann::json::parse(R"({"id":"openai/gpt-5","provider":"openai","displayName":"GPT-5",
        "contextWindowTokens":400000,"maxOutputTokens":128000,"supportedEfforts":["low","medium","high"]})"));
    EXPECT_EQ(AIModel::fromJson(gpt5.toJson()), gpt5);
    auto withExtraKey = gpt5.toJson();
    withExtraKey["releasedAt"] = "2026";
    EXPECT_EQ(AIModel::fromJson(withExtraKey), gpt5);
    const std::function<void(nlohmann::json&)> breakages[] = {
        [](auto& json) { json.erase("displayName"); },
        [](auto& json) { json["provider"] = "mistral"; },
        [](auto& json) {
            // Two plain strings in braces become a JSON array, not an object. One unknown effort
            // refuses the whole model instead of being dropped from the list.
            json["supportedEfforts"] = {"low", "extreme"};
        },
        [](auto& json) { json["contextWindowTokens"] = "400000"; },
    };
    for (const auto& breakage : breakages) {
        auto json = gpt5.toJson();
        breakage(json);
        EXPECT_FALSE(AIModel::fromJson(json)) << json.dump();
    }
}

TEST(AIModelCatalog, FillsInHostedEntriesFromTheCatalogueOrDefaults) {
    // The missing limits and efforts come from the catalogue entry with the same id, while the
    // display name passed in is kept. An empty provider still ends up as anthropic.
    auto haiku = AIModelCatalog::hostedModel("anthropic/claude-haiku-4-5", "", "Haiku (hosted)", std::nullopt,
                                             std::nullopt, std::nullopt);
    EXPECT_EQ(
        haiku,
        (AIModel{
            "anthropic/claude-haiku-4-5", AIProvider::anthropic, "Haiku (hosted)", 200000, 64000, {low}}));
    auto unknown = AIModelCatalog::hostedModel("google/other", "google", "Other", std::nullopt, std::nullopt,
                                               std::nullopt);
    EXPECT_EQ(unknown,
              (AIModel{"google/other", AIProvider::google, "Other", 128000, 16000, {low, medium, high}}));
    // Limits and efforts that are passed in are used unchanged. An unknown provider name becomes
    // openai here, whereas AIModel::fromJson refuses that same name.
    EXPECT_EQ(AIModelCatalog::hostedModel("x", "mistral", "X", 5, 6, std::vector{high}),
              (AIModel{"x", AIProvider::openai, "X", 5, 6, {high}}));
}

TEST(KivoContextBudget, CutsThePageTextToWhatIsLeftAndRefusesWhatCannotFit) {
    const AIModel outside = modelWith(128000, 16000);
    ASSERT_EQ(KivoContextBudget::characterBudget(outside), 330000);
    AIPageContext page{std::string(20, 'i'), std::string(30, 'u'), std::string(400000, 'x')};

    // Without a model nothing is cut.
    EXPECT_EQ(KivoContextBudget::fittedContext(page, "", {}, std::nullopt), page);

    auto fitted = KivoContextBudget::fittedContext(page, std::string(10, 'p'), {}, outside);
    ASSERT_TRUE(fitted);
    // 330000 less 10 for the prompt, 20 for the title and 30 for the URL. The page text alone is
    // shortened.
    EXPECT_EQ(fitted->text->size(), 329940u);
    EXPECT_EQ(fitted->title, page.title);
    EXPECT_EQ(fitted->url, page.url);

    // Prompt, title and URL reaching the budget exactly fail; one less leaves one character.
    EXPECT_EQ(KivoContextBudget::fittedContext(page, std::string(330000 - 50, 'p'), {}, outside).error(),
              KivoContextBudgetError::requestTooLarge);
    EXPECT_EQ(KivoContextBudget::fittedContext(page, std::string(330000 - 51, 'p'), {}, outside)->text, "x");

    // Only the last six turns count.
    AIPageContext bare{std::nullopt, std::nullopt, std::string(10, 'x')};
    // The two long turns are the oldest of eight, so just the six single characters count. In the
    // second list the long turn is third from the end, inside the last six, and its 400000
    // characters alone exceed the budget of 330000.
    auto eight = turns({400000, 400000, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(KivoContextBudget::fittedContext(bare, "", eight, outside), bare);
    EXPECT_FALSE(KivoContextBudget::fittedContext(bare, "", turns({1, 1, 1, 1, 1, 400000, 1, 1}), outside));

    // No text, title and URL within the budget: unchanged.
    AIPageContext noText{std::string("Title"), std::string("https://example.com/"), std::nullopt};
    EXPECT_EQ(KivoContextBudget::fittedContext(noText, "question", {}, outside), noText);

    // Characters as the user sees them: one flag is one character.
    AIPageContext flags{std::nullopt, std::nullopt, std::string("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7")};
    // The prompt leaves room for one character. The first flag is two code points and eight bytes,
    // and must come back whole; a cut by bytes or code points would split it.
    auto cut = KivoContextBudget::fittedContext(flags, std::string(329999, 'p'), {}, outside);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, "\U0001F1E9\U0001F1EA");
}

TEST(KivoContextBudget, EveryModelEntryLeavesRoomForAQuestion) {
    struct Case {
        std::string what;
        AIModel model;
        std::int64_t budget;
    };
    // The expected values fit (window - output) x 3 - 6000: for GPT-5, 272000 x 3 - 6000 = 810000.
    // The odd limits show the bounds. A window of zero or less counts as 128000 and a negative
    // output as 0, giving 378000. Output takes at most half the window, so 16000 and 16000 leave
    // 8000 x 3 - 6000 = 18000. The result does not fall below 4000, and a huge window counts as
    // 1000000000 tokens.
    const Case cases[] = {
        {"GPT-5.6", *AIModelCatalog::model("openai/gpt-5.6-sol"), 2760000},
        {"GPT-5", *AIModelCatalog::model("openai/gpt-5"), 810000},
        {"Claude Haiku 4.5", *AIModelCatalog::model("anthropic/claude-haiku-4-5"), 402000},
        {"Gemini", *AIModelCatalog::model("google/gemini-3.5-flash"), 2802000},
        // Limits no model has: clamped rather than refusing every question.
        {"a window of zero counts as unknown", modelWith(0, 0), 378000},
        {"a negative window and output", modelWith(-5, -5), 378000},
        {"an output as large as the window keeps half of it", modelWith(16000, 16000), 18000},
        {"an output larger than the window", modelWith(4000, 64000), 4000},
        {"a tiny window gets the smallest budget", modelWith(100, 0), 4000},
        {"the largest window does not overflow", modelWith(INT64_MAX, 0), 2999994000},
        {"the largest output neither", modelWith(INT64_MAX, INT64_MAX), 1499994000},
        {"the smallest limits neither", modelWith(INT64_MIN, INT64_MIN), 378000},
    };
    AIPageContext page{std::string("Title"), std::string("https://example.com/"), std::string(100, 'x')};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(KivoContextBudget::characterBudget(test.model), test.budget);
        auto fitted =
            KivoContextBudget::fittedContext(page, "What does this page say?", turns({200, 200}), test.model);
        ASSERT_TRUE(fitted);
        EXPECT_FALSE(fitted->text->empty());
    }
}

TEST(AIPageContext, TellsWhetherAnyContextIsAttached) {
    EXPECT_FALSE((AIPageContext{}).hasAttachedContext());
    // Fields that are present but blank count as absent. One field with real content is enough,
    // even with spaces around it.
    EXPECT_FALSE((AIPageContext{std::string(" \n\t"), std::nullopt, std::string()}).hasAttachedContext());
    EXPECT_TRUE((AIPageContext{std::nullopt, std::string("https://example.com/"), std::nullopt})
                    .hasAttachedContext());
    EXPECT_TRUE((AIPageContext{std::nullopt, std::nullopt, std::string(" text ")}).hasAttachedContext());
}
