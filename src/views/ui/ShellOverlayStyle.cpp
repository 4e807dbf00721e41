/*
 * Names the overlay stylesheet's resource and leaves loading it, and skipping repeat calls, to
 * InterfaceStyle.
 */
#include "views/ui/ShellOverlayStyle.h"

#include "views/InterfaceStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orvane::views {

void installShellOverlayStyle() {
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/ui-overlays.css");
}

} // namespace orvane::views
