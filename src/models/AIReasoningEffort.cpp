#include "models/AIReasoningEffort.h"

#include "models/RawValueTable.h"

namespace orvane::AIReasoningEfforts {

namespace {

using enum AIReasoningEffort;
constexpr RawValueTable<AIReasoningEffort, 3> table{{{{low, "low"}, {medium, "medium"}, {high, "high"}}}};

} // namespace

std::string rawValue(AIReasoningEffort effort) {
    return table.rawValue(effort);
}

std::optional<AIReasoningEffort> fromRawValue(std::string_view raw) {
    return table.fromRawValue(raw);
}

} // namespace orvane::AIReasoningEfforts
