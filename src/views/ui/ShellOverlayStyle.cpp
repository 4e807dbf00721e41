#include "views/ui/ShellOverlayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orvane::views {

void installShellOverlayStyle() {
    static GdkDisplay* installedOn = nullptr;
    auto display = Gdk::Display::get_default();
    if (!display || display->gobj() == installedOn)
        return;
    installedOn = display->gobj();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource("/app/orvane/Orvane/css/ui-overlays.css");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace orvane::views
