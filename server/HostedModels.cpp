/*
 * Picks the catalogue models a caller may use and gives them either as bare ids or as a JSON list.
 * Both public functions go through one filter, so for the same arguments they name the same
 * models, in the catalogue's order.
 */
#include "HostedModels.h"

#include "models/AIModelCatalog.h"

#include <set>

namespace orvane::cloud::HostedModels {

namespace {

// What a session that is not linked to an account may use.
const std::set<std::string> anonymousModels = {"openai/gpt-5.6-luna", "anthropic/claude-opus-5",
                                               "google/gemini-3.5-flash"};

// The two conditions narrow each other: an anonymous call with a provider named gets only the
// models that pass both, which may be none. An empty onlyProvider lets every provider through.
std::vector<AIModel> allowedModels(bool isAnonymous, const std::string& onlyProvider) {
    std::vector<AIModel> models;
    for (const auto& model : AIModelCatalog::directModels())
        if ((!isAnonymous || anonymousModels.count(model.id)) &&
            (onlyProvider.empty() || AIProviders::rawValue(model.provider) == onlyProvider))
            models.push_back(model);
    return models;
}

} // namespace

std::vector<std::string> allowedModelIDs(bool isAnonymous, const std::string& onlyProvider) {
    std::vector<std::string> ids;
    for (const auto& model : allowedModels(isAnonymous, onlyProvider))
        ids.push_back(model.id);
    return ids;
}

nlohmann::json modelList(bool isAnonymous, const std::string& onlyProvider) {
    auto entries = nlohmann::json::array();
    for (const auto& model : allowedModels(isAnonymous, onlyProvider)) {
        // Made as an array from the start, so a model without efforts gives [] and not the null of
        // an unset json value.
        auto efforts = nlohmann::json::array();
        for (auto effort : model.supportedEfforts)
            efforts.push_back(AIReasoningEfforts::rawValue(effort));
        entries.push_back({{"id", model.id},
                           {"providerID", AIProviders::rawValue(model.provider)},
                           {"displayName", model.displayName},
                           {"contextWindowTokens", model.contextWindowTokens},
                           {"maxOutputTokens", model.maxOutputTokens},
                           {"supportedReasoningEfforts", std::move(efforts)}});
    }
    return {{"models", std::move(entries)}};
}

} // namespace orvane::cloud::HostedModels
