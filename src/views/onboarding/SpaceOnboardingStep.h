#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

namespace orvane {
class BrowserStore;
class BrowserWindowModel;
} // namespace orvane

namespace orvane::views {

// The example Spaces card beside the first Space's form; it never changes.
class OnboardingSpacePreview : public Gtk::Box {
public:
    struct ExampleSpace {
        std::string name;
        std::string detail;
        std::string symbolName;
        bool isActive = false;
    };
    static std::vector<ExampleSpace> exampleSpaces();

    OnboardingSpacePreview();
};

// The first-run screen that sets up the window's first Space with the Space
// form; Back returns to the import step.
class SpaceOnboardingStep : public Gtk::Box {
public:
    explicit SpaceOnboardingStep(BrowserWindowModel& model);
};

} // namespace orvane::views
