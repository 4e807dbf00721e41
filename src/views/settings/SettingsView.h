#pragma once

#include "models/SettingsTab.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <map>

namespace orvane {
class ApplicationServices;
}

namespace orvane::views {

// The Settings window's content: a bar of the nine tab buttons over the
// selected tab's pane, at one fixed size for every tab.
class SettingsView : public Gtk::Box {
public:
    explicit SettingsView(ApplicationServices& services);

    SettingsTab selectedTab() const { return selectedTab_; }
    void selectTab(SettingsTab tab);
    // The tabs offered, in tab order.
    std::vector<SettingsTab> tabs() const;
    sigc::signal<void()>& signalSelectedTabChanged() { return selectedTabChanged_; }

private:
    void addTab(SettingsTab tab, Gtk::Widget& pane);

    Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Stack stack_;
    std::map<SettingsTab, Gtk::ToggleButton*> buttons_;
    SettingsTab selectedTab_ = SettingsTab::general;
    sigc::signal<void()> selectedTabChanged_;
};

} // namespace orvane::views
