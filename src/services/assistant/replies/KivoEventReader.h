#pragma once

#include "services/assistant/replies/KivoReplyError.h"
#include "services/assistant/replies/RemoteKivoEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace orvane {

class JsonDecoder;

// Reads one reply's event stream, a line of the body at a time, and yields
// what the lines carry; each connection has its own. A failure ends the
// reply; what was yielded before stays delivered.
class KivoEventReader {
public:
    using Yield = std::function<void(RemoteKivoEvent)>;

    virtual ~KivoEventReader() = default;
    // Only data lines count, each on its own; "[DONE]" is passed over, as
    // some streams send it before their end, and any other payload that is
    // no JSON fails.
    std::optional<KivoReplyError> readLine(std::string_view line, const Yield& yield);
    // Whether the stream has said it is at its end: a body that stops
    // without that was cut off, however cleanly its connection closed.
    virtual bool hasEnded() const = 0;

protected:
    KivoEventReader() = default;
    // The JSON of one data line.
    virtual std::optional<KivoReplyError> readEvent(const nlohmann::json& event, const Yield& yield) = 0;
    // The text under key of the object under outer; none when either is
    // absent, and a failure of the decoder when either has another type.
    static std::optional<std::string> nestedString(JsonDecoder& decoder, const char* outer, const char* key);
    // A "[DONE]" payload was passed over.
    bool hasSeenDone() const { return hasSeenDone_; }

private:
    bool hasSeenDone_ = false;
};

} // namespace orvane
