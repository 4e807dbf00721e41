#pragma once

#include "stores/ClearBrowsingDataPrompt.h"

#include <gtkmm/widget.h>

#include <optional>

namespace orvane {
class ApplicationServices;
}

namespace orvane::views {

// The "Clear browsing data?" alert over the window of host. "Clear" clears
// the process's stored history (and, when ticked, website data and the
// icon cache) for the chosen period and Spaces; a failure is shown in an
// alert of its own. Without a Space only all Spaces can be cleared.
struct ClearBrowsingDataDialog {
    static void present(Gtk::Widget& host, const ApplicationServices& services,
                        const std::optional<ClearBrowsingDataPrompt::CurrentSpace>& currentSpace);
};

} // namespace orvane::views
