/*
 * Draws a styled separator, loading the shared sheet itself so it needs no card first.
 */
#include "views/settings/kit/SettingsDivider.h"

#include "views/settings/kit/SettingsCard.h"

namespace orvane::views {

SettingsDivider::SettingsDivider() : Gtk::Separator(Gtk::Orientation::HORIZONTAL) {
    installSettingsStyle();
    add_css_class("settings-divider");
}

} // namespace orvane::views
