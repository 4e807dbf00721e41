#pragma once

#include "models/Uuid.h"
#include "stores/Forward.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace orvane::views {

// The address pill of one Space's page: the site information button, the
// address (which opens the palette to edit it) and the copy button, shown
// while the pointer is over the pill; a secondary click offers the host's
// Developer Mode. It names the page of the tab the Space shows.
class AddressPillView : public Gtk::Box {
public:
    struct Context {
        BrowserStore& store;
        WindowPopoversModel& popovers;
        CommandPaletteModel& palette;
        // One hover flag for every pill of the sidebar.
        bool& isHovering;
    };

    AddressPillView(Context context, const Uuid& spaceID);

    // The site information button, which the popover points at; none without an address.
    Gtk::Widget* siteInfoButton() const { return siteInfo_; }

private:
    Context context_;
    Gtk::Button* siteInfo_ = nullptr;
};

} // namespace orvane::views
