/*
 * Maps one chunk to at most one event or error: all fields are decoded first, and a failure in one
 * of them rejects the chunk before anything is yielded.
 */
#include "services/assistant/replies/OrvaneEventReader.h"

#include "models/JsonDecoder.h"
#include "services/assistant/replies/BrowserControlArguments.h"

namespace orvane {

std::optional<KivoReplyError> OrvaneEventReader::readEvent(const nlohmann::json& json, const Yield& yield) {
    JsonDecoder chunk(json);
    auto type = chunk.string("type");
    auto delta = chunk.string("delta");
    auto errorText = chunk.string("errorText");
    auto toolName = chunk.string("toolName");
    std::optional<BrowserControlArguments> input;
    // Decoded whatever the type and tool name, so an "input" object that does not fit fails its
    // chunk.
    if (const auto* object = chunk.object("input")) {
        auto arguments = BrowserControlArguments::fromJson(*object);
        if (!arguments)
            chunk.failNested("input", arguments.error());
        else
            input = std::move(*arguments);
    }
    auto goal = chunk.string("goal");
    auto error = chunk.string("error");
    if (chunk.failed())
        return chunk.error();

    // The first match wins, so the order matters. A chunk without a type counts as text if it has
    // a delta: {"delta":"Hi"} yields "Hi", while {"type":"other","delta":"Hi"} does not.
    if ((!type || *type == "text-delta") && delta)
        yield(RemoteKivoEvent::textDelta(std::move(*delta)));
    else if (type == "tool-input-available" && toolName == "requestBrowserControl" && input)
        yield(RemoteKivoEvent::browserControl(std::move(input->goal)));
    else if (goal)
        yield(RemoteKivoEvent::browserControl(std::move(*goal)));
    else if (type == "error" && errorText)
        return RemoteKivoError::server(std::move(*errorText));
    else if (error)
        return RemoteKivoError::server(std::move(*error));
    return std::nullopt;
}

} // namespace orvane
