#pragma once

#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "stores/Forward.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <optional>

namespace orvane::views {

class SymbolImage;

// The address pill of one Space's page: the site information button, the
// address (which opens the palette to edit it) and the copy button, shown
// while the pointer is over the pill; a secondary click offers the host's
// Developer Mode. It names the page of the tab the Space shows, and follows
// that page's address in place.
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

    // Brings the pill up to the tab its Space shows now and that tab's address.
    void update();
    // The site information button, which the popover points at; none without an address.
    Gtk::Widget* siteInfoButton() const;

private:
    // What the pill was drawn from.
    struct Shown {
        std::optional<Uuid> tabID;
        std::optional<Url> url;
        bool developer = false;
        std::optional<SiteSecuritySummary> security;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void showDeveloperMenu(double x, double y);

    Context context_;
    const Uuid spaceID_;
    std::optional<Shown> shown_;
    Gtk::Button siteInfo_;
    SymbolImage* siteInfoSymbol_ = nullptr;
    Gtk::Button address_;
    Gtk::Box addressLabel_;
    SymbolImage* searchSymbol_ = nullptr;
    Gtk::Label* text_ = nullptr;
    Gtk::Button copy_;
};

} // namespace orvane::views
