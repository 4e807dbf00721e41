#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane::cloud::HostedModels {

// The ids a user may use: everything once linked to an account, each
// provider's everyday model before.
std::vector<std::string> allowedModelIDs(bool isAnonymous);
// {"models": [...]} with the entries of those ids, in the catalogue's order.
nlohmann::json modelList(bool isAnonymous);

} // namespace orvane::cloud::HostedModels
