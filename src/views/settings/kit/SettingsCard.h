#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// A rounded card of settings rows, stacked with no space between them.
class SettingsCard : public Gtk::Box {
public:
    SettingsCard();
};

// Loads the Settings window's style sheet into the default display once.
void installSettingsStyle();

} // namespace orvane::views
