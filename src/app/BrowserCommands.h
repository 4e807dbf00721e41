#pragma once

#include "services/window/BrowserMenuModel.h"

#include <giomm/menu.h>
#include <gtkmm/application.h>

#include <vector>

namespace orvane {

// The menu bar of the application as a Gio::Menu, rebuilt from the menu model
// whenever focus or the focused window's bridge changes. Items name "win."
// actions, which GTK resolves in the focused window, so without a focused
// browser window they are disabled.
class BrowserCommands {
public:
    explicit BrowserCommands(Gtk::Application& application);

    Glib::RefPtr<Gio::Menu> model() const { return root_; }
    void refresh(const BrowserCommandActions* focused, const AccountMenuState& account);
    // The menus of the last refresh.
    const std::vector<Menu>& menus() const { return menus_; }

private:
    void rebuild();
    void updateAccelerators();

    Gtk::Application& application_;
    Glib::RefPtr<Gio::Menu> root_;
    std::vector<Menu> menus_;
    std::vector<std::string> shape_; // titles, actions and keys of the built model
};

} // namespace orvane
