/*
 * Builds a clickable card with a dismiss button laid over its trailing end, and routes each one's
 * click to its own callback from the constructor. Pointer enter and leave both go through
 * hoverChanged, which keeps the button's visibility and the card's highlight class in step.
 * Neither click hides the banner here; that is up to the callbacks.
 */
#include "views/ui/WhatsNewBanner.h"

#include "platform/Localization.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ShellOverlayStyle.h"

#include <gtkmm/eventcontrollermotion.h>

namespace orvane::views {

WhatsNewBanner::WhatsNewBanner(std::function<void()> action, std::function<void()> dismiss)
    : action_(std::move(action)), dismiss_(std::move(dismiss)) {
    installShellOverlayStyle();
    set_hexpand(true);

    symbol_.add_css_class("orvane-accent");
    label_.set_text(tr("See What's New"));
    label_.set_single_line_mode(true);
    row_.set_halign(Gtk::Align::CENTER);
    row_.set_valign(Gtk::Align::CENTER);
    row_.append(symbol_);
    row_.append(label_);
    card_.set_child(row_);
    card_.add_css_class("orvane-sidebar-card");
    buttonTreatment(card_, ButtonTreatment::plain);
    card_.set_name("sidebar-whats-new-banner");
    card_.set_tooltip_text(tr("Orvane updated \u2014 see what's new"));
    // Calling an empty std::function throws, so a banner made without an action ignores the click.
    card_.signal_clicked().connect([this] {
        if (action_)
            action_();
    });
    set_child(card_);

    dismissButton_.set_child(dismissSymbol_);
    dismissButton_.add_css_class("orvane-card-dismiss");
    buttonTreatment(dismissButton_, ButtonTreatment::plain);
    dismissButton_.set_name("sidebar-whats-new-dismiss");
    dismissButton_.set_tooltip_text(tr("Dismiss"));
    dismissButton_.set_halign(Gtk::Align::END);
    dismissButton_.set_valign(Gtk::Align::CENTER);
    dismissButton_.set_margin_end(8);
    dismissButton_.set_visible(false);
    dismissButton_.signal_clicked().connect([this] {
        if (dismiss_)
            dismiss_();
    });
    // As an overlay child the button is the card's sibling, not its descendant, so pressing it
    // does not also click the card.
    add_overlay(dismissButton_);

    // The controller watches the whole overlay: moving from the card onto the dismiss button is
    // not a leave, which would hide the button just as the pointer reached it.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { hoverChanged(true); });
    motion->signal_leave().connect([this] { hoverChanged(false); });
    add_controller(motion);
}

void WhatsNewBanner::hoverChanged(bool inside) {
    isHovering_ = inside;
    dismissButton_.set_visible(inside);
    if (inside)
        card_.add_css_class("hovering");
    else
        card_.remove_css_class("hovering");
}

} // namespace orvane::views
