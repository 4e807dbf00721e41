/*
 * Builds one page's header row and keeps it in step with the window. The constructor lays out the
 * row with the header's own window controls; `show` then swaps controls in and out, adds the
 * toggle, and refreshes navigation and Stop or Reload. The live controls and their pictures are
 * passed in and shared between headers, so a control's parent can change without this header being
 * told. Free-standing gestures let the row act as a title bar.
 */
#include "views/sidebar/SidebarHeaderView.h"

#include "models/ShortcutDefinition.h"
#include "models/ShortcutKeyCaps.h"
#include "models/SidebarLayout.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageStateModel.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/sidebar/WindowControlsView.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/native.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cmath>

namespace orvane::views {

namespace {

// The header stands where the window's title bar would: its empty part moves
// the window and a double click maximizes it. Its buttons keep their clicks.
void actAsTitleBar(Gtk::Widget& header) {
    auto click = Gtk::GestureClick::create();
    // The gesture is captured as a plain pointer: a counted one in its own handler would keep it
    // alive for good. The header owns the controller.
    click->signal_pressed().connect([&header, gesture = click.get()](int presses, double, double) {
        auto* window = dynamic_cast<Gtk::Window*>(header.get_root());
        // Just the second press acts: a single press stays unclaimed, and a third does not toggle
        // the window back.
        if (!window || presses != 2)
            return;
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        if (window->is_maximized())
            window->unmaximize();
        else
            window->maximize();
    });
    header.add_controller(click);

    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_update().connect([&header, gesture = drag.get(), click = click.get()](double dx,
                                                                                            double dy) {
        int threshold = 8;
        if (auto settings = header.get_settings())
            threshold = settings->property_gtk_dnd_drag_threshold().get_value();
        // The distance is measured straight from the press: with a threshold of 8, a move of (6,
        // 5) is about 7.8 and waits, while (6, 6) is about 8.5 and starts the window move. Until
        // then the sequence is unclaimed.
        if (std::hypot(dx, dy) < threshold)
            return;
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        double startX = 0, startY = 0;
        gesture->get_start_point(startX, startY);
        auto* native = header.get_native();
        auto* nativeWidget = dynamic_cast<Gtk::Widget*>(native);
        double x = 0, y = 0, surfaceX = 0, surfaceY = 0;
        if (!native || !nativeWidget || !header.translate_coordinates(*nativeWidget, startX, startY, x, y))
            return;
        // The move must be given in surface coordinates, so the native's own offset is added: a
        // start at (30, 12) in the native widget with a transform of (14, 12) is sent as (44, 24).
        native->get_surface_transform(surfaceX, surfaceY);
        auto surface = native->get_surface();
        auto device = gesture->get_device();
        if (surface && device && GDK_IS_TOPLEVEL(surface->gobj()))
            gdk_toplevel_begin_move(GDK_TOPLEVEL(surface->gobj()), device->gobj(),
                                    int(gesture->get_current_button()), x + surfaceX, y + surfaceY,
                                    gesture->get_current_event_time());
        // The desktop takes the button's release: the double click's count
        // starts again with the next press.
        gesture->reset();
        click->reset();
    });
    header.add_controller(drag);
}

} // namespace

SidebarHeaderView::SidebarHeaderView(Context context)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), context_(std::move(context)) {
    auto& store = context_.store;
    set_size_request(-1, int(SidebarLayout::sidebarHeaderHeight));
    set_name("sidebar-header");
    actAsTitleBar(*this);

    // Side 0 is the start and side 1 the end, here and in every array of controls. The extra
    // reference keeps a header's own view alive while `place` has it out of the row, ready to come
    // back.
    for (int side : {0, 1}) {
        auto* own = Gtk::make_managed<WindowControlsView>(false, side == 0 ? Gtk::PackType::START
                                                                           : Gtk::PackType::END);
        ownControls_[std::size_t(side)] = own;
        keptControls_[std::size_t(side)] = GObjectRef<GtkWidget>::sink(GTK_WIDGET(own->gobj()));
    }
    shown_ = ownControls_;
    // The row runs start controls, spacer, navigation, end controls. The toggle is missing until
    // the first `show`, which puts it right after the navigation.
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
    stopOrReload_ = makeStopOrReload();
    // Needs `stopOrReload_` already assigned, since it sets the name and label on that button.
    updateStopOrReload();
    navigation_->append(*stopOrReload_);
    append(*navigation_);
    append(*shown_[1]);
}

