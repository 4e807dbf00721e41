#pragma once

#include "models/ShortcutDefinition.h"

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// An icon button of the assistant's top bar: a 34 x 34 square that takes
// clicks everywhere, with a hover fill and a tooltip that names the command's
// current keys when it has a shortcut.
class AISidebarTopBarIconButton : public Gtk::Button {
public:
    AISidebarTopBarIconButton(const std::string& symbolName, const std::string& helpText, int iconSize,
                              std::optional<ShortcutDefinition> shortcut, const Preferences& preferences,
                              std::function<void()> action);
};

} // namespace orvane::views
