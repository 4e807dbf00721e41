#pragma once

#include "views/settings/kit/SettingsBinding.h"
#include "views/settings/kit/SettingsRow.h"

#include <gtkmm/switch.h>

namespace orvane::views {

// A settings row whose control is a switch bound to a value.
class SettingsToggleRow : public SettingsRow {
public:
    SettingsToggleRow(const std::string& systemImage, const std::string& title, const std::string& subtitle,
                      SettingsBinding<bool> isOn);

    Gtk::Switch& toggle() { return switch_; }
    // Shows the bound value again, without writing it.
    void refresh();

private:
    SettingsBinding<bool> isOn_;
    Gtk::Switch switch_;
    bool refreshing_ = false;
};

} // namespace orvane::views
