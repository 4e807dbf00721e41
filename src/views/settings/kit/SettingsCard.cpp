/*
 * Builds the card and loads the style sheet shared by the settings widgets.
 */
#include "views/settings/kit/SettingsCard.h"

#include "views/InterfaceStyle.h"

#include <gdkmm/display.h>

namespace orvane::views {

SettingsCard::SettingsCard() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    installSettingsStyle();
    add_css_class("settings-card");
    // Clips the rows to the card's rounded corners.
    set_overflow(Gtk::Overflow::HIDDEN);
}

void installSettingsStyle() {
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/settings.css");
}

} // namespace orvane::views
