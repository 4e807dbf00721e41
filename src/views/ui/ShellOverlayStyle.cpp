#include "views/ui/ShellOverlayStyle.h"

#include "views/InterfaceStyle.h"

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
    InterfaceStyle::addStyleSheetResource(display, "/app/orvane/Orvane/css/ui-overlays.css");
}

} // namespace orvane::views
