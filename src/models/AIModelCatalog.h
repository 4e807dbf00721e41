#pragma once

#include "models/AIModel.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The built-in models, and the rule that fills in what an entry of the hosted
// service's model list leaves out.
namespace AIModelCatalog {

// The built-in catalogue, in its order.
const std::vector<AIModel>& directModels();
// The catalogue model with exactly this id (case matters), or none.
std::optional<AIModel> model(const std::string& id);
// The catalogue models of one provider, in catalogue order.
std::vector<AIModel> directModels(AIProvider provider);
// The id of each provider's default model.
const std::map<AIProvider, std::string>& providerDefaultModelIDs();
// The provider's default model; its first catalogue model when the default
// is missing.
AIModel directDefaultModel(AIProvider provider);

// A model of the hosted list: the values given win; what is missing comes from
// the catalogue model of the same id, else from the defaults (provider
// openai, 128000 and 16000 tokens, every effort). The id and the display name
// are taken as given.
AIModel hostedModel(const std::string& id, const std::string& providerID, const std::string& displayName,
                    std::optional<std::int64_t> contextWindowTokens,
                    std::optional<std::int64_t> maxOutputTokens,
                    std::optional<std::vector<AIReasoningEffort>> supportedEfforts);

} // namespace AIModelCatalog

} // namespace orvane
