/*
 * Stacks the mini player's layers in one overlay and connects its controls to MiniPlayerModel.
 * Button presses and seeks go straight to the model, and the resulting state comes back through
 * update(), which feeds the play button and the progress bar and chooses between the return
 * snapshot and the live web view. Hover changes and update() each store a flag and then call
 * applyClasses(), which derives the CSS classes and the controls' targetability from both flags.
 */
#include "views/miniplayer/FloatingMiniPlayerView.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "stores/MiniPlayerModel.h"
#include "views/miniplayer/MiniPlayerControlButton.h"
#include "views/miniplayer/MiniPlayerPlayPauseButton.h"
#include "views/miniplayer/MiniPlayerProgressBar.h"
#include "views/miniplayer/MiniPlayerSeekButton.h"
#include "views/ui/CssClass.h"
#include "views/ui/ShellOverlayStyle.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"

#include <gdkmm/texture.h>
#include <gtkmm/eventcontrollermotion.h>

namespace orvane::views {

FloatingMiniPlayerView::FloatingMiniPlayerView(MiniPlayerModel& miniPlayer, WebViewCoordinator& coordinator,
                                               const Uuid& tabID,
                                               std::function<void(bool)> onScrubbingChanged)
    : miniPlayer_(miniPlayer), coordinator_(coordinator), tabID_(tabID) {
    installShellOverlayStyle();
    set_name("floating-mini-player");
    add_css_class("orvane-mini-player");
    // Clips the children to the overlay's own box, including the part of a covering snapshot that
    // would spill over.
    set_overflow(Gtk::Overflow::HIDDEN);

    host_ = Gtk::make_managed<MiniPlayerHostView>();
    host_->set_name("mini-player-web-view-host");
    // The page never sees the pointer while it plays in here.
    host_->set_can_target(false);
    set_child(*host_);

    // Cover fills the whole player and crops what does not match its aspect ratio; can-shrink lets
    // the picture become smaller than the image, so a large snapshot does not enlarge the player.
    snapshot_.set_content_fit(Gtk::ContentFit::COVER);
    snapshot_.set_can_shrink(true);
    snapshot_.set_can_target(false);
    snapshot_.set_visible(false);
    // Overlays are drawn in the order they are added, so this order matters: snapshot over page,
    // then scrim, controls and border.
    add_overlay(snapshot_);

    scrim_.add_css_class("orvane-mini-player-scrim");
    scrim_.set_can_target(false);
    add_overlay(scrim_);

    controls_.add_css_class("orvane-mini-player-controls");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    top->set_margin_start(16);
    top->set_margin_end(16);
    top->set_margin_top(12);
    auto* back = Gtk::make_managed<MiniPlayerControlButton>(tr("Back to Tab"), "arrow.up.left",
                                                            [this] { miniPlayer_.focusMediaTab(); });
    back->set_name("mini-player-back-to-tab");
    top->append(*back);
    // Takes the spare width and so pushes Minimize and Close to the trailing end, keeping at least
    // 8 pixels after Back to Tab.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(8, -1);
    top->append(*spacer);
    auto* minimize = Gtk::make_managed<MiniPlayerControlButton>(tr("Minimize"), "minus",
                                                                [this] { miniPlayer_.minimizeMiniPlayer(); });
    minimize->set_name("mini-player-minimize");
    top->append(*minimize);
    auto* close = Gtk::make_managed<MiniPlayerControlButton>(tr("Close"), "xmark",
                                                             [this] { miniPlayer_.dismissMiniPlayer(); });
    close->set_name("mini-player-close");
    top->append(*close);
    controls_.append(*top);

    auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    middle->set_halign(Gtk::Align::CENTER);
    middle->set_valign(Gtk::Align::CENTER);
    // Takes the height left over, which holds the top row at the top and the progress bar at the
    // bottom.
    middle->set_vexpand(true);
    // The two seek buttons move relative to the current position, by -15 and 15; the progress bar
    // below asks for an absolute time.
    auto* backward = Gtk::make_managed<MiniPlayerSeekButton>("gobackward.15", tr("Back 15 Seconds"),
                                                             [this] { miniPlayer_.seekMediaBy(-15); });
    backward->set_name("mini-player-seek-back");
    middle->append(*backward);
    playPause_ =
        Gtk::make_managed<MiniPlayerPlayPauseButton>([this] { miniPlayer_.toggleMiniPlayerPlayback(); });
    middle->append(*playPause_);
    auto* forward = Gtk::make_managed<MiniPlayerSeekButton>("goforward.15", tr("Forward 15 Seconds"),
                                                            [this] { miniPlayer_.seekMediaBy(15); });
    forward->set_name("mini-player-seek-forward");
    middle->append(*forward);
    controls_.append(*middle);

    progress_ = Gtk::make_managed<MiniPlayerProgressBar>(
        [this](double time) { miniPlayer_.seekMediaTo(time); }, std::move(onScrubbingChanged));
    progress_->set_margin_start(14);
    progress_->set_margin_end(14);
    progress_->set_margin_bottom(10);
    controls_.append(*progress_);
    add_overlay(controls_);

    border_.add_css_class("orvane-mini-player-border");
    // The border lies above the controls, so it has to let the pointer through for the buttons to
    // work.
    border_.set_can_target(false);
    add_overlay(border_);

    // Attached to the whole overlay, so moving from the picture onto a button does not count as
    // leaving.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);
    // Brings classes and targetability in line with the initial flags before the first update().
    applyClasses();
}

void FloatingMiniPlayerView::update(const TabMediaState& state, bool hidesControls) {
    hidesControls_ = hidesControls;
    playPause_->setPlaying(state.isPlaying);
    progress_->update(state.currentTime, state.duration);
    const auto& returning = miniPlayer_.miniPlayerReturn();
    const bool showsSnapshot = returning && returning->snapshot;
    // The texture is built only when the pixbuf's address differs from the last one shown, so
    // repeated updates during a return do not convert the same image again. The stored pointer
    // serves only for this comparison.
    if (showsSnapshot && shownSnapshot_ != returning->snapshot.get()) {
        shownSnapshot_ = returning->snapshot.get();
        auto texture = adoptGObject(gdk_texture_new_for_pixbuf(returning->snapshot.get()));
        // The picture holds its own reference, so the local one can end with this block.
        gtk_picture_set_paintable(snapshot_.gobj(), GDK_PAINTABLE(texture.get()));
    }
    snapshot_.set_visible(showsSnapshot);
    // The host is left alone while a return is set, and also when the coordinator has no engine
    // store yet; a later update() call tries again.
    if (!returning)
        if (auto* engineStore = coordinator_.engineStore())
            host_->update(tabID_, coordinator_, *engineStore);
    applyClasses();
}

void FloatingMiniPlayerView::setHovering(bool hovering) {
    isHovering_ = hovering;
    applyClasses();
}

void FloatingMiniPlayerView::applyClasses() {
    // Both classes are set from the stored flags on every call, so hover changes and media updates
    // may arrive in either order.
    setCssClass(*this, "hovering", isHovering_);
    setCssClass(*this, "hides-controls", hidesControls_);
    // Targetable whether shown yet or not: the pointer's target is picked as
    // it arrives, before the hover shows them, and a click straight after
    // would otherwise land on the player beneath instead of the button.
    controls_.set_can_target(!hidesControls_);
}

} // namespace orvane::views
