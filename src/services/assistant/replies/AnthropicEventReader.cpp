/*
 * Turns each decoded stream event into text, a browser-control goal, an error or nothing. A tool's
 * input spans several events, so the open tool's name and the collected pieces are kept between
 * calls, from the block's start to its stop. Event types not handled here are passed over without
 * an error.
 */
#include "services/assistant/replies/AnthropicEventReader.h"

#include "models/JsonDecoder.h"
#include "platform/Localization.h"
#include "services/assistant/replies/BrowserControlArguments.h"

namespace orvane {

std::optional<KivoReplyError> AnthropicEventReader::readEvent(const nlohmann::json& json,
                                                              const Yield& yield) {
    JsonDecoder event(json);
    auto type = event.requiredString("type");
    auto blockType = nestedString(event, "content_block", "type");
    auto blockName = nestedString(event, "content_block", "name");
    auto deltaType = nestedString(event, "delta", "type");
    auto text = nestedString(event, "delta", "text");
    auto partialJSON = nestedString(event, "delta", "partial_json");
    auto stopReason = nestedString(event, "delta", "stop_reason");
    auto errorMessage = nestedString(event, "error", "message");
    // This check has to precede the branches, because they dereference the required type without
    // testing it.
    if (event.failed())
        return event.error();

    if (*type == "message_stop") {
        ended_ = true;
    } else if (*type == "content_block_start") {
        if (blockType == "tool_use") {
            // Tools of other names are remembered too; the name is compared when the block closes.
            openTool_ = blockName;
            input_.clear();
        }
    } else if (*type == "content_block_delta") {
        if (deltaType == "text_delta" && text)
            yield(RemoteKivoEvent::textDelta(std::move(*text)));
        else if (deltaType == "input_json_delta" && partialJSON)
            input_ += *partialJSON;
    } else if (*type == "content_block_stop") {
        // The pieces are fragments of one JSON text, so they are decoded only now that the block
        // is complete. Input that does not decode yields no event and no error.
        if (openTool_ == "request_browser_control")
            if (auto arguments = BrowserControlArguments::decode(input_))
                yield(RemoteKivoEvent::browserControl(std::move(arguments->goal)));
        openTool_.reset();
        input_.clear();
    } else if (*type == "message_delta") {
        if (stopReason == "refusal")
            return RemoteKivoError::server("The model declined this request. Try rephrasing it.");
    } else if (*type == "error") {
        return RemoteKivoError::server(errorMessage ? std::move(*errorMessage)
                                                    : tr("Anthropic could not complete this request."));
    }
    return std::nullopt;
}

} // namespace orvane
