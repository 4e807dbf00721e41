/*
 * Keeps one light or dark value in step with the system: it is read at construction and again at
 * each appearance notification, and the changed signal goes out only when the result differs. The
 * portal's preference wins; without one, the desktop's own dark setting is asked, then the name of
 * the GTK theme.
 */
#include "views/SystemAppearanceObserver.h"

#include "platform/NotificationCenter.h"
#include "services/desktop/AppDelegate.h"
#include "services/desktop/SystemAppearancePortal.h"
#include "web/WebsiteColorSchemeSetting.h"

#include <gtkmm/settings.h>

namespace orvane::views {

SystemAppearanceObserver::SystemAppearanceObserver() : colorScheme_(currentSystemColorScheme()) {
    observer_ = NotificationCenter::defaultCenter().observe(AppDelegate::appearanceChangedNotification,
                                                            [this](const Notification&) {
                                                                auto next = currentSystemColorScheme();
                                                                if (next == colorScheme_)
                                                                    return;
                                                                // Stored before the signal goes out, so a slot that
                                                                // calls colorScheme() reads the new value.
                                                                colorScheme_ = next;
                                                                changed_.emit();
                                                            });

} // namespace orvane::views

ColorScheme SystemAppearanceObserver::currentSystemColorScheme() {
    switch (SystemAppearancePortal::shared().preference()) {
    case SystemAppearancePortal::Preference::dark:
        return ColorScheme::dark;
    case SystemAppearancePortal::Preference::light:
        return ColorScheme::light;
    case SystemAppearancePortal::Preference::none:
        break;
    }
    // Without a default display there are no settings to ask, and light is the answer.
    auto settings = Gtk::Settings::get_default();
    if (!settings)
        return ColorScheme::light;
    // The setting also carries the website appearance; only the desktop's own value counts.
    if (WebsiteColorSchemeSetting::desktopPrefersDark())
        return ColorScheme::dark;
    // GTK draws with the theme GTK_THEME names, whatever the setting holds.
    Glib::ustring theme;
    // An empty GTK_THEME counts as unset. "Adwaita:dark" matches by its ":dark" variant and
    // "Yaru-dark" by its ending; the search minds case and finds the text anywhere in the name.
    if (const char* forced = g_getenv("GTK_THEME"); forced && *forced)
        theme = forced;
    else
        theme = settings->property_gtk_theme_name().get_value();
    // GTK's dark high-contrast theme is named "HighContrastInverse".
    return theme.find("-dark") != Glib::ustring::npos || theme.find(":dark") != Glib::ustring::npos ||
                   theme.find("HighContrastInverse") != Glib::ustring::npos
               ? ColorScheme::dark
               : ColorScheme::light;
}

} // namespace orvane::views
