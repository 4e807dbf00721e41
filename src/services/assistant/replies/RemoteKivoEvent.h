#pragma once

#include <string>

namespace orvane {

// What a reply delivers: the next piece of text, or the model's request to
// take control of the current tab for a goal (which does not end the reply).
class RemoteKivoEvent {
public:
    enum class Kind { textDelta, browserControl };

    static RemoteKivoEvent textDelta(std::string text) { return {Kind::textDelta, std::move(text)}; }
    static RemoteKivoEvent browserControl(std::string goal) {
        return {Kind::browserControl, std::move(goal)};
    }

    Kind kind() const { return kind_; }
    // The delta's text, or the browser-control goal.
    const std::string& text() const { return text_; }

    friend bool operator==(const RemoteKivoEvent&, const RemoteKivoEvent&) = default;

private:
    RemoteKivoEvent(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

} // namespace orvane
