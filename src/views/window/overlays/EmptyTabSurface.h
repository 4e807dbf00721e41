#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

// The invisible target in place of a page the active tab does not have: a
// click opens the command palette.
class EmptyTabSurface : public Gtk::Widget {
public:
    explicit EmptyTabSurface(std::function<void()> openCommandBar);

private:
    std::function<void()> openCommandBar_;
};

} // namespace orvane::views
