#pragma once

#include <memory>
#include <string>

namespace orvane {

struct Notification;

// The author a window's workspace saves carry. Each normal window has its
// own, so one window's save reaches the others as a change made elsewhere.
class ChangeAuthor {
public:
    explicit ChangeAuthor(std::string name) : name_(std::move(name)) {}
    // "app.orvane.Orvane.window.<UUID>"
    static std::shared_ptr<ChangeAuthor> makeWindowAuthor();
    // Whether an author named in a change notice is a window of this program
    // (rather than a change mirrored in from another device).
    static bool isWindowAuthor(const std::string& name);
    // Whether a change notice names only this program's windows: their saves,
    // of the workspace alone, with nothing mirrored in from elsewhere.
    static bool namesOnlyWindows(const Notification& notification);

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace orvane
