#pragma once

#include <string>
#include <vector>

namespace orvane {

// The key caps a shortcut tooltip shows: "Option-Shift-Command-C" gives
// "⌥", "⇧", "⌘", "C", in the order the text names them.
namespace ShortcutKeyCaps {

// Caps of a remappable command as the user has set it now: the text stored
// under "OrvaneShortcut." + rawValue, "none" for a removed shortcut, the
// default text when nothing is stored.
std::vector<std::string> current(const std::string& rawValue, const std::string& defaultShortcut);

std::vector<std::string> caps(const std::string& shortcutText);

} // namespace ShortcutKeyCaps
} // namespace orvane
