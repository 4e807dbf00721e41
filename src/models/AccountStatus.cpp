#include "models/AccountStatus.h"

#include "models/JsonDecoder.h"

namespace orvane {

tl::expected<AccountStatus, DecodingError> AccountStatus::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    AccountStatus status;
    status.hasAppleAccount = decoder.boolean("hasAppleAccount").value_or(false);
    auto ids = decoder.stringList("allowedModelIDs");
    if (!ids && !decoder.failed())
        decoder.fail(DecodingError::Kind::keyNotFound, "allowedModelIDs");
    status.allowedModelIDs = ids.value_or(std::vector<std::string>{});
    return decodingResult(decoder, std::move(status));
}

} // namespace orvane
