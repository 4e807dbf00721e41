/*
 * A horizontal separator that makes sure its style sheet is loaded, without needing a card.
 */
#include "views/settings/SettingsDivider.h"

#include "views/settings/SettingsCard.h"

namespace orvane::views {

SettingsDivider::SettingsDivider() : Gtk::Separator(Gtk::Orientation::HORIZONTAL) {
    installSettingsStyle();
    add_css_class("settings-divider");
}

} // namespace orvane::views
