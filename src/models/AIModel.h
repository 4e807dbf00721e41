#pragma once

#include "models/AIProvider.h"
#include "models/AIReasoningEffort.h"
#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// A language model the assistant can use.
struct AIModel {
    // The provider's raw value, "/" and the provider's model id: "openai/gpt-5".
    std::string id;
    AIProvider provider = AIProvider::openai;
    std::string displayName;
    std::int64_t contextWindowTokens = 0;
    std::int64_t maxOutputTokens = 0;
    // In order; the first is the fallback effort.
    std::vector<AIReasoningEffort> supportedEfforts;

    // The name the provider knows the model by: what follows the first "/"
    // of the id (the whole id when it has none).
    std::string bareModelID() const;
    // The requested effort when the model takes it, else its first effort,
    // else low.
    AIReasoningEffort clampedEffort(AIReasoningEffort requested) const;

    // An object with exactly the six fields under their own names; decoding
    // needs all six and a known provider and efforts.
    nlohmann::json toJson() const;
    static tl::expected<AIModel, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const AIModel&, const AIModel&) = default;
};

} // namespace orvane
