#pragma once

#include <gtkmm/box.h>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

// First-run onboarding over the whole window; for now a welcome and the
// button that lets the user start browsing. Its steps will replace the inside.
class InitialOnboardingCanvas : public Gtk::Box {
public:
    explicit InitialOnboardingCanvas(BrowserStore& store);
};

} // namespace orvane::views
