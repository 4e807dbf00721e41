#pragma once

#include "models/AIProvider.h"
#include "models/AIReasoningEffort.h"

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

    friend bool operator==(const AIModel&, const AIModel&) = default;
};

} // namespace orvane
