#pragma once

#include "models/ShortcutDefinition.h"

#include <string>
#include <vector>

namespace orvane {

// The key caps a shortcut shows, as the keys are pressed here and in the
// order GTK's menus name them: "Option-Shift-Command-C" gives "Shift", "Ctrl",
// "Alt", "C" (Command is Ctrl, Option is Alt, Control is Super).
namespace ShortcutKeyCaps {

// Caps of a command's shortcut in force, read now; none when removed.
std::vector<std::string> current(const ShortcutDefinition& command, const Preferences& preferences);

std::vector<std::string> caps(const std::string& shortcutText);

// The Space gesture, Control with a digit, is pressed as Alt with the digit.
std::vector<std::string> spaceDigit(const std::string& digits);

// Caps as one text, "Ctrl+T".
std::string joined(const std::vector<std::string>& caps);

} // namespace ShortcutKeyCaps
} // namespace orvane
