#pragma once

#include <gtkmm/label.h>

#include <string>

namespace orvane::views {

// A row's state where the row offers no control ("Default", "On").
class SettingsStatusPill : public Gtk::Label {
public:
    explicit SettingsStatusPill(const std::string& text);
};

} // namespace orvane::views
