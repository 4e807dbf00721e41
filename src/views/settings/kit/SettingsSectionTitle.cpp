/*
 * Styles a left-aligned label as a heading, installing the shared settings style first so its
 * class has rules.
 */
#include "views/settings/kit/SettingsSectionTitle.h"

#include "views/settings/kit/SettingsCard.h"

namespace orvane::views {

SettingsSectionTitle::SettingsSectionTitle(const std::string& title) : Gtk::Label(title) {
    installSettingsStyle();
    add_css_class("settings-section-title");
    set_xalign(0);
    set_margin_start(10);
}

} // namespace orvane::views
