#include "app/BrowserCommands.h"

#include <gdk/gdk.h>
#include <giomm/menuitem.h>

#include <algorithm>
#include <map>
#include <set>

namespace orvane {

namespace {

// GTK names a key beyond ASCII (Ö) by its keysym ("odiaeresis").
std::string acceleratorOf(const KeyEquivalent& keys) {
    std::string accelerator = keys.gtkAccelerator();
    if (!accelerator.empty() || keys.key.empty() ||
        g_utf8_strlen(keys.key.c_str(), static_cast<gssize>(keys.key.size())) != 1)
        return accelerator;
    const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(keys.key.c_str()));
    const char* name = gdk_keyval_name(keyval);
    return name ? keys.gtkModifiers() + name : std::string();
}

// What the built Gio model shows, apart from enabled states (the actions own those).
void describe(const std::vector<MenuItem>& items, std::vector<std::string>& shape) {
    for (const auto& item : items) {
        shape.push_back(std::to_string(static_cast<int>(item.kind)) + "|" + item.title + "|" + item.action +
                        "|" + (item.pressedKeys ? item.pressedKeys->shortcutText() : ""));
        if (item.kind == MenuItem::Kind::submenu) {
            describe(item.items, shape);
            shape.push_back("end");
        }
    }
}

Glib::RefPtr<Gio::Menu> makeMenu(const std::vector<MenuItem>& items);

void fillMenu(Gio::Menu& menu, const std::vector<MenuItem>& items) {
    // Dividers become Gio sections.
    auto section = Gio::Menu::create();
    auto flush = [&] {
        if (section->get_n_items() > 0)
            menu.append_section(section);
        section = Gio::Menu::create();
    };
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::divider:
            flush();
            break;
        case MenuItem::Kind::submenu:
            section->append_submenu(item.title, makeMenu(item.items));
            break;
        case MenuItem::Kind::command: {
            auto entry = Gio::MenuItem::create(item.title, item.action);
            if (item.pressedKeys) {
                auto accelerator = acceleratorOf(*item.pressedKeys);
                if (!accelerator.empty())
                    entry->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(accelerator));
            }
            section->append_item(entry);
            break;
        }
        }
    }
    flush();
}

Glib::RefPtr<Gio::Menu> makeMenu(const std::vector<MenuItem>& items) {
    auto menu = Gio::Menu::create();
    fillMenu(*menu, items);
    return menu;
}

void collectAccelerators(const std::vector<MenuItem>& items,
                         std::map<std::string, std::string>& accelerators) {
    for (const auto& item : items) {
        if (item.kind == MenuItem::Kind::submenu)
            collectAccelerators(item.items, accelerators);
        else if (item.kind == MenuItem::Kind::command && !item.action.empty())
            accelerators[item.action] = item.pressedKeys ? acceleratorOf(*item.pressedKeys) : "";
    }
}

// The quit shortcut belongs to its own action, so only the keyboard asks.
// The editing keys stay the field's and the page's own: a page's editor
// answers Ctrl+Z and Ctrl+C itself.
const std::set<std::string> kShortcutHandledElsewhere{"app.quit", "win.undo",  "win.redo",      "win.cut",
                                                      "win.copy", "win.paste", "win.select-all"};

} // namespace

BrowserCommands::BrowserCommands(Gtk::Application& application)
    : application_(application), root_(Gio::Menu::create()) {}

void BrowserCommands::refresh(const BrowserCommandActions* focused, const AccountMenuState& account) {
    menus_ = BrowserMenuModel::build(focused, account);
    std::vector<std::vector<std::string>> shapes;
    for (const auto& menu : menus_) {
        shapes.push_back({menu.title});
        describe(menu.items, shapes.back());
    }
    if (shapes == shapes_)
        return;
    rebuild(shapes);
    shapes_ = std::move(shapes);
    updateAccelerators();
}

void BrowserCommands::rebuild(const std::vector<std::vector<std::string>>& shapes) {
    // The bar's own items stay and only the menus whose items changed are
    // filled anew: GTK's menu bar keeps the item the pointer last entered
    // and does not forget it when the item is removed, so the next pointer
    // crossing of the bar (a find bar that opens under a resting pointer)
    // would read the removed one.
    const bool sameBar = shapes.size() == shapes_.size() &&
                         std::equal(shapes.begin(), shapes.end(), shapes_.begin(),
                                    [](const auto& a, const auto& b) { return a[0] == b[0]; });
    if (sameBar) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (shapes[i] == shapes_[i])
                continue;
            submenus_[i]->remove_all();
            fillMenu(*submenus_[i], menus_[i].items);
        }
        return;
    }
    // Only the first refresh, before any window shows the bar, lays it out.
    root_->remove_all();
    submenus_.clear();
    for (const auto& menu : menus_) {
        submenus_.push_back(makeMenu(menu.items));
        root_->append_submenu(menu.title, submenus_.back());
    }
}

void BrowserCommands::updateAccelerators() {
    std::map<std::string, std::string> accelerators;
    for (const auto& menu : menus_)
        collectAccelerators(menu.items, accelerators);
    for (const auto& [action, accelerator] : accelerators) {
        if (kShortcutHandledElsewhere.count(action))
            continue;
        std::vector<Glib::ustring> list;
        if (!accelerator.empty())
            list.push_back(accelerator);
        application_.set_accels_for_action(action, list);
    }
}

} // namespace orvane
