/*
 * Gives the card its look and loads the style sheet that the settings widgets share.
 */
#include "views/settings/SettingsCard.h"

#include "views/InterfaceStyle.h"

#include <gdkmm/display.h>

namespace orvane::views {

SettingsCard::SettingsCard() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    installSettingsStyle();
    add_css_class("settings-card");
    set_overflow(Gtk::Overflow::HIDDEN);
}

void installSettingsStyle() {
    static GdkDisplay* installedOn = nullptr;
    auto display = Gdk::Display::get_default();
    // Many widgets call this, so the sheet is added once and again only if the default display
    // changes.
    if (!display || display->gobj() == installedOn)
        return;
    installedOn = display->gobj();
    InterfaceStyle::addStyleSheetResource(display, "/app/orvane/Orvane/css/settings.css");
}

} // namespace orvane::views
