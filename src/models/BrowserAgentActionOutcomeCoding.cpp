/*
 * Converts the client's step report to JSON and back. A single table pairs each status with its
 * text and serves both directions, so writing and reading can't drift apart. Decoding reads the
 * keys through one decoder that gathers failures, checks it once, and only then turns the status
 * text into its enumerator.
 */
#include "models/BrowserAgentActionOutcome.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"
#include "models/RawValueTable.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

using Status = BrowserAgentActionOutcome::Status;

constexpr RawValueTable<Status, 3> statusTable{
    {{{Status::executed, "executed"}, {Status::failed, "failed"}, {Status::rejected, "rejected"}}}};

} // namespace

std::string BrowserAgentActionOutcome::statusRawValue(Status status) {
    return statusTable.rawValue(status);
}

std::optional<Status> BrowserAgentActionOutcome::statusFromRawValue(std::string_view raw) {
    return statusTable.fromRawValue(raw);
}

nlohmann::json BrowserAgentActionOutcome::toJson() const {
    JsonEncoder encoder;
    encoder.encode("status", statusRawValue(status));
    encoder.encode("result", result);
    encoder.encodeRecord("page", page);
    return encoder.json();
}

tl::expected<BrowserAgentActionOutcome, DecodingError>
BrowserAgentActionOutcome::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    BrowserAgentActionOutcome outcome;
    auto status = decoder.requiredString("status");
    outcome.result = decoder.requiredString("result").value_or("");
    outcome.page = decoder.record<BrowserAgentPage>("page");
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    // The dereference counts on requiredString having recorded a failure whenever it gave nothing,
    // so this must stay below the failed() check. A text outside the table, such as "done", is
    // reported as corrupt data, not as a missing key.
    auto known = statusFromRawValue(*status);
    if (!known)
        return tl::unexpected(DecodingError{DecodingError::Kind::dataCorrupted, "status"});
    outcome.status = *known;
    return outcome;
}

} // namespace orvane
