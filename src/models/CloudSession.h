#pragma once

#include "models/CloudUser.h"

namespace orvane {

// The hosted service's answer about a session token.
struct CloudSession {
    CloudUser user;

    // {"user": required}.
    static tl::expected<CloudSession, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const CloudSession&, const CloudSession&) = default;
};

} // namespace orvane
