#pragma once

#include <optional>
#include <string>

namespace orvane {

// A menu key equivalent: one key and the modifiers held with it. Shortcut text
// names the modifiers "Control", "Option", "Shift", "Command" in that order,
// then the key, joined by "-" ("Shift-Command-T", "Control-Shift--").
struct KeyEquivalent {
    enum Modifier : unsigned { control = 1, option = 2, shift = 4, command = 8 };

    // One lower-case character (any letter, "ö" too), or "Tab", "Left",
    // "Right", "Up", "Down", "PageUp", "PageDown".
    std::string key;
    unsigned modifiers = 0;

    // Parses shortcut text; empty text, "None" and malformed text give nothing.
    static std::optional<KeyEquivalent> fromShortcutText(const std::string& text);

    // The shortcut text of this key equivalent (the key upper-cased).
    std::string shortcutText() const;
    // The digit 1 to 9 of a chord that holds exactly `modifiers`, else 0.
    int digit(unsigned modifiers) const;

    // The GTK accelerator of keys as pressed (ShortcutDefinition::pressedKeys):
    // Command is Ctrl, Control is Super, Option is Alt. Empty when the key has
    // no GTK name here: a key beyond ASCII is named by its keysym, which only
    // GDK knows (the menus ask it).
    std::string gtkAccelerator() const;
    // The modifiers' part of it ("<Control><Alt>").
    std::string gtkModifiers() const;

    bool operator==(const KeyEquivalent&) const = default;
};

} // namespace orvane
