#include "web/WebsiteColorSchemeSetting.h"

#include <gtk/gtk.h>

#include <optional>

namespace orvane {

namespace {

struct State {
    bool desktop = false;
    std::optional<bool> written;
    bool writing = false;
};

State& state() {
    static State instance;
    return instance;
}

std::optional<bool> current() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return std::nullopt;
    gboolean value = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &value, nullptr);
    return value != FALSE;
}

} // namespace

void WebsiteColorSchemeSetting::apply(bool dark) {
    auto now = current();
    if (!now)
        return;
    auto& s = state();
    if (!s.written || (!s.writing && *now != *s.written))
        s.desktop = *now;
    s.written = dark;
    if (*now == dark)
        return;
    // Listeners of the setting run inside this call and must see the desktop's value.
    s.writing = true;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                 nullptr);
    s.writing = false;
}

bool WebsiteColorSchemeSetting::desktopPrefersDark() {
    auto now = current();
    if (!now)
        return false;
    auto& s = state();
    if (!s.written)
        return *now;
    if (!s.writing && *now != *s.written) {
        // Changed by someone else since the program's write: the desktop's new choice.
        s.desktop = *now;
        s.written.reset();
    }
    return s.desktop;
}

} // namespace orvane
