/*
 * Carries one page control between its struct and JSON, with the kind travelling as text looked up
 * in a shared table. Reading fills the fields from one decoder, whose failures are checked
 * together after the last key. The kind is matched after that check, so a record that lacks a
 * required key reports that before an unknown kind.
 */
#include "models/BrowserAgentControl.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"
#include "models/RawValueTable.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

// A new Kind needs a row here and a larger count; both the encoder and the decoder work from these
// rows.
constexpr RawValueTable<BrowserAgentControl::Kind, 4> kindTable{
    {{{BrowserAgentControl::Kind::link, "link"},
      {BrowserAgentControl::Kind::button, "button"},
      {BrowserAgentControl::Kind::choice, "choice"},
      {BrowserAgentControl::Kind::field, "field"}}}};

} // namespace

std::string BrowserAgentControl::kindRawValue(Kind kind) {
    return kindTable.rawValue(kind);
}

std::optional<BrowserAgentControl::Kind> BrowserAgentControl::kindFromRawValue(std::string_view raw) {
    return kindTable.fromRawValue(raw);
}

nlohmann::json BrowserAgentControl::toJson() const {
    JsonEncoder encoder;
    encoder.encode("ref", ref);
    encoder.encode("kind", kindRawValue(kind));
    encoder.encode("label", label);
    encoder.encode("url", url);
    encoder.encode("disabled", disabled);
    encoder.encode("selected", selected);
    encoder.encode("sensitive", sensitive);
    encoder.encode("options", options);
    return encoder.json();
}

tl::expected<BrowserAgentControl, DecodingError> BrowserAgentControl::fromJson(const nlohmann::json& json) {
    using ErrorKind = DecodingError::Kind;
    JsonDecoder decoder(json);
    BrowserAgentControl control;
    control.ref = decoder.requiredString("ref").value_or("");
    auto kind = decoder.requiredString("kind");
    control.label = decoder.requiredString("label").value_or("");
    control.url = decoder.string("url");
    // The reader for booleans is the one also used for the optional flags below, so the absence of
    // this required key has to be turned into a failure by hand. The false stored afterwards never
    // leaves the function in that case.
    auto disabled = decoder.boolean("disabled");
    if (!disabled)
        decoder.fail(ErrorKind::keyNotFound, "disabled");
    control.disabled = disabled.value_or(false);
    control.selected = decoder.boolean("selected").value_or(false);
    control.sensitive = decoder.boolean("sensitive").value_or(false);
    control.options = decoder.stringList("options").value_or(std::vector<std::string>{});
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    // Must follow the failed() check, since the optional is dereferenced without a test of its
    // own.
    auto known = kindFromRawValue(*kind);
    if (!known)
        return tl::unexpected(DecodingError{ErrorKind::dataCorrupted, "kind"});
    control.kind = *known;
    return control;
}

} // namespace orvane
