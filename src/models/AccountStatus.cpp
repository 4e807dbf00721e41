#include "models/AccountStatus.h"

#include "models/JsonDecoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

tl::expected<AccountStatus, DecodingError> AccountStatus::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    AccountStatus status;
    status.hasAppleAccount = decoder.boolean("hasAppleAccount").value_or(false);
    auto ids = decoder.stringList("allowedModelIDs");
    if (!ids && !decoder.failed())
        decoder.fail(DecodingError::Kind::keyNotFound, "allowedModelIDs");
    status.allowedModelIDs = ids.value_or(std::vector<std::string>{});
    // Shown, never relied on: a name of another type is passed over.
    if (json.is_object())
        if (auto name = json.find("accountName");
            name != json.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
            status.accountName = name->get<std::string>();
    return decodingResult(decoder, std::move(status));
}

} // namespace orvane
