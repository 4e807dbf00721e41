#pragma once

#include "models/BrowserAgentAction.h"
#include "models/DecodingError.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The hosted planner's answer to each step of a run.
struct BrowserAgentRunResponse {
    // action: one more step follows; complete: the task is done; blocked:
    // it cannot go on without the user.
    enum class Status { action, complete, blocked };

    // "action", "complete", "blocked".
    static std::string statusRawValue(Status status);
    static std::optional<Status> statusFromRawValue(std::string_view raw);

    Uuid runID;
    Status status = Status::action;
    // For the user; may be empty.
    std::string message;
    std::optional<BrowserAgentAction> action;

    // "runID", "status" and "message" required; "action" left out when absent.
    nlohmann::json toJson() const;
    static tl::expected<BrowserAgentRunResponse, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const BrowserAgentRunResponse&, const BrowserAgentRunResponse&) = default;
};

} // namespace orvane
