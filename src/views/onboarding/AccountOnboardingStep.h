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
class UserStore;
} // namespace orvane

namespace orvane::views {

// The first run's account choice. Signing in needs the hosted account
// service, which is not there yet: that button is shown but unavailable, and
// "Not Now" keeps the browser on this computer without an account.
class AccountOnboardingStep : public Gtk::Box {
public:
    AccountOnboardingStep(OnboardingModel& onboarding, UserStore& userStore);
    ~AccountOnboardingStep() override;

private:
    void refresh();

    OnboardingModel& onboarding_;
    UserStore& userStore_;
    Gtk::Widget* surface_ = nullptr;
    Gtk::Button* signInButton_ = nullptr;
    Gtk::Button* notNowButton_ = nullptr;
    Gtk::Label* error_ = nullptr;
    bool hadCompletedChoice_ = false;
    ScopedConnection userStoreChanged_;
};

} // namespace orvane::views
