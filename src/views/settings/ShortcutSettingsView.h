#pragma once

#include "views/settings/kit/SettingsCard.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <string>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class ShortcutSettingsRow;

// The Shortcuts tab: every remappable command, one row each in table order,
// narrowed by a search field. The rows store the changes; the pane stores
// nothing.
class ShortcutSettingsView : public Gtk::ScrolledWindow {
public:
    explicit ShortcutSettingsView(Preferences& preferences);

    Gtk::Entry& searchField() { return search_; }
    // The rows listed now, in order.
    std::vector<ShortcutSettingsRow*> rows() const;

private:
    void rebuildList();

    Preferences& preferences_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 20};
    Gtk::Entry search_;
    SettingsCard list_;
    std::map<std::string, ShortcutSettingsRow*> rowsByID_;
};

} // namespace orvane::views
