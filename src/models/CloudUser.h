#pragma once

#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <string>

namespace orvane {

// The user of a hosted-service session.
struct CloudUser {
    std::string id;
    bool isAnonymous = false;

    // {"id": required, "isAnonymous": optional, absent is false}.
    static tl::expected<CloudUser, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

} // namespace orvane
