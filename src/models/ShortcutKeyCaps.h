#pragma once

#include "models/ShortcutDefinition.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The key caps a shortcut shows, as the keys are pressed here and named as
// GTK's menus name them, in their order: "Option-Shift-Command-C" gives
// "Shift", "Ctrl", "Alt", "C". Command is Ctrl and Option is Alt; Control is
// Ctrl where Ctrl reaches it (ShortcutDefinition::pressedKeys), else Super.
namespace ShortcutKeyCaps {

// Caps of a command's shortcut in force, read now; none when removed.
std::vector<std::string> current(const ShortcutDefinition& command, const Preferences& preferences);

std::vector<std::string> caps(const std::string& shortcutText, const Preferences& preferences);
// Caps of one of the program's fixed chords, which hold no Control
// ("Command-T"): which key a Control chord takes depends on the shortcuts in
// force, so those go through the preferences.
std::vector<std::string> caps(const std::string& shortcutText);

// The Space gesture, Control with a digit, is pressed as Alt with the digit.
std::vector<std::string> spaceDigit(const std::string& digits);

// Caps as one text, "Ctrl+T".
std::string joined(const std::vector<std::string>& caps);

// A shortcut text as one line of caps ("Shift+Ctrl+T"); text that is no
// shortcut ("None", a malformed stored value) as it stands.
std::string shown(const std::string& shortcutText, const Preferences& preferences);

// Text a user typed as a chord, "ctrl+shift+t" or "Shift + Ctrl + T", in the
// shown form of those keys ("Shift+Ctrl+T"); nothing when it does not read
// as one.
std::optional<std::string> typedChord(const std::string& text);

} // namespace ShortcutKeyCaps
} // namespace orvane
