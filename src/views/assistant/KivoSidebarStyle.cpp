#include "views/assistant/KivoSidebarStyle.h"

#include "views/InterfaceStyle.h"
#include "views/ui/ShellOverlayStyle.h"

namespace orvane::views {

void installKivoSidebarStyle() {
    // After the button treatments' sheet: of two sheets of one priority the
    // later one wins, whatever the selectors.
    installShellOverlayStyle();
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/assistant.css");
}

} // namespace orvane::views
