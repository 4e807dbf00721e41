/*
 * Turns shortcut text into a key with modifier bits, and turns those back into shortcut text or
 * into a GTK accelerator. Parsing splits at "-", reads every part but the last as a modifier and
 * lower-cases a single-character key; shortcutText goes the other way and upper-cases it. Both
 * check isNamedKey first, so names such as "Tab" keep their spelling.
 */
#include "models/KeyEquivalent.h"

#include <glib.h>

#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// shortcutText writes modifiers in this order, while parsing takes them in any order:
// "Command-Shift-T" is written back as "Shift-Command-T".
constexpr std::array<std::pair<const char*, KeyEquivalent::Modifier>, 4> kModifierNames{{
    {"Control", KeyEquivalent::control},
    {"Option", KeyEquivalent::option},
    {"Shift", KeyEquivalent::shift},
    {"Command", KeyEquivalent::command},
}};

// The match is case-sensitive: "tab" is no named key and, being three characters long, is refused
// by the parser.
constexpr std::array<const char*, 7> kNamedKeys{"Tab", "Left", "Right", "Up", "Down", "PageUp", "PageDown"};

// F1 to F12, which GDK names the same way.
bool isFunctionKey(const std::string& key) {
    // The length check leaves a lone "F" to be treated as an ordinary letter.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F')
        return false;
    int number = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i])))
            return false;
        number = number * 10 + (key[i] - '0');
    }
    // The test for a leading zero refuses "F01", which would otherwise count as 1; "F13" fails the
    // range.
    return key[1] != '0' && number >= 1 && number <= 12;
}

bool isNamedKey(const std::string& key) {
    for (const char* named : kNamedKeys)
        if (key == named)
            return true;
    return isFunctionKey(key);
}

// The text's one character (Ö is two bytes), or nothing.
std::optional<gunichar> singleCharacter(const std::string& text) {
    // Validated first, because the GLib calls that count and read characters expect valid UTF-8.
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) != 1)
        return std::nullopt;
    return g_utf8_get_char(text.c_str());
}

std::string utf8(gunichar character) {
    char buffer[8] = {};
    // g_unichar_to_utf8 writes no terminator and returns the byte count, which sets the string's
    // length.
    return std::string(buffer, static_cast<std::size_t>(g_unichar_to_utf8(character, buffer)));
}

// Keeps empty parts: "Command--" gives "Command", "" and "", and the empty last part tells the
// parser that the key is minus.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '-') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// GDK key names of the punctuation keys the menus use.
const char* gtkKeyName(char c) {
    switch (c) {
    case '=':
        return "equal";
    case '-':
        return "minus";
    case '+':
        return "plus";
    case '.':
        return "period";
    case ',':
        return "comma";
    case '[':
        return "bracketleft";
    case ']':
        return "bracketright";
    case '/':
        return "slash";
    case '\\':
        return "backslash";
    case ';':
        return "semicolon";
    case '\'':
        return "apostrophe";
    case '`':
        return "grave";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<KeyEquivalent> KeyEquivalent::fromShortcutText(const std::string& text) {
    if (text.empty() || text == "None")
        return std::nullopt;
    std::vector<std::string> parts = split(text);
    // A trailing "-" is the minus key itself: "Command--".
    if (parts.back().empty()) {
        // Drops the empty parts and puts the key back, so "Command--" ends as "Command" and "-".
        std::vector<std::string> kept;
        for (auto& part : parts)
            if (!part.empty())
                kept.push_back(part);
        kept.push_back("-");
        parts = std::move(kept);
    }
    KeyEquivalent result;
    // A copy, since pop_back destroys the element.
    const std::string keyName = parts.back();
    parts.pop_back();
    for (const auto& name : parts) {
        bool known = false;
        for (const auto& [modifierName, modifier] : kModifierNames) {
            if (name == modifierName) {
                result.modifiers |= modifier;
                known = true;
            }
        }
        // An empty part between dashes matches no name either, so "Shift--T" is refused.
        if (!known)
            return std::nullopt;
    }
    if (isNamedKey(keyName)) {
        result.key = keyName;
        return result;
    }
    const auto character = singleCharacter(keyName);
    if (!character)
        return std::nullopt;
    // Lower-casing makes "Command-T" and "Command-t" compare equal. An upper-case letter does not
    // add Shift.
    result.key = utf8(g_unichar_tolower(*character));
    return result;
}

std::string KeyEquivalent::shortcutText() const {
    std::string text;
    for (const auto& [name, modifier] : kModifierNames) {
        if (modifiers & modifier) {
            text += name;
            text += '-';
        }
    }
    const auto character = isNamedKey(key) ? std::nullopt : singleCharacter(key);
    // A minus key with Command gives "Command--", which fromShortcutText reads back. A named key
    // is written unchanged.
    text += character ? utf8(g_unichar_toupper(*character)) : key;
    return text;
}

// The modifiers must match exactly: Command with "3" gives 3 when held is command, but
// Shift-Command with "3" gives 0.
int KeyEquivalent::digit(unsigned held) const {
    return modifiers == held && key.size() == 1 && key[0] >= '1' && key[0] <= '9' ? key[0] - '0' : 0;
}

std::string KeyEquivalent::gtkAccelerator() const {
    std::string name;
    // The page keys come before the isNamedKey branch, which would accept them too but pass on
    // names without GDK's underscore.
    if (key == "PageUp") {
        name = "Page_Up";
    } else if (key == "PageDown") {
        name = "Page_Down";
    } else if (isNamedKey(key)) {
        name = key; // Tab, the arrows and F1 to F12 share their GDK names
    } else if (key.size() == 1) {
        // isalnum is undefined for negative values, which a plain char may hold. A key such as "ö"
        // is two bytes long and never gets here, so its name stays empty.
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (std::isalnum(c))
            name = key;
        else if (const char* punctuation = gtkKeyName(key[0]))
            name = punctuation;
    }
    // Without a key name the modifiers are dropped as well, so callers see an empty text rather
    // than "<Control>" alone. With one, Shift-Command-T gives "<Control><Shift>t".
    if (name.empty())
        return {};
    return gtkModifiers() + name;
}

std::string KeyEquivalent::gtkModifiers() const {
    std::string accelerator;
    if (modifiers & command)
        accelerator += "<Control>";
    if (modifiers & control)
        accelerator += "<Super>";
    if (modifiers & option)
        accelerator += "<Alt>";
    if (modifiers & shift)
        accelerator += "<Shift>";
    return accelerator;
}

} // namespace orvane
