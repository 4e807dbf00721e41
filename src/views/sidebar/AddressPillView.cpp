/*
 * Draws a Space's address pill from a snapshot of the store and routes its clicks to the popover,
 * palette and store models. update() gathers the tab, address, developer state and security
 * summary into one Shown value and touches the widgets only when it differs from the last one. The
 * click handlers and siteInfoButton() read that same snapshot, so they act on the address the pill
 * displays. Hover lives in a flag outside the pill, which a newly built pill reads to start in the
 * right state.
 */
#include "views/sidebar/AddressPillView.h"

#include "models/BrowserDefaults.h"
#include "models/DeveloperModeConfiguration.h"
#include "models/SidebarAddress.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/WindowPopoversModel.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popover.h>

namespace orvane::views {

AddressPillView::AddressPillView(Context context, const Uuid& spaceID)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), context_(context), spaceID_(spaceID),
      addressLabel_(Gtk::Orientation::HORIZONTAL, 10) {
    add_css_class("sidebar-address-pill");
    set_name("sidebar-address-pill");
    set_overflow(Gtk::Overflow::HIDDEN);
    // A pill built while the pointer is already over the sidebar's pill starts out hovered,
    // without waiting for an enter signal.
    setCssClass(*this, "hovered", context_.isHovering);

    siteInfo_.add_css_class("sidebar-plain-button");
    siteInfoSymbol_ = Gtk::make_managed<SymbolImage>("lock", 15);
    siteInfo_.set_child(*siteInfoSymbol_);
    siteInfo_.set_size_request(29, 40);
    siteInfo_.set_margin_start(11);
    setTooltip(siteInfo_, tr("Site Info"));
    setAccessibleLabel(siteInfo_, tr("Site Info"));
    siteInfo_.set_name("sidebar-site-info-button");
    // Captures the model itself rather than the pill, and reads the presented state at click time,
    // so a second click closes the popover.
    siteInfo_.signal_clicked().connect([&popovers = context_.popovers] {
        popovers.setSiteInfoPopoverPresented(!popovers.isSiteInfoPopoverPresented());
    });
    append(siteInfo_);

    address_.add_css_class("sidebar-plain-button");
    searchSymbol_ = Gtk::make_managed<SymbolImage>("magnifyingglass", 15);
    addressLabel_.append(*searchSymbol_);
    text_ = sidebarLabel("", {"address-text", "sidebar-secondary"});
    text_->set_hexpand(true);
    addressLabel_.append(*text_);
    addressLabel_.set_margin_end(11);
    address_.set_child(addressLabel_);
    address_.set_hexpand(true);
    address_.set_size_request(-1, 40);
    setAccessibleLabel(address_, tr("Address"));
    address_.set_name("sidebar-address-button");
    address_.signal_clicked().connect([&palette = context_.palette] { palette.focusSidebarAddressBar(); });
    append(address_);

    copy_.add_css_class("sidebar-plain-button");
    copy_.set_child(*Gtk::make_managed<SymbolImage>("link", 13));
    copy_.set_size_request(30, 40);
    copy_.set_margin_end(3);
    setTooltip(copy_, tr("Copy URL"));
    setAccessibleLabel(copy_, tr("Copy URL"));
    copy_.set_name("sidebar-copy-url-button");
    // Shown on hover, and while it has the keyboard, so Tab never rests on
    // a button nobody sees (the focus flags change only after the leave signal).
    auto showCopy = [this](bool focused) { copy_.set_opacity(context_.isHovering || focused ? 1 : 0.02); };
    // Sets the starting opacity; a new pill has no focus yet, so only the shared hover flag counts
    // here.
    showCopy(false);
    auto copyFocus = Gtk::EventControllerFocus::create();
    copyFocus->signal_enter().connect([showCopy] { showCopy(true); });
    copyFocus->signal_leave().connect([showCopy] { showCopy(false); });
    copy_.add_controller(copyFocus);
    // Reads the snapshot at click time, so the button needs no new handler when the address
    // changes.
    copy_.signal_clicked().connect([this] {
        if (shown_ && shown_->url)
            context_.store.copyURL(*shown_->url);
    });
    append(copy_);

    // The Developer Mode switch of the host, on a secondary click.
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { showDeveloperMenu(x, y); });
    add_controller(secondary);
    // The shared flag is set first because showCopy() reads it. When the pointer leaves, a copy
    // button that still has the focus stays visible.
    trackHover(*this, [this, showCopy](bool inside) {
        context_.isHovering = inside;
        setCssClass(*this, "hovered", inside);
        showCopy(copy_.has_focus());
    });
    // shown_ is still empty, so this first call always fills in the widgets.
    update();
}

