#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A language-model provider, in this order.
enum class AIProvider { openai, anthropic, google };

namespace AIProviders {

// "openai", "anthropic", "google".
std::string rawValue(AIProvider provider);
std::optional<AIProvider> fromRawValue(std::string_view raw);
// "OpenAI", "Anthropic", "Google" (localised).
std::string displayName(AIProvider provider);
// Every provider, in order.
const std::vector<AIProvider>& allCases();
// The keychain account of the user's own key: "openai-api-key".
std::string keychainAccount(AIProvider provider);
// The key field's placeholder: how the provider's keys begin, then "...".
std::string keyPlaceholder(AIProvider provider);

} // namespace AIProviders

} // namespace orvane
