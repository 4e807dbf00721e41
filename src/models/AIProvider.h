#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A language-model provider, in this order.
enum class AIProvider { openai, anthropic, google };

namespace AIProviders {

// "openai", "anthropic", "google".
std::string rawValue(AIProvider provider);
std::optional<AIProvider> fromRawValue(std::string_view raw);
// "OpenAI", "Anthropic", "Google" (localised).
std::string displayName(AIProvider provider);

} // namespace AIProviders

} // namespace orvane
