/*
 * Reads a browser-control call's goal from parsed JSON or from JSON text, reporting bad input as a
 * decoding error.
 */
#include "services/assistant/replies/BrowserControlArguments.h"

#include "models/JsonDecoder.h"

namespace orvane {

tl::expected<BrowserControlArguments, DecodingError>
BrowserControlArguments::fromJson(const nlohmann::json& json) {
    JsonDecoder decoder(json);
    BrowserControlArguments arguments{decoder.requiredString("goal").value_or("")};
    return decodingResult(decoder, std::move(arguments));
}

tl::expected<BrowserControlArguments, DecodingError> BrowserControlArguments::decode(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value, which becomes the
    // dataCorrupted error below.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return tl::unexpected(DecodingError{DecodingError::Kind::dataCorrupted, ""});
    return fromJson(json);
}

} // namespace orvane
