#include "models/KeyEquivalent.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace orvane {

namespace {

constexpr std::array<std::pair<const char*, KeyEquivalent::Modifier>, 4> kModifierNames{{
    {"Control", KeyEquivalent::control},
    {"Option", KeyEquivalent::option},
    {"Shift", KeyEquivalent::shift},
    {"Command", KeyEquivalent::command},
}};

constexpr std::array<const char*, 5> kNamedKeys{"Tab", "Left", "Right", "Up", "Down"};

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
        std::vector<std::string> kept;
        for (auto& part : parts)
            if (!part.empty())
                kept.push_back(part);
        kept.push_back("-");
        parts = std::move(kept);
    }
    KeyEquivalent result;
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
        if (!known)
            return std::nullopt;
    }
    for (const char* named : kNamedKeys) {
        if (keyName == named) {
            result.key = keyName;
            return result;
        }
    }
    if (keyName.size() != 1)
        return std::nullopt;
    result.key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(keyName[0]))));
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
    if (key.size() == 1)
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    else
        text += key;
    return text;
}

std::string KeyEquivalent::gtkAccelerator() const {
    std::string name;
    if (key.size() > 1) {
        name = key; // Tab and the arrows share their GDK names
    } else if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (std::isalnum(c))
            name = key;
        else if (const char* punctuation = gtkKeyName(key[0]))
            name = punctuation;
    }
    if (name.empty())
        return {};
    std::string accelerator;
    if (modifiers & command)
        accelerator += "<Control>";
    if (modifiers & control)
        accelerator += "<Super>";
    if (modifiers & option)
        accelerator += "<Alt>";
    if (modifiers & shift)
        accelerator += "<Shift>";
    return accelerator + name;
}

} // namespace orvane
