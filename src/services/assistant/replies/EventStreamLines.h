#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Splits a body into lines as its bytes arrive: a line ends at a line feed,
// a carriage return or both, and the end is not part of the line. A CR at
// the end of one piece and an LF at the start of the next are one end.
class EventStreamLines {
public:
    void append(std::string_view bytes);
    // The next whole line; valid until the next call. None until more comes.
    std::optional<std::string_view> next();
    // At the body's end: the last line when nothing ended it.
    std::optional<std::string_view> finish();

    // The payload of a server-sent-event data line: what follows exactly
    // "data: " (with its one space); none for every other line.
    static std::optional<std::string_view> dataPayload(std::string_view line);

private:
    std::string buffer_;
    std::size_t position_ = 0;
    // The last line ended in a CR at the end of the bytes so far.
    bool skipLineFeed_ = false;
};

} // namespace orvane
