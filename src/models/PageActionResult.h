#pragma once

#include <string>

namespace orvane {

// What came of carrying out a proposal, in words for the planner and the user.
class PageActionResult {
public:
    static PageActionResult executed(std::string message) { return {false, std::move(message)}; }
    static PageActionResult failed(std::string message) { return {true, std::move(message)}; }

    bool isFailure() const { return isFailure_; }
    const std::string& message() const { return message_; }

    friend bool operator==(const PageActionResult&, const PageActionResult&) = default;

private:
    PageActionResult(bool isFailure, std::string message)
        : isFailure_(isFailure), message_(std::move(message)) {}

    bool isFailure_;
    std::string message_;
};

} // namespace orvane
