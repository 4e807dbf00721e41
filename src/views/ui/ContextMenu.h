#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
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
// it closes; `onClosed` runs then, while the parent still stands.
void popUpContextMenu(Gtk::Widget& parent, double x, double y, std::vector<ContextMenuEntry> entries,
                      const std::string& name = {}, std::function<void()> onClosed = {});

// Pops up a managed popover made for one showing, on the parent and pointing
// at `at` when given. It goes once it has closed or with its parent, whichever
// comes first, so a view rebuilt from under it (often by the popover's own
// action) never leaves a step pointing at a freed popover; while it is open
// it counts as a menu for the check below.
void popUpPopover(Gtk::Widget& parent, Gtk::Popover& popover, std::optional<Gdk::Rectangle> at = {});

// Whether a menu or popover popped up by the above is open on the widget or
// inside it.
bool contextMenuOpenWithin(Gtk::Widget& ancestor);

// The Menu key or Shift+F10, which open the menu of what has the keyboard.
bool isContextMenuKey(guint key, Gdk::ModifierType state);

// The keys of an item the keyboard reaches: Return or the space bar on the
// item itself calls `activate`, when given, the Menu key or Shift+F10 calls
// `openMenu` with the item's middle, as a secondary click there would.
void handleItemKeys(Gtk::Widget& item, std::function<void()> activate,
                    std::function<void(double, double)> openMenu);

// Closes the popover if it is open, then takes it off its parent. GTK gives
// up an open popover's grab, and the reference the grab holds, only when the
// popover is hidden: one that leaves its parent or its window while open
// lives on without a surface, and if the pointer rested on it, GTK's tooltip
// timer then asks that missing surface where the pointer is.
void takeDownPopover(Gtk::Popover& popover);

} // namespace orvane::views
