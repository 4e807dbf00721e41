/*
 * Decodes one streamed answer into small records, then turns the first candidate into reply
 * events. Each record's fromJson gathers failures in its own decoder and passes them up under the
 * field's name, so a mistake deep inside a part reaches readEvent as one error for the whole
 * answer. Decoding is complete before the first yield, so an answer that fails delivers none of
 * its parts.
 */
#include "services/assistant/replies/GoogleEventReader.h"

#include "models/JsonDecoder.h"
#include "services/assistant/replies/BrowserControlArguments.h"

#include <vector>

namespace orvane {

namespace {

struct GooglePart {
    std::optional<std::string> text;
    // A function call: its name, and its goal when it has arguments.
    std::optional<std::string> functionName;
    std::optional<std::string> goal;

    static tl::expected<GooglePart, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        GooglePart part;
        part.text = decoder.string("text");
        if (const auto* call = decoder.object("functionCall")) {
            JsonDecoder fields(*call);
            part.functionName = fields.requiredString("name");
            if (const auto* args = fields.object("args")) {
                auto arguments = BrowserControlArguments::fromJson(*args);
                // Arguments are decoded whatever the function's name; a call without "args" simply
                // leaves the goal empty.
                if (arguments)
                    part.goal = std::move(arguments->goal);
                else
                    fields.failNested("args", arguments.error());
            }
            if (fields.failed())
                decoder.failNested("functionCall", fields.error());
        }
        return decodingResult(decoder, std::move(part));
    }
};

// The parts of a candidate's content: none without content; "parts" is
// required in a content.
struct GoogleCandidate {
    std::vector<GooglePart> parts;
    std::optional<std::string> finishReason;

    static tl::expected<GoogleCandidate, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        GoogleCandidate candidate;
        candidate.finishReason = decoder.string("finishReason");
        if (const auto* content = decoder.object("content")) {
            JsonDecoder fields(*content);
            fields.string("role");
            auto parts = fields.recordList<GooglePart>("parts");
            // A list of the wrong type has already recorded its failure; a missing one has not, so
            // it is recorded here. The dereference of parts below relies on that.
            if (!parts && !fields.failed())
                fields.fail(DecodingError::Kind::keyNotFound, "parts");
            if (fields.failed())
                decoder.failNested("content", fields.error());
            else
                candidate.parts = std::move(*parts);
        }
        return decodingResult(decoder, std::move(candidate));
    }
};

} // namespace

std::optional<KivoReplyError> GoogleEventReader::readEvent(const nlohmann::json& json, const Yield& yield) {
    JsonDecoder event(json);
    auto candidates = event.recordList<GoogleCandidate>("candidates");
    auto errorMessage = nestedString(event, "error", "message");
    if (event.failed())
        return event.error();
    // An error message wins over candidates in the same answer.
    if (errorMessage)
        return RemoteKivoError::server(std::move(*errorMessage));
    if (!candidates || candidates->empty())
        return std::nullopt;
    // Noted before the parts are walked, as the answer with the reason may also hold the last
    // text.
    if (candidates->front().finishReason)
        ended_ = true;
    for (auto& part : candidates->front().parts) {
        // A part that names this function is never read as text, even when it has no goal and so
        // yields nothing.
        if (part.functionName == "request_browser_control") {
            if (part.goal)
                yield(RemoteKivoEvent::browserControl(std::move(*part.goal)));
        } else if (part.text && !part.text->empty()) {
            yield(RemoteKivoEvent::textDelta(std::move(*part.text)));
        }
    }
    return std::nullopt;
}

} // namespace orvane
