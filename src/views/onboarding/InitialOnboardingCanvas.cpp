/*
 * Shows the view for the model's current onboarding step, one at a time. A change of the step
 * signal leads to update, which drops the old view and builds a new one, so a step view keeps
 * nothing once it has been left.
 */
#include "views/onboarding/InitialOnboardingCanvas.h"

#include "stores/BrowserWindowModel.h"
#include "stores/OnboardingModel.h"
#include "stores/UserStore.h"
#include "views/onboarding/AccountOnboardingStep.h"
#include "views/onboarding/ImportOnboardingStep.h"
#include "views/onboarding/RestoredWorkspaceOnboardingStep.h"
#include "views/onboarding/SpaceOnboardingStep.h"
#include "views/onboarding/WelcomeOnboardingStep.h"

namespace orvane::views {

InitialOnboardingCanvas::InitialOnboardingCanvas(BrowserWindowModel& model, UserStore& userStore)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(model), onboarding_(model.onboarding()),
      userStore_(userStore) {
    set_name("initial-onboarding-canvas");
    set_hexpand(true);
    set_vexpand(true);
    stepChanged_ = onboarding_.initialOnboardingStep.signalChanged().connect([this] { update(); });
    // Shows the step that is already current, without waiting for a change.
    update();
}

InitialOnboardingCanvas::~InitialOnboardingCanvas() = default;

void InitialOnboardingCanvas::update() {
    const auto step = onboarding_.initialOnboardingStep();
    // A repeated step keeps its view, and with it the user's choices there.
    if (shownStep_ && *shownStep_ == step)
        return;
    shownStep_ = step;
    if (stepView_) {
        // The box holds the managed view, so removing it can destroy it, even during a call the
        // view itself made into the model. ImportOnboardingStep checks its lifetime token for
        // this.
        remove(*stepView_);
        stepView_ = nullptr;
    }
    if (!step)
        return;
    switch (*step) {
    case InitialOnboardingStep::welcome:
        stepView_ = Gtk::make_managed<WelcomeOnboardingStep>(onboarding_);
        break;
    case InitialOnboardingStep::importData:
        stepView_ = Gtk::make_managed<ImportOnboardingStep>(onboarding_, model_.bookmarkImport());
        break;
    case InitialOnboardingStep::space:
        stepView_ = Gtk::make_managed<SpaceOnboardingStep>(model_);
        break;
    case InitialOnboardingStep::account:
        stepView_ = Gtk::make_managed<AccountOnboardingStep>(onboarding_, userStore_);
        break;
    case InitialOnboardingStep::restoredWorkspace:
        stepView_ = Gtk::make_managed<RestoredWorkspaceOnboardingStep>(onboarding_);
        break;
    case InitialOnboardingStep::tour:
        // The browser is back; the tour shows over it.
        break;
    }
    // Still null for the tour, which leaves the canvas empty.
    if (stepView_)
        append(*stepView_);
}

} // namespace orvane::views
