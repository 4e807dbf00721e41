#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

// The author a window's workspace saves carry. Each normal window has its
// own, so one window's save reaches the others as a change made elsewhere,
// and a save never deletes rows that another author wrote after this one
// last loaded the workspace (those tabs are not lost; they arrive with the
// next load instead).
class ChangeAuthor {
public:
    explicit ChangeAuthor(std::string name) : name_(std::move(name)) {}
    // "app.orvane.Orvane.window.<UUID>"
    static std::shared_ptr<ChangeAuthor> makeWindowAuthor();

    const std::string& name() const { return name_; }
    // The newest change-log entry this author's last load had seen.
    std::int64_t seenSequence() const { return seen_.load(); }
    void setSeenSequence(std::int64_t sequence) { seen_.store(sequence); }

private:
    std::string name_;
    std::atomic<std::int64_t> seen_{0};
};

} // namespace orvane
