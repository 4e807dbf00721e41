/*
 * Opens popovers parented to a widget by hand and detaches them on close or when that widget is
 * destroyed. popUpContextMenu() turns entries into a menu model and an action group, then hands
 * over to popUpPopover(), which also keeps the list that contextMenuOpenWithin() searches. Entry
 * actions and the detaching after a close wait for idle callbacks, so they run once the signal
 * behind them has finished.
 */
#include "views/ui/ContextMenu.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popovermenu.h>

#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

namespace orvane::views {

namespace {

constexpr const char* groupName = "context-menu";

// Holds plain pointers and owns nothing; popUpPopover() adds to it, and both closing and
// destruction remove.
std::vector<Gtk::Popover*>& openMenus() {
    static std::vector<Gtk::Popover*> menus;
    return menus;
}

void forgetMenu(Gtk::Popover* popover) {
    auto& menus = openMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), popover), menus.end());
}

// `next` is shared through the recursion because all actions live in one flat group. An entry, a
// submenu of two and a last entry become entry0, entry1, entry2 and entry3; the submenu's own row
// takes no number, and its action is not used.
Glib::RefPtr<Gio::Menu> buildMenu(const std::vector<ContextMenuEntry>& entries,
                                  const Glib::RefPtr<Gio::SimpleActionGroup>& group, int& next) {
    auto menu = Gio::Menu::create();
    for (const auto& entry : entries) {
        if (!entry.submenu.empty()) {
            menu->append_submenu(entry.title, buildMenu(entry.submenu, group, next));
            continue;
        }
        const std::string name = "entry" + std::to_string(next++);
        // The action is copied, so the entries need not outlive this call. An empty one still
        // gives a row, which does nothing when chosen.
        group->add_action(name, [action = entry.action] {
            // After the menu's own click: the action may redraw the menu's parent away.
            if (action)
                Glib::signal_idle().connect_once(action, Glib::PRIORITY_HIGH_IDLE);
        });
        menu->append(entry.title, std::string(groupName) + "." + name);
    }
    return menu;
}

// The modifiers a key's meaning depends on; locks and pointer buttons left out.
Gdk::ModifierType heldModifiers(Gdk::ModifierType state) {
    return state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                    Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
}

} // namespace

void popUpContextMenu(Gtk::Widget& parent, double x, double y, std::vector<ContextMenuEntry> entries,
                      const std::string& name, std::function<void()> onClosed) {
    auto group = Gio::SimpleActionGroup::create();
    int next = 0;
    auto menu = buildMenu(entries, group, next);
    // Takes the place of an earlier menu's group on this parent, which is why numbering can
    // restart at 0.
    parent.insert_action_group(groupName, group);
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    if (!name.empty())
        popover->set_name(name);
    popover->set_has_arrow(false);
    // Connected ahead of the handler in popUpPopover(), so onClosed runs while the menu still
    // counts as open.
    if (onClosed)
        popover->signal_closed().connect(std::move(onClosed));
    popUpPopover(parent, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
}

// The popover must not have a parent yet. Detaching frees a managed popover if nothing else holds
// it, while one that is a member of its owner is just detached.
void popUpPopover(Gtk::Widget& parent, Gtk::Popover& popover, std::optional<Gdk::Rectangle> at) {
    auto* shown = &popover;
    popover.set_parent(parent);
    if (at)
        popover.set_pointing_to(*at);
    // A parent redrawn away while the popover is open takes it along; neither
    // step touches a popover that has already gone.
    auto unparent = sigc::track_obj([shown] { takeDownPopover(*shown); }, popover);
    parent.signal_destroy().connect(unparent);
    // The popover stops counting as open at once, but detaching could free it in the middle of its
    // own signal and so waits for idle.
    popover.signal_closed().connect([shown, unparent] {
        forgetMenu(shown);
        Glib::signal_idle().connect_once(unparent);
    });
    // Covers a popover destroyed without closing, which would leave a dangling pointer in the
    // list.
    popover.signal_destroy().connect([shown] { forgetMenu(shown); });
    openMenus().push_back(shown);
    popover.popup();
}

bool contextMenuOpenWithin(Gtk::Widget& ancestor) {
    for (auto* menu : openMenus()) {
        auto* parent = menu->get_parent();
        // is_ancestor() does not count a widget as its own ancestor, hence the separate
        // comparison.
        if (parent && (parent == &ancestor || parent->is_ancestor(ancestor)))
            return true;
    }
    return false;
}

// Can be called again on the same popover, since each step is skipped when there is nothing to
// undo. The parent is looked up after popdown(), which may run closed handlers.
void takeDownPopover(Gtk::Popover& popover) {
    if (popover.get_visible())
        popover.popdown();
    if (popover.get_parent())
        popover.unparent();
}

bool isContextMenuKey(guint key, Gdk::ModifierType state) {
    const auto mods = heldModifiers(state);
    // Modifiers must match exactly: Shift+F10 counts with Caps Lock on, Ctrl+Shift+F10 does not.
    return (key == GDK_KEY_Menu && mods == Gdk::ModifierType{}) ||
           (key == GDK_KEY_F10 && mods == Gdk::ModifierType::SHIFT_MASK);
}

void handleItemKeys(Gtk::Widget& item, std::function<void()> activate,
                    std::function<void(double, double)> openMenu) {
    auto keys = Gtk::EventControllerKey::create();
    // The handler refers to `item`, which owns the controller. openMenu must be callable; with an
    // empty activate, the activation keys pass on unhandled.
    keys->signal_key_pressed().connect(
        [&item, activate = std::move(activate), openMenu = std::move(openMenu)](guint key, guint,
                                                                                Gdk::ModifierType state) {
            if (isContextMenuKey(key, state)) {
                // A key press has no pointer position, so the menu opens at the item's centre:
                // (100, 20) for an item of 200 by 40.
                openMenu(item.get_width() / 2.0, item.get_height() / 2.0);
                return true;
            }
            const auto mods = heldModifiers(state);
            const bool activates = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter ||
                                   key == GDK_KEY_ISO_Enter || key == GDK_KEY_space ||
                                   key == GDK_KEY_KP_Space;
            // On a button inside the item the key is the button's.
            if (activates && mods == Gdk::ModifierType{} && item.has_focus() && activate) {
                activate();
                return true;
            }
            return false;
        },
        false);
    item.add_controller(keys);
}

} // namespace orvane::views
