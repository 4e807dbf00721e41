#pragma once

#include <gtkmm/separator.h>

namespace orvane::views {

// The line between two rows of a settings card.
class SettingsDivider : public Gtk::Separator {
public:
    SettingsDivider();
};

} // namespace orvane::views
