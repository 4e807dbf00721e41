#include "views/settings/SettingsWindow.h"

#include "views/InterfaceStyle.h"

#include <gtkmm/shortcutcontroller.h>

namespace orvane::views {

SettingsWindow::SettingsWindow(ApplicationServices& services) : view_(services) {
    set_name("settings-window");
    set_resizable(false);
    // Closing hides the window, and its owner lets it go then.
    set_hide_on_close(true);
    set_child(view_);
    set_title(Glib::ustring(SettingsTabs::title(view_.selectedTab())));
    view_.signalSelectedTabChanged().connect(
        [this] { set_title(Glib::ustring(SettingsTabs::title(view_.selectedTab()))); });
    // Escape and Ctrl+W close it, as they close the desktop's other
    // preferences windows; a shortcut field that records takes them first.
    auto keys = Gtk::ShortcutController::create();
    keys->set_name("settings-window-close-keys");
    for (const char* trigger : {"Escape", "<Control>w"})
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                                 Gtk::NamedAction::create("window.close")));
    add_controller(keys);
    appearance_.signalChanged().connect([this] { applyAppearance(); });
    signal_realize().connect([this] { applyAppearance(); });
    applyAppearance();
}

void SettingsWindow::applyAppearance() {
    InterfaceStyle::applyScheme(*this, appearance_.colorScheme());
}

} // namespace orvane::views
