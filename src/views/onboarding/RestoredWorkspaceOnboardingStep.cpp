/*
 * Builds the whole welcome-back screen in its constructor: a centred column of symbol, heading,
 * text and one button, held by an OnboardingReveal that fades it in. It does without
 * OnboardingSurface, so there is no card, step count or way back. The button and the reveal are
 * kept as pointers for the accessors, and a click passes control to the OnboardingModel.
 */
#include "views/onboarding/RestoredWorkspaceOnboardingStep.h"

#include "platform/Localization.h"
#include "stores/OnboardingModel.h"
#include "views/onboarding/OnboardingReveal.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/WelcomeViewsStyle.h"

#include <gtkmm/label.h>

namespace orvane::views {

RestoredWorkspaceOnboardingStep::RestoredWorkspaceOnboardingStep(OnboardingModel& onboarding)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    // The orvane-welcome classes used here go with this stylesheet, not with the onboarding one
    // the other steps load.
    WelcomeViewsStyle::install();
    set_name("initial-onboarding-restoredWorkspace");
    add_css_class("orvane-welcome-back");
    set_hexpand(true);
    set_vexpand(true);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 30);
    column->set_halign(Gtk::Align::CENTER);
    column->set_valign(Gtk::Align::CENTER);
    column->set_margin(48);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    auto* symbol = Gtk::make_managed<SymbolImage>("checkmark.icloud", 44);
    symbol->add_css_class("orvane-welcome-symbol");
    heading->append(*symbol);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Welcome back"));
    title->add_css_class("orvane-welcome-back-title");
    // GTK does not let the role change once the widget's accessibility context is realised, so it
    // is set right after creation.
    title->property_accessible_role() = Gtk::Accessible::Role::HEADING;
    heading->append(*title);
    auto* detail = Gtk::make_managed<Gtk::Label>(
        tr("Your Spaces and tabs are back, so you can pick up right where you left off."));
    detail->add_css_class("orvane-welcome-lead");
    detail->set_wrap(true);
    detail->set_justify(Gtk::Justification::CENTER);
    auto* detailColumn = Gtk::make_managed<Gtk::Box>();
    // The layout works on the children of the widget that has it, so the label needs a holder to
    // be limited to 460.
    detailColumn->set_layout_manager(MaxWidthLayout::create(460));
    detailColumn->set_halign(Gtk::Align::CENTER);
    detailColumn->append(*detail);
    heading->append(*detailColumn);
    column->append(*heading);

    startBrowsing_ = Gtk::make_managed<Gtk::Button>();
    startBrowsing_->set_name("onboarding-start-browsing");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->set_halign(Gtk::Align::CENTER);
    label->append(*Gtk::make_managed<Gtk::Label>(tr("Start Browsing")));
    label->append(*Gtk::make_managed<SymbolImage>("arrow.right", 14));
    startBrowsing_->set_child(*label);
    startBrowsing_->set_size_request(136, 36);
    startBrowsing_->set_halign(Gtk::Align::CENTER);
    buttonTreatment(*startBrowsing_, ButtonTreatment::borderedProminent);
    // Holds a reference to the model, which therefore has to outlive this screen.
    startBrowsing_->signal_clicked().connect(
        [&onboarding] { onboarding.completeRestoredWorkspaceWelcome(); });
    column->append(*startBrowsing_);

    // The column starts 10 lower and rises as it fades in. No callback is passed, as nothing waits
    // for the end.
    reveal_ = Gtk::make_managed<OnboardingReveal>(*column, 10);
    append(*reveal_);
    // Return presses the button: it has the focus. (Not the window's default
    // widget: the screen goes when it is pressed.)
    signal_map().connect([this] { startBrowsing_->grab_focus(); });
}

} // namespace orvane::views
