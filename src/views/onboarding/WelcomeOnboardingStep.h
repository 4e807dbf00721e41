#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

namespace Gtk {
class Button;
class Label;
} // namespace Gtk

namespace orvane {
class OnboardingModel;
}

namespace orvane::views {

// The first screen of the first run: a two-line headline that comes in line
// by line, and "Begin Setup", which moves on to the import step.
class WelcomeOnboardingStep : public Gtk::Box {
public:
    explicit WelcomeOnboardingStep(OnboardingModel& onboarding);
    ~WelcomeOnboardingStep() override;

    bool revealsFirstLine() const { return revealsFirstLine_; }
    bool revealsSecondLine() const { return revealsSecondLine_; }
    bool revealsAction() const { return revealsAction_; }

private:
    void startReveal();
    void setRevealed(Gtk::Widget& widget, bool& flag, const char* hiddenClass);

    Gtk::Label* firstLine_ = nullptr;
    Gtk::Label* secondLine_ = nullptr;
    Gtk::Button* action_ = nullptr;
    bool revealsFirstLine_ = false;
    bool revealsSecondLine_ = false;
    bool revealsAction_ = false;
    ScopedConnection pause_;
};

} // namespace orvane::views
