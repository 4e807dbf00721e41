#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane {
class UserStore;
}

namespace orvane::views {

class SettingsDivider;
class SettingsRow;

// The assistant tab's account rows: whether the hosted account is linked
// to an account one signs in with, the account store's last confirmation
// and error, and a retry of the account check while a session is held.
// They only show the store's state and call it.
class KivoAccountSection : public Gtk::Box {
public:
    explicit KivoAccountSection(UserStore& userStore);

    Gtk::Button& signInButton() { return signIn_; }
    Gtk::Button& retryButton() { return retry_; }
    Gtk::Button& unlockButton() { return unlock_; }

private:
    void refresh();

    UserStore& userStore_;
    SettingsRow* accountRow_ = nullptr;
    Gtk::Button signIn_;
    SettingsDivider* messageDivider_ = nullptr;
    Gtk::Label message_;
    SettingsDivider* errorDivider_ = nullptr;
    Gtk::Box errorLine_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label error_;
    Gtk::Button retry_;
    // While the session's keyring is locked, in place of Try Again.
    Gtk::Button unlock_;
    ScopedConnection userChanged_;
};

} // namespace orvane::views
