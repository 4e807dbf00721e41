#include "views/sidebar/SidebarHeaderView.h"

#include "models/ShortcutDefinition.h"
#include "models/SidebarLayout.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/PageStateModel.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/sidebar/WindowControlsView.h"

namespace orvane::views {

SidebarHeaderView::SidebarHeaderView(Context context)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), context_(std::move(context)) {
    auto& store = context_.store;
    set_size_request(-1, int(SidebarLayout::sidebarHeaderHeight));
    set_name("sidebar-header");

    for (int side : {0, 1}) {
        auto* own = Gtk::make_managed<WindowControlsView>(false, side == 0 ? Gtk::PackType::START
                                                                           : Gtk::PackType::END);
        ownControls_[std::size_t(side)] = own;
        keptControls_[std::size_t(side)] = GObjectRef<GtkWidget>::sink(GTK_WIDGET(own->gobj()));
    }
    shown_ = ownControls_;
    append(*shown_[0]);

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
    navigation_->append(*back_);
    navigation_->append(*forward_);
    const auto active = store.activeTabID();
    stopOrReloadLoads_ = active && context_.pageState.isLoading(*active);
    stopOrReload_ = makeStopOrReload(stopOrReloadLoads_);
    navigation_->append(*stopOrReload_);
    append(*navigation_);
    append(*shown_[1]);
}

void SidebarHeaderView::place(int side, WindowControlsView& controls) {
    auto& shown = shown_[std::size_t(side)];
    if (shown == &controls && controls.get_parent() == this)
        return;
    // Both are held elsewhere too, so neither goes with the header it leaves;
    // the live buttons may have moved on to another header meanwhile.
    if (shown && shown->get_parent() == this)
        remove(*shown);
    if (auto* holder = dynamic_cast<Gtk::Box*>(controls.get_parent()))
        holder->remove(controls);
    if (side == 0)
        prepend(controls);
    else
        append(controls);
    shown = &controls;
}

void SidebarHeaderView::show(bool live, bool swiping, bool isSidebarPinned, const LiveControls& liveControls,
                             ControlsPictures& pictures) {
    for (int side : {0, 1}) {
        auto* controls = live ? liveControls[std::size_t(side)] : ownControls_[std::size_t(side)];
        if (!controls)
            continue;
        place(side, *controls);
        auto& picture = pictures[std::size_t(side)];
        if (live && (!swiping || !picture))
            picture = controls->capturePicture();
        controls->setSuppressed(swiping);
        // The live buttons show their own picture while the sidebar slides in.
        if (swiping)
            controls->showPicture(picture);
        else if (!live)
            controls->showPicture({});
    }
    updateNavigation();
    updateStopOrReload();
    // Hidden controls keep their room so the toggle does not move.
    const bool hides = hidesNavigationControlsForAddressPalette(context_.store, context_.palette);
    navigation_->set_opacity(hides ? 0 : 1);
    navigation_->set_can_target(!hides);
    if (toggleShowsPinned_ != isSidebarPinned) {
        // Its tooltip's title is its own: a new title is a new button.
        auto* toggle = makeToggle(isSidebarPinned);
        insert_child_after(*toggle, *navigation_);
        if (toggle_)
            remove(*toggle_);
        toggle_ = toggle;
        toggleShowsPinned_ = isSidebarPinned;
    }
}

Gtk::Button* SidebarHeaderView::makeToggle(bool isSidebarPinned) {
    auto* toggle =
        sidebarHeaderButton("sidebar.left", isSidebarPinned ? tr("Hide Sidebar") : tr("Show Sidebar"),
                            ShortcutDefinition::toggleSidebar, context_.store.preferences(), [this] {
                                if (context_.onToggleSidebar)
                                    context_.onToggleSidebar();
                            });
    toggle->set_name("sidebar-toggle-button");
    return toggle;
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
    back_->set_sensitive(context_.pageState.canGoBack());
    forward_->set_sensitive(context_.pageState.canGoForward());
}

void SidebarHeaderView::updateStopOrReload() {
    const auto active = context_.store.activeTabID();
    const bool loading = active && context_.pageState.isLoading(*active);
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
        auto* stop =
            sidebarHeaderButton("xmark", tr("Stop"), ShortcutDefinition::stopLoading, store.preferences(),
                                [&pages = context_.pageState] { pages.stopLoadingActiveTab(); });
        stop->set_name("sidebar-stop-button");
        return stop;
    }
    auto* reload = sidebarHeaderButton("arrow.clockwise", tr("Reload"), ShortcutDefinition::reloadTab,
                                       store.preferences(), [&store] { store.reloadActiveTab(); });
    reload->set_name("sidebar-reload-button");
    return reload;
}

} // namespace orvane::views
