#pragma once

#include "models/InitialOnboardingStep.h"
#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <optional>

namespace orvane {
class BrowserWindowModel;
class OnboardingModel;
class UserStore;
} // namespace orvane

namespace orvane::views {

// The first-run steps that block browsing, over the whole window: it shows
// the current step's screen and nothing of its own. A new step gets a newly
// built screen, so coming back to a step starts it afresh.
class InitialOnboardingCanvas : public Gtk::Box {
public:
    InitialOnboardingCanvas(BrowserWindowModel& model, UserStore& userStore);
    ~InitialOnboardingCanvas() override;

    // The screen shown, none for the tour and when no step is shown.
    Gtk::Widget* stepView() const { return stepView_; }

private:
    void update();

    BrowserWindowModel& model_;
    OnboardingModel& onboarding_;
    UserStore& userStore_;
    std::optional<std::optional<InitialOnboardingStep>> shownStep_;
    Gtk::Widget* stepView_ = nullptr;
    ScopedConnection stepChanged_;
};

} // namespace orvane::views
