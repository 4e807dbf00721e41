#pragma once

#include <gtkmm/label.h>

#include <string>

namespace orvane::views {

// The heading over a settings card.
class SettingsSectionTitle : public Gtk::Label {
public:
    explicit SettingsSectionTitle(const std::string& title);
};

} // namespace orvane::views
