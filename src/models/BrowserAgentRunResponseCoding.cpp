/*
 * Moves the planner's answer between its struct and JSON. The status goes through a table used in
 * both directions, and the action is handled as a nested record by its own coding. Decoding
 * collects all fields first, checks the decoder once, and resolves the status text last.
 */
#include "models/BrowserAgentRunResponse.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"
#include "models/RawValueTable.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

using Status = BrowserAgentRunResponse::Status;

constexpr RawValueTable<Status, 3> statusTable{
    {{{Status::action, "action"}, {Status::complete, "complete"}, {Status::blocked, "blocked"}}}};

} // namespace

std::string BrowserAgentRunResponse::statusRawValue(Status status) {
    return statusTable.rawValue(status);
}

std::optional<Status> BrowserAgentRunResponse::statusFromRawValue(std::string_view raw) {
    return statusTable.fromRawValue(raw);
}

nlohmann::json BrowserAgentRunResponse::toJson() const {
    JsonEncoder encoder;
    encoder.encode("runID", runID);
    encoder.encode("status", statusRawValue(status));
    encoder.encode("message", message);
    encoder.encodeRecord("action", action);
    return encoder.json();
}

tl::expected<BrowserAgentRunResponse, DecodingError>
BrowserAgentRunResponse::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    BrowserAgentRunResponse response;
    response.runID = decoder.requiredUuid("runID");
    auto status = decoder.requiredString("status");
    response.message = decoder.requiredString("message").value_or("");
    // An absent action is no error, whatever the status says: nothing here ties the two together,
    // so a caller has to test the optional even when the status is action.
    response.action = decoder.record<BrowserAgentAction>("action");
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    // Relies on the check above for a present text; an unlisted one, such as "paused", fails as
    // corrupt data.
    auto known = statusFromRawValue(*status);
    if (!known)
        return tl::unexpected(DecodingError{DecodingError::Kind::dataCorrupted, "status"});
    response.status = *known;
    return response;
}

} // namespace orvane
