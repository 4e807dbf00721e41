#include "views/onboarding/InitialOnboardingCanvas.h"

#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "views/onboarding/RestoredWorkspaceOnboardingStep.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane::views {

InitialOnboardingCanvas::InitialOnboardingCanvas(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), store_(store) {
    set_name("initial-onboarding-canvas");
    add_css_class("orvane-window-backdrop");
    set_valign(Gtk::Align::FILL);
    set_halign(Gtk::Align::FILL);
    stepObserver_ = store.initialOnboardingStep.signalChanged().connect([this] { showStep(); });
    showStep();
}

InitialOnboardingCanvas::~InitialOnboardingCanvas() {
    stepObserver_.disconnect();
}

void InitialOnboardingCanvas::showStep() {
    const bool restored = store_.initialOnboardingStep() == InitialOnboardingStep::restoredWorkspace;
    if (stepView_ && restored == showsRestoredWorkspace_)
        return;
    if (stepView_)
        remove(*stepView_);
    showsRestoredWorkspace_ = restored;
    if (restored) {
        stepView_ = Gtk::make_managed<RestoredWorkspaceOnboardingStep>(store_);
        append(*stepView_);
        return;
    }
    auto* placeholder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    placeholder->set_vexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Welcome to Orvane"));
    title->add_css_class("orvane-onboarding-title");
    title->set_vexpand(true);
    title->set_valign(Gtk::Align::END);
    auto* startBrowsing = Gtk::make_managed<Gtk::Button>(tr("Start Browsing"));
    startBrowsing->set_name("onboarding-start-browsing");
    startBrowsing->set_halign(Gtk::Align::CENTER);
    startBrowsing->set_vexpand(true);
    startBrowsing->set_valign(Gtk::Align::START);
    startBrowsing->signal_clicked().connect([this] { store_.passInitialOnboardingPlaceholder(); });
    placeholder->append(*title);
    placeholder->append(*startBrowsing);
    stepView_ = placeholder;
    append(*stepView_);
}

} // namespace orvane::views
