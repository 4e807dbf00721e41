#pragma once

#include "models/InitialOnboardingStep.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace orvane::views {

// Loads the onboarding screens' stylesheet into the default display once.
void installOnboardingStyle();

// Builds a label with the given style classes.
Gtk::Label* onboardingLabel(const std::string& text, std::initializer_list<const char*> cssClasses);

// Return presses `button` while `step` is shown: it is the window's default
// from the step's map to its unmap.
void makeDefaultWhileShown(Gtk::Widget& step, Gtk::Button& button);

// The import and Space steps' frame: a tinted backdrop over the whole window
// with the setup card centred on it. The card's left column holds the progress
// row (or the way back) above the step's controls, the right column a preview.
class OnboardingSurface : public Gtk::Box {
public:
    // No back action: the row reads "Set up your workflow" instead.
    OnboardingSurface(InitialOnboardingStep step, std::function<void()> onBack, Gtk::Widget& leading,
                      Gtk::Widget& preview);
};

// A step's symbol, title and explanation.
class OnboardingPageHeader : public Gtk::Box {
public:
    // Texts are shown as given, already localised.
    OnboardingPageHeader(const std::string& symbolName, const std::string& title, const std::string& detail);
};

// The account step's frame: the same backdrop with a smaller one-column card.
class AccountOnboardingSurface : public Gtk::Box {
public:
    static constexpr InitialOnboardingStep step = InitialOnboardingStep::account;
    // No back action: no header row, and the surface reads as "Account".
    AccountOnboardingSurface(std::function<void()> onBack, Gtk::Widget& content);
};

} // namespace orvane::views
