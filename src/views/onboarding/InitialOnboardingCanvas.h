#pragma once

#include <gtkmm/box.h>
#include <sigc++/connection.h>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

// First-run onboarding over the whole window: the view of the current
// blocking step; a welcome and the button that lets the user start browsing
// stand in for the setup steps.
class InitialOnboardingCanvas : public Gtk::Box {
public:
    explicit InitialOnboardingCanvas(BrowserStore& store);
    ~InitialOnboardingCanvas() override;

private:
    void showStep();

    BrowserStore& store_;
    Gtk::Widget* stepView_ = nullptr;
    bool showsRestoredWorkspace_ = false;
    sigc::connection stepObserver_;
};

} // namespace orvane::views
