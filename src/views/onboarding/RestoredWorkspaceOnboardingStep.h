#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace orvane {
class OnboardingModel;
}

namespace orvane::views {

class OnboardingReveal;

// "Welcome back" after a workspace came back from iCloud during an unfinished
// first run; its one button ends onboarding and brings back the browser.
class RestoredWorkspaceOnboardingStep : public Gtk::Box {
public:
    explicit RestoredWorkspaceOnboardingStep(OnboardingModel& onboarding);

    Gtk::Button& startBrowsingButton() { return *startBrowsing_; }
    const OnboardingReveal& reveal() const { return *reveal_; }

private:
    Gtk::Button* startBrowsing_ = nullptr;
    OnboardingReveal* reveal_ = nullptr;
};

} // namespace orvane::views
