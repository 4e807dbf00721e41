/*
 * Builds the opening screen of setup and shows its parts one after another. The constructor lays
 * out two headline lines and a button, each starting with a class that hides it, and each mapping
 * of the widget focuses the button and calls startReveal. That function takes the hiding classes
 * off in order, through two chained timeouts that share the connection pause_, which unmapping
 * cuts. The button's click goes to the OnboardingModel, held by reference, so the model must
 * outlive the button.
 */
#include "views/onboarding/WelcomeOnboardingStep.h"

#include "platform/Localization.h"
#include "stores/OnboardingModel.h"
#include "views/onboarding/OnboardingSurface.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/Motion.h"
#include "views/ui/SymbolImage.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

namespace orvane::views {
namespace {

// Measured from one reveal to the next, so the button follows the first line after about 160 + 180
// = 340 ms.
constexpr unsigned firstPauseMilliseconds = 160;
constexpr unsigned secondPauseMilliseconds = 180;

} // namespace

WelcomeOnboardingStep::WelcomeOnboardingStep(OnboardingModel& onboarding) {
    installOnboardingStyle();
    set_name("initial-onboarding-welcome");
    add_css_class("onboarding-welcome");
    set_hexpand(true);
    set_vexpand(true);

    auto* layers = Gtk::make_managed<Gtk::Overlay>();
    layers->set_hexpand(true);
    layers->set_vexpand(true);

    auto* headline = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    headline->set_halign(Gtk::Align::CENTER);
    headline->set_valign(Gtk::Align::CENTER);
    firstLine_ = onboardingLabel(tr("Your browser, organized"),
                                 {"onboarding-headline", "onboarding-reveal", "hidden-line"});
    secondLine_ = onboardingLabel(tr("around your life."),
                                  {"onboarding-headline", "secondary", "onboarding-reveal", "hidden-line"});
    for (auto* line : {firstLine_, secondLine_}) {
        line->set_wrap(true);
        line->set_justify(Gtk::Justification::CENTER);
        headline->append(*line);
    }
    layers->set_child(*headline);

    auto* actionColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    actionColumn->set_halign(Gtk::Align::CENTER);
    actionColumn->set_valign(Gtk::Align::END);
    actionColumn->set_margin_bottom(62);
    action_ = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->set_halign(Gtk::Align::CENTER);
    label->append(*Gtk::make_managed<Gtk::Label>(tr("Begin Setup")));
    label->append(*Gtk::make_managed<SymbolImage>("arrow.right", 14));
    action_->set_child(*label);
    action_->set_size_request(116, -1);
    buttonTreatment(*action_, ButtonTreatment::borderedProminent);
    action_->add_css_class("orvane-large");
    action_->add_css_class("onboarding-reveal");
    action_->add_css_class("hidden-action");
    action_->set_name("onboarding-get-started");
    action_->signal_clicked().connect([&onboarding] { onboarding.completeInitialWelcome(); });
    actionColumn->append(*action_);
    layers->add_overlay(*actionColumn);
    append(*layers);

    // Return presses the button.
    makeDefaultWhileShown(*this, *action_);
    signal_map().connect([this] {
        action_->grab_focus();
        startReveal();
    });
    // A screen hidden between two steps stops there. Its button is still unrevealed, so the next
    // mapping runs the sequence from the first line again.
    signal_unmap().connect([this] { pause_.disconnect(); });
}

WelcomeOnboardingStep::~WelcomeOnboardingStep() = default;

// Safe to repeat for a part already shown: removing a class that is not there does nothing.
void WelcomeOnboardingStep::setRevealed(Gtk::Widget& widget, bool& flag, const char* hiddenClass) {
    flag = true;
    widget.remove_css_class(hiddenClass);
}

void WelcomeOnboardingStep::startReveal() {
    // The button comes last, so its flag alone tells that the whole sequence has run.
    if (revealsAction_)
        return;
    if (!animationsEnabled()) {
        // This class goes before the hiding ones, so that no styling tied to it applies as the
        // parts appear.
        for (auto* widget : {static_cast<Gtk::Widget*>(firstLine_), static_cast<Gtk::Widget*>(secondLine_),
                             static_cast<Gtk::Widget*>(action_)})
            widget->remove_css_class("onboarding-reveal");
        setRevealed(*firstLine_, revealsFirstLine_, "hidden-line");
        setRevealed(*secondLine_, revealsSecondLine_, "hidden-line");
        setRevealed(*action_, revealsAction_, "hidden-action");
        return;
    }
    setRevealed(*firstLine_, revealsFirstLine_, "hidden-line");
    pause_ = Glib::signal_timeout().connect(
        [this] {
            setRevealed(*secondLine_, revealsSecondLine_, "hidden-line");
            // From here pause_ stands for the second wait, so unmapping now holds back the button.
            // Returning false ends each timeout after one run.
            pause_ = Glib::signal_timeout().connect(
                [this] {
                    setRevealed(*action_, revealsAction_, "hidden-action");
                    return false;
                },
                secondPauseMilliseconds);
            return false;
        },
        firstPauseMilliseconds);
}

} // namespace orvane::views
