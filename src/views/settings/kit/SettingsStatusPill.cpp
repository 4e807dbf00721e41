/*
 * Styles a label as a pill at least 22 high, centred so that a taller row does not stretch it.
 */
#include "views/settings/kit/SettingsStatusPill.h"

#include "views/settings/kit/SettingsCard.h"

namespace orvane::views {

SettingsStatusPill::SettingsStatusPill(const std::string& text) : Gtk::Label(text) {
    installSettingsStyle();
    add_css_class("settings-status-pill");
    set_size_request(-1, 22);
    set_valign(Gtk::Align::CENTER);
}

} // namespace orvane::views
