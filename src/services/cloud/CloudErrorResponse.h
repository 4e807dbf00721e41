#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The body of a refused call to the hosted service or a provider: a JSON
// object with an optional "message" and an optional "error". Every client
// reads it the same way, so one body gives one text whoever asked:
// "message" when it is a string, else "error" when it is a string, else the
// "message" string of an "error" object. Presence decides, not emptiness: an
// empty "message" is the message. A key of another type counts as absent.
struct CloudErrorResponse {
    // None when the body is not a JSON object or holds no such text; the
    // caller then shows its own fallback text.
    static std::optional<std::string> resolvedMessage(std::string_view body);
};

} // namespace orvane
