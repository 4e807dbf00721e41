#pragma once

#include "models/SidebarRevealState.h"

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

// Watches pointer moves over a window's content and applies the hidden
// sidebar's reveal rule to the window root's flags. Moves are only observed,
// never consumed, so hover effects below keep working.
class SidebarRevealMonitor {
public:
    // `flags` belongs to the window root and outlives the monitor's widget;
    // `onChange` runs after a move changed a flag.
    SidebarRevealMonitor(Gtk::Widget& content, SidebarRevealState& flags, std::function<void()> onChange);

    // A move at x points from the window's left edge.
    void pointerMoved(double x);

private:
    Gtk::Widget& content_;
    SidebarRevealState& flags_;
    std::function<void()> onChange_;
};

} // namespace orvane::views
