#pragma once

#include "models/ShortcutDefinition.h"

#include <string>
#include <vector>

namespace orvane {

// The key caps a shortcut tooltip shows: "Option-Shift-Command-C" gives
// "⌥", "⇧", "⌘", "C", in the order the text names them.
namespace ShortcutKeyCaps {

// Caps of a command's shortcut in force, read now; none when removed.
std::vector<std::string> current(const ShortcutDefinition& command);

std::vector<std::string> caps(const std::string& shortcutText);

} // namespace ShortcutKeyCaps
} // namespace orvane