void SidebarHeaderView::place(int side, WindowControlsView& controls) {
    auto& shown = shown_[std::size_t(side)];
    // The pointer alone proves nothing: another header may have taken the live view since, leaving
    // this slot's pointer behind. The parent shows whether it is still here.
    if (shown == &controls && controls.get_parent() == this)
        return;
    // Both are held elsewhere too, so neither goes with the header it leaves;
    // the live buttons may have moved on to another header meanwhile.
    if (shown && shown->get_parent() == this)
        remove(*shown);
    // A GTK widget has one parent at a time, so the view must leave its old box before it joins
    // this one.
    if (auto* holder = dynamic_cast<Gtk::Box*>(controls.get_parent()))
        holder->remove(controls);
    // The outer ends of the row are the slots, so these stay right whether or not the toggle has
    // been built.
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
        // A side without live controls keeps what its slot already shows.
        if (!controls)
            continue;
        place(side, *controls);
        auto& picture = pictures[std::size_t(side)];
        // Outside a swipe the live header takes a new picture at each call. During one it takes a
        // picture just when there is none, so the shared picture holds steady. Other headers never
        // capture; they show what the array holds, so the live header has to come first if it is
        // still empty.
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
    const bool hides = hidesNavigationControlsForAddressPalette(context_.onboarding, context_.palette);
    navigation_->set_opacity(hides ? 0 : 1);
    navigation_->set_can_target(!hides);
    // An empty optional differs from both values, so the first call always builds the toggle.
    if (toggleShowsPinned_ != isSidebarPinned) {
        // Its tooltip's title is its own: a new title is a new button.
        auto* toggle = makeToggle(isSidebarPinned);
        // The new button goes in directly after the navigation, ahead of the old one, so the
        // toggle's place in the row is the same after the old one is removed.
        insert_child_after(*toggle, *navigation_);
        if (toggle_)
            remove(*toggle_);
        toggle_ = toggle;
        toggleShowsPinned_ = isSidebarPinned;
    }
}

Gtk::Button* SidebarHeaderView::makeToggle(bool isSidebarPinned) {
    // The callback is looked up in the context at the click, and an empty one makes the click do
    // nothing.
    auto* toggle =
        sidebarHeaderButton("sidebar.left", isSidebarPinned ? tr("Hide Sidebar") : tr("Show Sidebar"),
                            ShortcutDefinition::toggleSidebar, context_.store.preferences(), [this] {
                                if (context_.onToggleSidebar)
                                    context_.onToggleSidebar();
                            });
    toggle->set_name("sidebar-toggle-button");
    return toggle;
}

bool SidebarHeaderView::hidesNavigationControlsForAddressPalette(const OnboardingModel& onboarding,
                                                                 const CommandPaletteModel& palette) {
    // Onboarding is asked first and hides the controls whatever the palette does. A palette opened
    // some other way than from the sidebar address leaves them shown.
    if (onboarding.initialOnboardingStep())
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
    // Without an active tab the button falls back to Reload.
    showStopOrReload(active && context_.pageState.isLoading(*active));
}

// One button for both: a load's start and end change its symbol, name and
// title in place, and a click acts on what it shows.
Gtk::Button* SidebarHeaderView::makeStopOrReload() {
    auto& store = context_.store;
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-icon-button");
    // The starting symbol is provisional; `showStopOrReload` sets the final symbol, name and
    // label.
    stopOrReloadSymbol_ = Gtk::make_managed<SymbolImage>("arrow.clockwise", 15);
    button->set_child(*stopOrReloadSymbol_);
    button->set_size_request(25, 25);
    button->signal_clicked().connect([this, &store] {
        // Tests the state last shown, not the page's present one: if a load has ended but the
        // button still shows Stop, the click stops rather than reloads.
        if (stopOrReloadLoads_)
            context_.pageState.stopLoadingActiveTab();
        else
            store.reloadActiveTab();
    });
    // Title and key caps are worked out from the shown state whenever the closure is called, so a
    // switch between Stop and Reload needs no new tooltip. The titles match the accessible labels
    // set in `showStopOrReload`.
    shortcutTooltip(*button, [this, &preferences = store.preferences()] {
        const bool stops = stopOrReloadLoads_;
        return ShortcutTooltipController::Content{
            stops ? tr("Stop") : tr("Reload"),
            ShortcutKeyCaps::current(stops ? ShortcutDefinition::stopLoading : ShortcutDefinition::reloadTab,
                                     preferences)};
    });
    return button;
}

void SidebarHeaderView::showStopOrReload(bool loading) {
    // The separate flag lets the first call through: `stopOrReloadLoads_` starts false, so a first
    // call with `loading` false would otherwise return here and leave the button without its name
    // and label.
    if (stopOrReloadShown_ && loading == stopOrReloadLoads_)
        return;
    stopOrReloadShown_ = true;
    stopOrReloadLoads_ = loading;
    stopOrReloadSymbol_->setSymbol(loading ? "xmark" : "arrow.clockwise");
    stopOrReload_->set_name(loading ? "sidebar-stop-button" : "sidebar-reload-button");
    const std::string title = loading ? tr("Stop") : tr("Reload");
    setAccessibleLabel(*stopOrReload_, title);
}

} // namespace orvane::views
