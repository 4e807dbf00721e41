#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane::cloud::HostedModels {

// The ids a user may use: every catalogue model once linked to an account,
// each provider's everyday model before; only the given provider's models
// when one is named (the one the service forwards to).
std::vector<std::string> allowedModelIDs(bool isAnonymous, const std::string& onlyProvider = {});
// {"models": [...]} with the entries of those ids, in the catalogue's order.
nlohmann::json modelList(bool isAnonymous, const std::string& onlyProvider = {});

} // namespace orvane::cloud::HostedModels
