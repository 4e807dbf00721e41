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
#include <gtkmm/gestureclick.h>
#include <gtkmm/popover.h>

namespace orvane::views {

AddressPillView::AddressPillView(Context context, const Uuid& spaceID)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), context_(context) {
    auto& store = context_.store;
    auto& popovers = context_.popovers;
    auto tabID = SidebarAddress::displayedActiveTabID(spaceID, store.activeSpaceID(), store.activeTabID(),
                                                      store.tabs());
    auto url = SidebarAddress::displayedURL(tabID, store.tabs());
    auto overrides = store.preferences().string(DeveloperModeConfiguration::preferenceKey).value_or("");
    bool developer = url && DeveloperModeConfiguration::isEnabled(*url, overrides);

    add_css_class("sidebar-address-pill");
    set_name("sidebar-address-pill");
    set_overflow(Gtk::Overflow::HIDDEN);
    if (context_.isHovering)
        add_css_class("hovered");

    Gtk::Button* copy = nullptr;
    if (url) {
        std::optional<SiteSecuritySummary> security;
        if (tabID)
            security = store.webCoordinator().siteSecuritySummary(*tabID);
        auto* info = Gtk::make_managed<Gtk::Button>();
        info->add_css_class("sidebar-plain-button");
        info->set_child(
            *Gtk::make_managed<SymbolImage>(SidebarAddress::siteInfoSymbol(*url, developer, security), 15));
        info->set_size_request(29, 40);
        info->set_margin_start(11);
        setTooltip(*info, tr("Site Info"));
        setAccessibleLabel(*info, tr("Site Info"));
        info->set_name("sidebar-site-info-button");
        info->signal_clicked().connect(
            [&popovers] { popovers.setSiteInfoPopoverPresented(!popovers.isSiteInfoPopoverPresented()); });
        siteInfo_ = info;
        append(*info);
    }

    auto* address = Gtk::make_managed<Gtk::Button>();
    address->add_css_class("sidebar-plain-button");
    auto* addressLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    if (!url)
        addressLabel->append(*Gtk::make_managed<SymbolImage>("magnifyingglass", 15));
    auto* text = sidebarLabel(SidebarAddress::text(url, developer), {"address-text", "sidebar-secondary"});
    if (developer)
        text->add_css_class("developer");
    text->set_hexpand(true);
    addressLabel->append(*text);
    addressLabel->set_margin_start(url ? 10 : 11);
    addressLabel->set_margin_end(11);
    address->set_child(*addressLabel);
    address->set_hexpand(true);
    address->set_size_request(-1, 40);
    setTooltip(*address, developer ? tr("Developer Mode") : BrowserDefaults::addressPlaceholder());
    setAccessibleLabel(*address, tr("Address"));
    address->set_name("sidebar-address-button");
    address->signal_clicked().connect([this] { context_.palette.focusSidebarAddressBar(); });
    append(*address);

    if (url) {
        copy = Gtk::make_managed<Gtk::Button>();
        copy->add_css_class("sidebar-plain-button");
        copy->set_child(*Gtk::make_managed<SymbolImage>("link", 13));
        copy->set_size_request(30, 40);
        copy->set_margin_end(3);
        setTooltip(*copy, tr("Copy URL"));
        setAccessibleLabel(*copy, tr("Copy URL"));
        copy->set_name("sidebar-copy-url-button");
        copy->set_opacity(context_.isHovering ? 1 : 0.02);
        copy->signal_clicked().connect([&store, u = *url] { store.copyURL(u); });
        append(*copy);

        // The Developer Mode switch of the host, on a secondary click.
        if (auto host = DeveloperModeConfiguration::displayHost(*url)) {
            auto secondary = Gtk::GestureClick::create();
            secondary->set_button(GDK_BUTTON_SECONDARY);
            secondary->signal_pressed().connect(
                [this, &store, u = *url, h = *host, developer](int, double x, double y) {
                    auto* popover = Gtk::make_managed<Gtk::Popover>();
                    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                    auto* item = Gtk::make_managed<Gtk::CheckButton>(tr("Developer Mode"));
                    item->set_active(developer);
                    item->set_name("sidebar-developer-mode-item");
                    item->signal_toggled().connect([&store, popover, u, developer] {
                        store.setDeveloperMode(!developer, u);
                        popover->popdown();
                    });
                    box->append(*item);
                    auto* hostLine = Gtk::make_managed<Gtk::Label>(h);
                    hostLine->set_sensitive(false);
                    box->append(*hostLine);
                    popover->set_child(*box);
                    popUpPopover(*this, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
                });
            add_controller(secondary);
        }
    }
    trackHover(*this, [this, copy](bool inside) {
        context_.isHovering = inside;
        setCssClass(*this, "hovered", inside);
        if (copy)
            copy->set_opacity(inside ? 1 : 0.02);
    });
}

} // namespace orvane::views
