#pragma once

#include "models/AIModel.h"
#include "models/AIProvider.h"
#include "services/assistant/ProviderModelDirectoryError.h"

#include <tl/expected.hpp>

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// A provider's live list of chat models, fetched with the user's own key
// (one request, its first page, 15 seconds at most) and filled in from the
// catalogue or defaults where the provider says nothing. It keeps nothing
// between calls; the key goes only into the request's header.
namespace ProviderModelDirectory {

using Result = tl::expected<std::vector<AIModel>, ProviderModelDirectoryError>;

// Call on the main loop; done runs there once the answer is in.
void models(AIProvider provider, const std::string& apiKey, std::function<void(Result)> done);

} // namespace ProviderModelDirectory

} // namespace orvane
