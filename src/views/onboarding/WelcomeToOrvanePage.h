#pragma once

#include <gtkmm/box.h>

namespace orvane {
class InitialTourModel;
class Preferences;
} // namespace orvane

namespace orvane::views {

class OnboardingReveal;

// What the welcome tab shows: the application icon, a greeting and three
// feature boxes. Once it has faded in it asks the window's tour to start.
class WelcomeToOrvanePage : public Gtk::Box {
public:
    // The keys it names are the shortcuts in force as it is made.
    WelcomeToOrvanePage(InitialTourModel& tour, const Preferences& preferences);

    const OnboardingReveal& reveal() const { return *reveal_; }

private:
    OnboardingReveal* reveal_ = nullptr;
};

} // namespace orvane::views
