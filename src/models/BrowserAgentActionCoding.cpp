#include "models/BrowserAgentAction.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

nlohmann::json BrowserAgentAction::toJson() const {
    JsonEncoder encoder;
    encoder.encode("snapshotID", snapshotID);
    encoder.encode("kind", PageActionKinds::rawValue(kind));
    encoder.encode("target", target);
    encoder.encode("value", value);
    encoder.encode("label", label);
    encoder.encode("url", url);
    encoder.encode("requiresApproval", requiresApproval);
    encoder.encode("message", message);
    return encoder.json();
}

tl::expected<BrowserAgentAction, DecodingError> BrowserAgentAction::fromJson(const nlohmann::json& json) {
    using ErrorKind = DecodingError::Kind;
    JsonDecoder decoder(json);
    BrowserAgentAction action;
    action.snapshotID = decoder.requiredUuid("snapshotID");
    auto kind = decoder.requiredString("kind");
    action.target = decoder.requiredString("target").value_or("");
    action.value = decoder.requiredString("value").value_or("");
    action.label = decoder.requiredString("label").value_or("");
    action.url = decoder.string("url");
    auto approval = decoder.boolean("requiresApproval");
    if (!approval)
        decoder.fail(ErrorKind::keyNotFound, "requiresApproval");
    action.requiresApproval = approval.value_or(false);
    action.message = decoder.requiredString("message").value_or("");
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    auto known = PageActionKinds::fromRawValue(*kind);
    if (!known)
        return tl::unexpected(DecodingError{ErrorKind::dataCorrupted, "kind"});
    action.kind = *known;
    return action;
}

} // namespace orvane
