#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <string>

namespace orvane::views {

// A warning with one "OK" button over the window of host (on its own
// without one), gone once answered in any way; dismissed runs then.
void showHistoryAlert(Gtk::Widget* host, const std::string& name, const std::string& title,
                      const std::string& message, std::function<void()> dismissed = {});

} // namespace orvane::views
