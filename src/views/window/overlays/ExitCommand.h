#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

// Escape while focus is inside the widget runs the action and is consumed.
void onExitCommand(Gtk::Widget& widget, std::function<void()> action);

} // namespace orvane::views
