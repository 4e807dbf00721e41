/*
 * Drives an update card from the update, the installing flag and the hover state, which refresh()
 * turns into what is seen. A click runs the action directly, while pointer motion goes through
 * hoverChanged(), whose delayed task opens the panel. Starting an install cancels that task and
 * closes the panel. The popover is a member parented to the button by hand, so it has to be
 * detached before either of them goes.
 */
#include "views/ui/AppUpdateBanner.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/ShellOverlayStyle.h"

#include <glib.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/separator.h>

namespace orvane::views {

// The scheduler must not be null, since hoverChanged() calls it unchecked; the action and both
// functions of the binding may be empty.
AppUpdateBanner::AppUpdateBanner(AppUpdate update, bool isInstalling,
                                 AutomaticUpdatesBinding automaticUpdatesEnabled,
                                 std::function<void()> action, std::shared_ptr<Scheduler> scheduler)
    : update_(std::move(update)), isInstalling_(isInstalling),
      automaticUpdatesEnabled_(std::move(automaticUpdatesEnabled)), action_(std::move(action)),
      scheduler_(std::move(scheduler)) {
    installShellOverlayStyle();
    add_css_class("orvane-sidebar-card");
    buttonTreatment(*this, ButtonTreatment::plain);
    set_hexpand(true);

    symbol_.add_css_class("orvane-accent");
    spinner_.set_size_request(12, 12);
    label_.set_single_line_mode(true);
    row_.set_halign(Gtk::Align::CENTER);
    row_.set_valign(Gtk::Align::CENTER);
    row_.append(symbol_);
    row_.append(spinner_);
    row_.append(label_);
    set_child(row_);
    // A click emitted from code does not depend on the card being sensitive, so the flag is tested
    // here as well.
    signal_clicked().connect([this] {
        if (!isInstalling_ && action_)
            action_();
    });

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { hoverChanged(true); });
    motion->signal_leave().connect([this] { hoverChanged(false); });
    add_controller(motion);
    // A card taken off screen drops a pending opening, which would otherwise pop up from an
    // unmapped parent.
    signal_unmap().connect([this] { hoverPresentationTask_.cancel(); });

    // The update panel.
    auto* title = Gtk::make_managed<Gtk::Label>(tr("New Orvane Version Available"));
    title->add_css_class("heading");
    auto* toggleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* toggleLabel = Gtk::make_managed<Gtk::Label>(tr("Automatic Updates"));
    toggleLabel->set_hexpand(true);
    toggleLabel->set_halign(Gtk::Align::START);
    automaticSwitch_.set_name("update-panel-automatic-updates");
    automaticSwitch_.set_valign(Gtk::Align::CENTER);
    // Notifies for changes made in code as well as by the user; updatingSwitch_ keeps a value just
    // read from the binding from being written back to it.
    automaticSwitch_.property_active().signal_changed().connect([this] {
        if (!updatingSwitch_ && automaticUpdatesEnabled_.set)
            automaticUpdatesEnabled_.set(automaticSwitch_.get_active());
    });
    toggleRow->append(*toggleLabel);
    toggleRow->append(automaticSwitch_);
    restartButton_.set_label(tr("Restart and Update"));
    restartButton_.set_name("update-panel-restart");
    restartButton_.set_hexpand(true);
    restartButton_.add_css_class("orvane-large");
    buttonTreatment(restartButton_, ButtonTreatment::borderedProminent);
    restartButton_.signal_clicked().connect([this] {
        setPanelPresented(false);
        if (action_)
            action_();
    });
    panelStack_.add_css_class("orvane-update-panel");
    panelStack_.set_size_request(280, -1);
    panelStack_.append(*title);
    panelStack_.append(*Gtk::make_managed<Gtk::Separator>());
    panelStack_.append(*toggleRow);
    panelStack_.append(restartButton_);
    panel_.set_child(panelStack_);
    panel_.set_position(Gtk::PositionType::BOTTOM);
    panel_.set_parent(*this);
    // A button drops only its label when disposed: the panel must go first.
    panelRelease_ = signal_destroy().connect([this] { takeDownPopover(panel_); });
    // A popover can also close by itself, on Escape or a click outside. Were the flag left true
    // then, hoverChanged() would not open the panel again.
    panel_.signal_closed().connect([this] { isUpdatePanelPresented_ = false; });

    refreshAutomaticUpdates();
    refresh();
}

AppUpdateBanner::~AppUpdateBanner() {
    // A banner destroyed from C++ disposes after its members are gone
    // (panelRelease_ among them, so its handler never runs then).
    hoverPresentationTask_.cancel();
    // Harmless if the destroy handler has already run, as takeDownPopover() checks for visibility
    // and a parent first.
    takeDownPopover(panel_);
}

void AppUpdateBanner::setUpdate(const AppUpdate& update) {
    update_ = update;
    refresh();
}

void AppUpdateBanner::setInstalling(bool isInstalling) {
    if (isInstalling == isInstalling_)
        return;
    isInstalling_ = isInstalling;
    if (isInstalling_) {
        // Disabled, the card hears no leave: a panel still waiting for the
        // pointer's rest would open over the install, and stay after it.
        hoverPresentationTask_.cancel();
        // After the install the card starts out unhovered, and the pointer must enter again to
        // bring up the panel.
        isHovering_ = false;
        setPanelPresented(false);
    }
    refresh();
}

void AppUpdateBanner::refreshAutomaticUpdates() {
    // The change notification arrives inside set_active(), so the flag need only span that call. A
    // binding without a getter shows as off.
    updatingSwitch_ = true;
    automaticSwitch_.set_active(automaticUpdatesEnabled_.get && automaticUpdatesEnabled_.get());
    updatingSwitch_ = false;
}

// Each enter or leave cancels the earlier task, so the delay counts from the latest enter: in at 0
// s, out at 0.4 s and in again at 0.5 s opens the panel at 1.15 s. Leaving does not close a panel
// that is already open, so the pointer can move into it.
void AppUpdateBanner::hoverChanged(bool inside) {
    isHovering_ = inside;
    hoverPresentationTask_.cancel();
    if (inside && !isUpdatePanelPresented_ && !isInstalling_) {
        hoverPresentationTask_ = scheduler_->schedule(hoverPresentationDelay, [this] {
            if (isHovering_)
                setPanelPresented(true);
        });
    }
    refresh();
}

void AppUpdateBanner::setPanelPresented(bool presented) {
    isUpdatePanelPresented_ = presented;
    if (presented) {
        // Read again at each opening, so a change made elsewhere shows even if nobody called
        // refreshAutomaticUpdates().
        refreshAutomaticUpdates();
        panel_.popup();
    } else {
        panel_.popdown();
    }
}

// Sets both sides of each state rather than toggling, so it can be called after any change and any
// number of times. The widget name follows the state too: a lookup by name has to expect either
// one.
void AppUpdateBanner::refresh() {
    symbol_.set_visible(!isInstalling_);
    spinner_.set_visible(isInstalling_);
    spinner_.set_spinning(isInstalling_);
    label_.set_text(isInstalling_ ? tr("Installing Update\u2026") : tr("Update Available"));
    set_sensitive(!isInstalling_);
    set_name(isInstalling_ ? "sidebar-update-banner-installing" : "sidebar-update-banner");
    set_tooltip_text(isInstalling_ ? tr("Orvane {version} is installing and will relaunch shortly",
                                        {{"version", update_.version}})
                                   : tr("Orvane {version} is available", {{"version", update_.version}}));
    if (isHovering_ && !isInstalling_)
        add_css_class("hovering");
    else
        remove_css_class("hovering");
}

} // namespace orvane::views
