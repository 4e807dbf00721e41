#pragma once

#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the hosted account may do.
struct AccountStatus {
    bool hasAppleAccount = false;
    // Hosted model ids.
    std::vector<std::string> allowedModelIDs;
    // The name the account signs in with, when the service tells it.
    std::optional<std::string> accountName;

    // {"hasAppleAccount": optional, absent is false; "allowedModelIDs":
    // required; "accountName": optional, read only when it is text}.
    static tl::expected<AccountStatus, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const AccountStatus&, const AccountStatus&) = default;
};

} // namespace orvane
