#pragma once

namespace orvane {

// A rectangle in points (page or window coordinates).
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace orvane
