#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How hard a model thinks before it answers, in this order.
enum class AIReasoningEffort { low, medium, high };

namespace AIReasoningEfforts {

// "low", "medium", "high".
std::string rawValue(AIReasoningEffort effort);
// Exact raw values only: "High" is no effort.
std::optional<AIReasoningEffort> fromRawValue(std::string_view raw);

} // namespace AIReasoningEfforts

} // namespace orvane