// The popover needs a mutable widget to point at, hence the cast in a const method. Without an
// address the button is hidden, so null is returned instead.
Gtk::Widget* AddressPillView::siteInfoButton() const {
    return shown_ && shown_->url ? const_cast<Gtk::Button*>(&siteInfo_) : nullptr;
}

void AddressPillView::update() {
    auto& store = context_.store;
    Shown now;
    now.tabID = SidebarAddress::displayedActiveTabID(spaceID_, store.activeSpaceID(), store.activeTabID(),
                                                     store.tabs());
    now.url = SidebarAddress::displayedURL(now.tabID, store.tabs());
    // Without an address, developer and security keep their defaults, so two snapshots of an empty
    // page compare equal.
    if (now.url) {
        now.developer = store.isDeveloperModeEnabled(*now.url);
        if (now.tabID)
            now.security = store.webCoordinator().siteSecuritySummary(*now.tabID);
    }
    // An empty shown_ never equals a snapshot, so only later calls can stop here.
    if (now == shown_)
        return;
    // Stored before the widgets change; url below must refer to the stored copy, as now has been
    // moved from.
    shown_ = std::move(now);
    const auto& url = shown_->url;
    const bool developer = shown_->developer;
    siteInfo_.set_visible(bool(url));
    if (url)
        siteInfoSymbol_->setSymbol(SidebarAddress::siteInfoSymbol(*url, developer, shown_->security));
    searchSymbol_->set_visible(!url);
    text_->set_text(SidebarAddress::text(url, developer));
    setCssClass(*text_, "developer", developer);
    // With an address the site button stands before the text; without one the search symbol leads
    // and gets the same inset of 11 as that button.
    addressLabel_.set_margin_start(url ? 10 : 11);
    setTooltip(address_, developer ? tr("Developer Mode") : BrowserDefaults::addressPlaceholder());
    copy_.set_visible(bool(url));
}

// Builds a new popover for each secondary click, from the snapshot. A pill with no address, or an
// address without a host to display, opens nothing.
void AddressPillView::showDeveloperMenu(double x, double y) {
    if (!shown_ || !shown_->url)
        return;
    auto host = DeveloperModeConfiguration::displayHost(*shown_->url);
    if (!host)
        return;
    auto& store = context_.store;
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* item = Gtk::make_managed<Gtk::CheckButton>(tr("Developer Mode"));
    // Set before the toggle handler is connected, so showing the current state does not change it.
    item->set_active(shown_->developer);
    item->set_name("sidebar-developer-mode-item");
    // Holds copies of the address and state, so a choice applies to the page the menu was opened
    // on even if the pill has moved to another. If the mode was on when the menu opened, toggling
    // turns it off.
    item->signal_toggled().connect([&store, popover, u = *shown_->url, developer = shown_->developer] {
        store.setDeveloperMode(!developer, u);
        popover->popdown();
    });
    box->append(*item);
    auto* hostLine = Gtk::make_managed<Gtk::Label>(*host);
    // Insensitive, so the host reads as a caption under the switch and not as a choice.
    hostLine->set_sensitive(false);
    box->append(*hostLine);
    popover->set_child(*box);
    // The popover points at a 1 by 1 spot at the click; a click at 12.7, 8.2 becomes 12, 8.
    popUpPopover(*this, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
}

} // namespace orvane::views
