#pragma once

#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <string>
#include <vector>

namespace orvane {

// What the hosted account may do.
struct AccountStatus {
    bool hasAppleAccount = false;
    // Hosted model ids.
    std::vector<std::string> allowedModelIDs;

    // {"hasAppleAccount": optional, absent is false; "allowedModelIDs": required}.
    static tl::expected<AccountStatus, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const AccountStatus&, const AccountStatus&) = default;
};

} // namespace orvane
