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
    // Only data lines count, each on its own; a payload that is no JSON fails.
    std::optional<KivoReplyError> readLine(std::string_view line, const Yield& yield);

protected:
    // Whether a "[DONE]" payload is passed over or read like any other.
    enum class Done { skipped, read };
    explicit KivoEventReader(Done done) : done_(done) {}
    // The JSON of one data line.
    virtual std::optional<KivoReplyError> readEvent(const nlohmann::json& event, const Yield& yield) = 0;
    // The text under key of the object under outer; none when either is
    // absent, and a failure of the decoder when either has another type.
    static std::optional<std::string> nestedString(JsonDecoder& decoder, const char* outer, const char* key);

private:
    Done done_;
};

} // namespace orvane
