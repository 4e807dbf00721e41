/*
 * Decodes a user, adding to JsonDecoder the rule that an id must be present.
 */
#include "models/CloudUser.h"

#include "models/JsonDecoder.h"

namespace orvane {

tl::expected<CloudUser, DecodingError> CloudUser::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    CloudUser user;
    auto id = decoder.string("id");
    // Reports a missing id only if the decoder has not failed already, which keeps the earlier
    // error.
    if (!id && !decoder.failed())
        decoder.fail(DecodingError::Kind::keyNotFound, "id");
    user.id = id.value_or("");
    user.isAnonymous = decoder.boolean("isAnonymous").value_or(false);
    return decodingResult(decoder, std::move(user));
}

} // namespace orvane
