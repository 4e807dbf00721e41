#include "views/sidebar/SidebarHeaderView.h"

#include "models/ShortcutDefinition.h"
#include "models/SidebarLayout.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/sidebar/WindowControlsView.h"

namespace orvane::views {

SidebarHeaderView::SidebarHeaderView(Context context, bool live, bool swiping, bool isSidebarPinned,
                                     ControlsPictures& pictures)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), context_(std::move(context)), live_(live) {
    auto& store = context_.store;
    set_size_request(-1, int(SidebarLayout::sidebarHeaderHeight));
    set_name("sidebar-header");

    // One set of window buttons for each side the desktop's layout puts them on.
    auto makeControls = [&](int side) {
        auto* controls = Gtk::make_managed<WindowControlsView>(live, side == 0 ? Gtk::PackType::START
                                                                               : Gtk::PackType::END);
        auto& picture = pictures[std::size_t(side)];
        if (live) {
            controls_[std::size_t(side)] = controls;
            if (!swiping || !picture)
                picture = controls->capturePicture();
        }
        controls->setSuppressed(swiping);
        if (swiping)
            controls->showPicture(picture);
        return controls;
    };
    append(*makeControls(0));

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(8, -1);
    append(*spacer);

    navigation_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    back_ = sidebarHeaderButton("arrow.left", tr("Back"), ShortcutDefinition::goBack, store.preferences(),
                                [&store] { store.goBack(); });
    back_->set_name("sidebar-back-button");
    forward_ = sidebarHeaderButton("arrow.right", tr("Forward"), ShortcutDefinition::goForward,
                                   store.preferences(), [&store] { store.goForward(); });
    forward_->set_name("sidebar-forward-button");
    updateNavigation();
    navigation_->append(*back_);
    navigation_->append(*forward_);
    auto active = store.activeTab();
    stopOrReloadLoads_ = active && active->isLoading;
    stopOrReload_ = makeStopOrReload(stopOrReloadLoads_);
    navigation_->append(*stopOrReload_);
    // Hidden controls keep their room so the toggle does not move.
    const bool hides = hidesNavigationControlsForAddressPalette(store, context_.palette);
    navigation_->set_opacity(hides ? 0 : 1);
    navigation_->set_can_target(!hides);
    append(*navigation_);

    auto* toggle =
        sidebarHeaderButton("sidebar.left", isSidebarPinned ? tr("Hide Sidebar") : tr("Show Sidebar"),
                            ShortcutDefinition::toggleSidebar, store.preferences(), [this] {
                                if (context_.onToggleSidebar)
                                    context_.onToggleSidebar();
                            });
    toggle->set_name("sidebar-toggle-button");
    append(*toggle);
    append(*makeControls(1));
}

bool SidebarHeaderView::hidesNavigationControlsForAddressPalette(const BrowserStore& store,
                                                                 const CommandPaletteModel& palette) {
    if (store.initialOnboardingStep())
        return true;
    if (palette.isCommandPalettePresented())
        return palette.commandPaletteWasOpenedFromSidebarAddress();
    return false;
}

void SidebarHeaderView::updateNavigation() {
    back_->set_sensitive(context_.store.canGoBack());
    forward_->set_sensitive(context_.store.canGoForward());
}

void SidebarHeaderView::updateStopOrReload() {
    auto active = context_.store.activeTab();
    const bool loading = active && active->isLoading;
    if (loading == stopOrReloadLoads_)
        return;
    auto* replacement = makeStopOrReload(loading);
    navigation_->insert_child_after(*replacement, *stopOrReload_);
    navigation_->remove(*stopOrReload_);
    stopOrReload_ = replacement;
    stopOrReloadLoads_ = loading;
}

Gtk::Button* SidebarHeaderView::makeStopOrReload(bool loading) {
    auto& store = context_.store;
    if (loading) {
        auto* stop = sidebarHeaderButton("xmark", tr("Stop"), ShortcutDefinition::stopLoading,
                                         store.preferences(), [&store] { store.stopLoadingActiveTab(); });
        stop->set_name("sidebar-stop-button");
        return stop;
    }
    auto* reload = sidebarHeaderButton("arrow.clockwise", tr("Reload"), ShortcutDefinition::reloadTab,
                                       store.preferences(), [&store] { store.reloadActiveTab(); });
    reload->set_name("sidebar-reload-button");
    return reload;
}

} // namespace orvane::views
