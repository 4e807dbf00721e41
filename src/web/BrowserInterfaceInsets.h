#pragma once

namespace orvane {

// The widths of the page area that the window's own interface covers at the
// leading and trailing edge, handed to the web view hosts.
struct BrowserInterfaceInsets {
    double leading = 0;
    double trailing = 0;
    friend bool operator==(const BrowserInterfaceInsets&, const BrowserInterfaceInsets&) = default;
};

} // namespace orvane
