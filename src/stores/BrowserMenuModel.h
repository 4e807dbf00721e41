#pragma once

#include "models/BrowserCommandActions.h"
#include "models/KeyEquivalent.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One entry of a menu as the menu bar shows it.
struct MenuItem {
    enum class Kind { command, divider, submenu };

    Kind kind = Kind::command;
    std::string title;
    // A detailed action name: "win.new-tab" acts on the focused browser
    // window, "app.new-window" on the application, "window.close" is GTK's own.
    std::string action;
    std::optional<KeyEquivalent> keyEquivalent;
    // The keys it is pressed with here, which the menu shows and its GTK
    // accelerator takes (ShortcutDefinition::pressedKeys).
    std::optional<KeyEquivalent> pressedKeys;
    bool enabled = false;
    std::vector<MenuItem> items; // a submenu's content
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// What the "Sign Out" item reads of the process's account state.
struct AccountMenuState {
    bool hasCloudSession = false;
    bool isWorking = false;
};

// The menu bar as data: built from the focused window's command bridge (absent
// when no browser window has focus) and the account state. It keeps no state;
// the application rebuilds it when focus or the focused bridge changes.
class BrowserMenuModel {
public:
    // The shortcut in force of a remappable command, by its id ("addSplitView").
    using ShortcutLookup = std::function<std::optional<KeyEquivalent>(const std::string& id)>;

    static std::vector<Menu> build(const BrowserCommandActions* actions, const AccountMenuState& account,
                                   const ShortcutLookup& currentShortcut = storedShortcut);

    // Names of the per-window actions ("new-tab"), each published as "win.<name>".
    static const std::vector<std::string>& windowActionNames();
    // Whether a window action can run with this bridge; false without one.
    static bool isEnabled(const std::string& windowAction, const BrowserCommandActions* actions);
    // Calls the bridge member behind a window action; nothing without a bridge.
    static void perform(const std::string& windowAction, const BrowserCommandActions* actions);

    // The user's stored shortcut for a remappable command: "none" removes it,
    // a missing or empty text gives the command's default.
    static std::optional<KeyEquivalent> storedShortcut(const std::string& id);
};

} // namespace orvane
