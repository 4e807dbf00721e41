#pragma once

#include <gtkmm/box.h>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

class OnboardingReveal;

// What the welcome tab shows: the application icon, a greeting and three
// feature boxes. Once it has faded in it asks the store to start the tour.
class WelcomeToOrvanePage : public Gtk::Box {
public:
    explicit WelcomeToOrvanePage(BrowserStore& store);

    const OnboardingReveal& reveal() const { return *reveal_; }

private:
    OnboardingReveal* reveal_ = nullptr;
};

} // namespace orvane::views
