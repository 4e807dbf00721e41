#pragma once

#include "models/BrowserAgentPage.h"
#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The client's report on the previous step.
struct BrowserAgentActionOutcome {
    enum class Status { executed, failed, rejected };

    // "executed", "failed", "rejected".
    static std::string statusRawValue(Status status);
    static std::optional<Status> statusFromRawValue(std::string_view raw);

    Status status = Status::executed;
    // What happened, in words.
    std::string result;
    // The page as it is now; absent when there is none to report.
    std::optional<BrowserAgentPage> page;

    // "status" and "result" required; "page" left out when absent.
    nlohmann::json toJson() const;
    static tl::expected<BrowserAgentActionOutcome, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const BrowserAgentActionOutcome&, const BrowserAgentActionOutcome&) = default;
};

} // namespace orvane
