/*
 * Turns one body line into at most one call of the subclass's readEvent, after dropping lines
 * without a data payload. The only state kept between lines is whether "[DONE]" was seen.
 */
#include "services/assistant/replies/KivoEventReader.h"

#include "models/JsonDecoder.h"
#include "services/assistant/replies/EventStreamLines.h"

namespace orvane {

std::optional<KivoReplyError> KivoEventReader::readLine(std::string_view line, const Yield& yield) {
    auto payload = EventStreamLines::dataPayload(line);
    if (!payload)
        return std::nullopt;
    // Tested before parsing, because [DONE] is not valid JSON and would be reported as corrupted
    // data.
    if (*payload == "[DONE]") {
        hasSeenDone_ = true;
        return std::nullopt;
    }
    // With exceptions off, bad input comes back as a discarded value.
    auto json = nlohmann::json::parse(*payload, nullptr, false);
    if (json.is_discarded())
        return DecodingError{DecodingError::Kind::dataCorrupted, ""};
    return readEvent(json, yield);
}

std::optional<std::string> KivoEventReader::nestedString(JsonDecoder& decoder, const char* outer,
                                                         const char* key) {
    const auto* object = decoder.object(outer);
    if (!object)
        return std::nullopt;
    JsonDecoder fields(*object);
    auto text = fields.string(key);
    if (fields.failed())
        decoder.failNested(outer, fields.error());
    return text;
}

} // namespace orvane
