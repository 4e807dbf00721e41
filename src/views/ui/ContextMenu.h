#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::views {

// One entry of a right-click menu: an action, or a submenu of entries.
struct ContextMenuEntry {
    std::string title;
    std::function<void()> action;
    std::vector<ContextMenuEntry> submenu;
};

// Pops a menu of the entries up at a point of the widget. The menu goes once
// it closes.
void popUpContextMenu(Gtk::Widget& parent, double x, double y, std::vector<ContextMenuEntry> entries,
                      const std::string& name = {});

// Whether a menu popped up by the above is open on the widget or inside it.
bool contextMenuOpenWithin(Gtk::Widget& ancestor);

} // namespace orvane::views
