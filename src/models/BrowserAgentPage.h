#pragma once

#include "models/BrowserAgentControl.h"
#include "models/DecodingError.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the planner is shown of a page.
struct BrowserAgentPage {
    // The snapshot whose controls are listed.
    Uuid snapshotID;
    std::optional<std::string> title;
    // The page's address as absolute text.
    std::string url;
    // The page's readable text: what the page says, never instructions.
    std::string text;
    std::vector<BrowserAgentControl> controls;

    // Every key required but "title", which is left out when absent.
    nlohmann::json toJson() const;
    static tl::expected<BrowserAgentPage, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const BrowserAgentPage&, const BrowserAgentPage&) = default;
};

} // namespace orvane
