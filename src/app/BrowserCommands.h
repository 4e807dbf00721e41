#pragma once

#include "stores/BrowserMenuModel.h"

#include <giomm/menu.h>
#include <gtkmm/application.h>

#include <vector>

namespace orvane {

// The menu bar of the application as a Gio::Menu, brought up to date from the
// menu model whenever focus or the focused window's bridge changes (the bar's
// menus stay, their items are filled anew). Items name "win."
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
    void rebuild(const std::vector<std::vector<std::string>>& shapes);
    void updateAccelerators();

    Gtk::Application& application_;
    Glib::RefPtr<Gio::Menu> root_;
    std::vector<Glib::RefPtr<Gio::Menu>> submenus_; // one for each menu of the bar
    std::vector<Menu> menus_;
    // Each menu's title, then its items' titles, actions and keys, as built.
    std::vector<std::vector<std::string>> shapes_;
};

} // namespace orvane
