#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

namespace orvane::views {

// The dark tooltip bubble: the control's name and its key caps.
class ShortcutTooltipView : public Gtk::Box {
public:
    ShortcutTooltipView(const std::string& title, const std::vector<std::string>& keys);
};

} // namespace orvane::views
