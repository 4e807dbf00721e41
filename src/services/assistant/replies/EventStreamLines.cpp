/*
 * Keeps arriving bytes in one buffer and reads lines from a moving position, so a line split over
 * several pieces waits until its end arrives. Callers append a piece, call next() until it gives
 * none, and call finish() once the body is over. Returned lines are views into the buffer, so they
 * must be used before the next append.
 */
#include "services/assistant/replies/EventStreamLines.h"

namespace orvane {

void EventStreamLines::append(std::string_view bytes) {
    // Drop what was read once it is most of the buffer, so a long stream
    // neither grows the buffer nor moves its bytes on every piece.
    if (position_ > 0 && position_ * 2 >= buffer_.size()) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string_view> EventStreamLines::next() {
    if (skipLineFeed_ && position_ < buffer_.size()) {
        if (buffer_[position_] == '\n')
            ++position_;
        skipLineFeed_ = false;
    }
    auto end = buffer_.find_first_of("\r\n", position_);
    if (end == std::string::npos)
        return std::nullopt;
    std::string_view line(buffer_.data() + position_, end - position_);
    position_ = end + 1;
    if (buffer_[end] == '\r') {
        if (position_ < buffer_.size()) {
            if (buffer_[position_] == '\n')
                ++position_;
        } else {
            // The line feed may still be on its way: "a\r" followed by "\nb\n" gives "a" and "b",
            // with no empty line between them.
            skipLineFeed_ = true;
        }
    }
    return line;
}

std::optional<std::string_view> EventStreamLines::finish() {
    if (skipLineFeed_ && position_ < buffer_.size() && buffer_[position_] == '\n')
        ++position_;
    if (position_ >= buffer_.size())
        return std::nullopt;
    std::string_view line(buffer_.data() + position_, buffer_.size() - position_);
    position_ = buffer_.size();
    skipLineFeed_ = false;
    return line;
}

std::optional<std::string_view> EventStreamLines::dataPayload(std::string_view line) {
    constexpr std::string_view prefix = "data: ";
    if (line.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return line.substr(prefix.size());
}

} // namespace orvane
