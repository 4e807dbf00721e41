#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The body of a refused call to the hosted service or a provider: a JSON
// object with an optional "error" and an optional "message". The account
// calls and the reply streams read it each their own way. Presence decides,
// not emptiness: an empty text is the text. Null counts as absent.
struct CloudErrorResponse {
    // The account calls' reading: "error" when present, else "message"; a
    // body that is not an object, or holds either key with a value that is
    // no text, reads as none.
    static std::optional<std::string> accountMessage(std::string_view body);
    // The reply streams' reading: "message" when present, else "error" when
    // it is a string, else the "message" string of an "error" object. A
    // "message" of another type reads as none; an "error" of another type,
    // or an "error" object's "message" that is no text, counts as absent.
    static std::optional<std::string> resolvedMessage(std::string_view body);
    // None: the caller then shows its own fallback text.
};

} // namespace orvane
