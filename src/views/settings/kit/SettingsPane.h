#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// The scrolling page of a settings tab: a column at most 640 wide, centred
// in the window, holding section titles and cards one below the other.
class SettingsPane : public Gtk::ScrolledWindow {
public:
    explicit SettingsPane(int spacing = 20);

    // The column the pane's sections go in.
    Gtk::Box& content() { return content_; }
    // Re-reads what the pane shows after any change of the preferences,
    // wherever it was made.
    void followPreferences(Preferences& preferences, std::function<void()> refresh);

private:
    Gtk::Box content_;
    ScopedConnection preferencesChanged_;
};

} // namespace orvane::views
