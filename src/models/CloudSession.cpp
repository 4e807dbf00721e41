/*
 * Decodes a session by handing its "user" value to CloudUser::fromJson.
 */
#include "models/CloudSession.h"

#include <nlohmann/json.hpp>

namespace orvane {

tl::expected<CloudSession, DecodingError> CloudSession::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return tl::unexpected(DecodingError{DecodingError::Kind::typeMismatch, ""});
    auto found = json.find("user");
    if (found == json.end() || found->is_null())
        return tl::unexpected(DecodingError{DecodingError::Kind::keyNotFound, "user"});
    auto user = CloudUser::fromJson(*found);
    // Puts the outer key before the inner path: "id" becomes "user.id", and an empty path leaves
    // plain "user".
    if (!user)
        return tl::unexpected(DecodingError{
            user.error().kind,
            "user" + (user.error().codingPath.empty() ? std::string() : "." + user.error().codingPath)});
    return CloudSession{std::move(*user)};
}

} // namespace orvane
