/*
 * Reads the fields of all the handled event types up front, then acts on the type. A field of the
 * wrong type therefore fails the event before anything is yielded, even if that type would not use
 * it. The end of the response is noted separately from what the event delivers.
 */
#include "services/assistant/replies/OpenAIEventReader.h"

#include "models/JsonDecoder.h"
#include "platform/Localization.h"
#include "services/assistant/replies/BrowserControlArguments.h"

namespace orvane {

namespace {

// Whether a "response.incomplete" event says the output cap ended it.
bool endedAtOutputCap(const nlohmann::json& event) {
    // Works on the raw JSON and checks each level, so a missing or oddly typed one means false,
    // not a failure. Only {"response":{"incomplete_details":{"reason":"max_output_tokens"}}} and
    // the like give true.
    auto response = event.find("response");
    if (response == event.end() || !response->is_object())
        return false;
    auto details = response->find("incomplete_details");
    if (details == response->end() || !details->is_object())
        return false;
    auto reason = details->find("reason");
    return reason != details->end() && reason->is_string() && *reason == "max_output_tokens";
}

} // namespace

std::optional<KivoReplyError> OpenAIEventReader::readEvent(const nlohmann::json& json, const Yield& yield) {
    JsonDecoder event(json);
    auto type = event.requiredString("type");
    auto delta = event.string("delta");
    auto itemName = nestedString(event, "item", "name");
    auto itemArguments = nestedString(event, "item", "arguments");
    auto errorMessage = nestedString(event, "error", "message");
    auto message = event.string("message");
    if (event.failed())
        return event.error();

    // Set before the branches, so a response stopped at the cap counts as ended although it also
    // returns an error.
    if (*type == "response.completed" || *type == "response.incomplete" || *type == "response.failed")
        ended_ = true;
    if (*type == "response.output_text.delta") {
        if (delta)
            yield(RemoteKivoEvent::textDelta(std::move(*delta)));
    } else if (*type == "response.output_item.done") {
        // The arguments arrive as a string that holds JSON, hence a second decoding; if that
        // fails, the call yields nothing.
        if (itemName == "request_browser_control" && itemArguments)
            if (auto arguments = BrowserControlArguments::decode(*itemArguments))
                yield(RemoteKivoEvent::browserControl(std::move(arguments->goal)));
    } else if (*type == "error") {
        // The nested message is preferred, then the top-level one, then a fixed text.
        return RemoteKivoError::server(errorMessage ? std::move(*errorMessage)
                                       : message    ? std::move(*message)
                                                    : tr("OpenAI could not complete this request."));
    } else if (*type == "response.incomplete" && endedAtOutputCap(json)) {
        return RemoteKivoError::server(tr("The reply reached its length limit before it was finished."));
    }
    return std::nullopt;
}

} // namespace orvane
