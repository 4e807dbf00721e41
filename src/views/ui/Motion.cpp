/*
 * Reads GTK's animation setting on each call; with no settings object, animations count as on.
 */
#include "views/ui/Motion.h"

#include <gtkmm/settings.h>

namespace orvane::views {

bool animationsEnabled() {
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

} // namespace orvane::views
