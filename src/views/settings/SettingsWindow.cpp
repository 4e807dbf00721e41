#include "views/settings/SettingsWindow.h"

#include "views/InterfaceStyle.h"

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
    appearance_.signalChanged().connect([this] { applyAppearance(); });
    signal_realize().connect([this] { applyAppearance(); });
    applyAppearance();
}

void SettingsWindow::applyAppearance() {
    InterfaceStyle::applyScheme(*this, appearance_.colorScheme());
}

} // namespace orvane::views
