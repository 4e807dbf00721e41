/*
 * Keeps a fixed table of models and answers lookups from it by id or by provider. The lookups scan
 * the table in order and return copies, so callers can change what they get. The same lookup by id
 * supplies the fallback values when a hosted entry is turned into a model.
 */
#include "models/AIModelCatalog.h"

namespace orvane::AIModelCatalog {

namespace {

// Used when neither the hosted entry nor a catalogue model of the same id gives a number.
constexpr std::int64_t defaultContextWindowTokens = 128000;
constexpr std::int64_t defaultMaxOutputTokens = 16000;

} // namespace

const std::vector<AIModel>& directModels() {
    using enum AIReasoningEffort;
    // Built at the first call and kept for the rest of the run, so the returned reference stays
    // valid. Order matters: a provider's first entry is its fallback default, and a model's first
    // effort is its fallback effort.
    static const std::vector<AIModel> models = {
        {"openai/gpt-5.6-sol", AIProvider::openai, "GPT-5.6 Sol", 1050000, 128000, {low, medium, high}},
        {"openai/gpt-5.6-terra", AIProvider::openai, "GPT-5.6 Terra", 1050000, 128000, {low, medium, high}},
        {"openai/gpt-5.6-luna", AIProvider::openai, "GPT-5.6 Luna", 1050000, 128000, {low, medium, high}},
        {"openai/gpt-5", AIProvider::openai, "GPT-5", 400000, 128000, {low, medium, high}},
        {"anthropic/claude-fable-5",
         AIProvider::anthropic,
         "Claude Fable 5",
         1000000,
         128000,
         {low, medium, high}},
        {"anthropic/claude-opus-5",
         AIProvider::anthropic,
         "Claude Opus 5",
         1000000,
         128000,
         {low, medium, high}},
        {"anthropic/claude-sonnet-5",
         AIProvider::anthropic,
         "Claude Sonnet 5",
         1000000,
         128000,
         {low, medium, high}},
        {"anthropic/claude-haiku-4-5", AIProvider::anthropic, "Claude Haiku 4.5", 200000, 64000, {low}},
        {"google/gemini-3.1-pro", AIProvider::google, "Gemini 3.1 Pro", 1000000, 64000, {low}},
        {"google/gemini-3.5-flash", AIProvider::google, "Gemini 3.5 Flash", 1000000, 64000, {low}},
    };
    return models;
}

std::optional<AIModel> model(const std::string& id) {
    for (const auto& entry : directModels())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

std::vector<AIModel> directModels(AIProvider provider) {
    std::vector<AIModel> models;
    for (const auto& entry : directModels())
        if (entry.provider == provider)
            models.push_back(entry);
    return models;
}

// Each id here should match a table entry exactly; one that doesn't makes directDefaultModel()
// fall back to the provider's first model.
const std::map<AIProvider, std::string>& providerDefaultModelIDs() {
    static const std::map<AIProvider, std::string> ids = {{AIProvider::openai, "openai/gpt-5.6-luna"},
                                                          {AIProvider::anthropic, "anthropic/claude-opus-5"},
                                                          {AIProvider::google, "google/gemini-3.5-flash"}};
    return ids;
}

AIModel directDefaultModel(AIProvider provider) {
    auto id = providerDefaultModelIDs().find(provider);
    if (id != providerDefaultModelIDs().end())
        if (auto found = model(id->second))
            return *found;
    // Needs at least one table entry for the provider, since front() of an empty list is
    // undefined; openai, anthropic and google each have one.
    return directModels(provider).front();
}

AIModel hostedModel(const std::string& id, const std::string& providerID, const std::string& displayName,
                    std::optional<std::int64_t> contextWindowTokens,
                    std::optional<std::int64_t> maxOutputTokens,
                    std::optional<std::vector<AIReasoningEffort>> supportedEfforts) {
    using enum AIReasoningEffort;
    // Looked up once and used field by field below: "openai/gpt-5" with no context size given gets
    // 400000, while an id not in the table gets 128000.
    auto known = model(id);
    AIModel result;
    result.id = id;
    result.displayName = displayName;
    // A provider id that isn't recognised counts as missing. The prefix of the model id is not
    // consulted, so an unknown model with an unknown provider becomes openai.
    result.provider =
        AIProviders::fromRawValue(providerID).value_or(known ? known->provider : AIProvider::openai);
    result.contextWindowTokens =
        contextWindowTokens.value_or(known ? known->contextWindowTokens : defaultContextWindowTokens);
    result.maxOutputTokens =
        maxOutputTokens.value_or(known ? known->maxOutputTokens : defaultMaxOutputTokens);
    // A list that is given but empty still wins over the catalogue's; clampedEffort() then answers
    // low for such a model.
    result.supportedEfforts = supportedEfforts ? std::move(*supportedEfforts)
                              : known          ? known->supportedEfforts
                                               : std::vector<AIReasoningEffort>{low, medium, high};
    return result;
}

} // namespace orvane::AIModelCatalog
