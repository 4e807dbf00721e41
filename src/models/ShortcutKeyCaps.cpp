#include "models/ShortcutKeyCaps.h"

#include "models/KeyEquivalent.h"
#include "platform/UnicodeText.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <map>

namespace orvane::ShortcutKeyCaps {

namespace {

// The modifiers in the desktop's order (Shift+Ctrl+Alt+Super), each with the
// name the shortcut text gives it and its cap.
struct ModifierCap {
    KeyEquivalent::Modifier modifier;
    const char* name;
    const char* cap;
};
constexpr std::array<ModifierCap, 4> kModifiers{{
    {KeyEquivalent::shift, "Shift", "Shift"},
    {KeyEquivalent::command, "Command", "Ctrl"},
    {KeyEquivalent::option, "Option", "Alt"},
    {KeyEquivalent::control, "Control", "Super"},
}};

// A key's cap as GTK's accelerator labels name it ("Tab", "Left", "Page Up").
std::string keyCap(const std::string& key) {
    static const std::map<std::string, std::string> named = {
        {"Tab", "Tab"},   {"Left", "Left"},      {"Right", "Right"},        {"Up", "Up"},
        {"Down", "Down"}, {"PageUp", "Page Up"}, {"PageDown", "Page Down"},
    };
    if (auto it = named.find(key); it != named.end())
        return it->second;
    gchar* upper = g_utf8_strup(key.c_str(), -1);
    std::string result = upper;
    g_free(upper);
    return result;
}

// The caps of keys as pressed (ShortcutDefinition::pressedKeys).
std::vector<std::string> pressedCaps(const KeyEquivalent& pressed) {
    std::vector<std::string> result;
    for (const auto& modifier : kModifiers)
        if (pressed.modifiers & modifier.modifier)
            result.push_back(modifier.cap);
    result.push_back(keyCap(pressed.key));
    return result;
}

std::vector<std::string> parts(const std::string& shortcutText) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        std::size_t dash = shortcutText.find('-', start);
        result.push_back(
            shortcutText.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // A trailing "-" is the minus key: "Command--" is Command and "-".
    if (result.back().empty()) {
        result.erase(std::remove(result.begin(), result.end(), std::string()), result.end());
        result.push_back("-");
    }
    return result;
}

// The chord a text names, its key as written ("Escape" too, which the window
// matches though no menu can carry it); nothing when a modifier's name is
// not one of the four.
std::optional<KeyEquivalent> chordOf(const std::vector<std::string>& parts) {
    KeyEquivalent chord{parts.back(), 0};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto known = std::find_if(kModifiers.begin(), kModifiers.end(),
                                  [&](const ModifierCap& modifier) { return parts[i] == modifier.name; });
        if (known == kModifiers.end())
            return std::nullopt;
        chord.modifiers |= known->modifier;
    }
    return chord;
}

// A text that names no chord, part by part: the known modifiers first, in
// the desktop's order, the rest upper-cased as they stand.
std::vector<std::string> literalCaps(std::vector<std::string> parts) {
    auto rank = [](const std::string& part) {
        auto known = std::find_if(kModifiers.begin(), kModifiers.end(),
                                  [&](const ModifierCap& modifier) { return part == modifier.name; });
        return static_cast<int>(known - kModifiers.begin());
    };
    std::stable_sort(parts.begin(), parts.end() - 1,
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::vector<std::string> result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int at = rank(parts[i]);
        result.push_back(i + 1 < parts.size() && at < static_cast<int>(kModifiers.size())
                             ? kModifiers[static_cast<std::size_t>(at)].cap
                             : keyCap(parts[i]));
    }
    return result;
}

// No key press makes a text this long; a longer one, from a damaged or
// hand-edited file, is shown cut, since a label of the whole of it can take
// minutes to lay out.
constexpr std::size_t longestShownText = 48;

std::string clipped(const std::string& text) {
    if (text.size() <= longestShownText || UnicodeText::characterCount(text) <= longestShownText)
        return text;
    return UnicodeText::prefixCharacters(text, longestShownText - 1) + "…";
}

std::vector<std::string> capsOf(const std::string& shortcutText, const Preferences* preferences) {
    if (shortcutText.empty() || shortcutText == "None")
        return {};
    const auto split = parts(clipped(shortcutText));
    const auto chord = chordOf(split);
    if (!chord)
        return literalCaps(split);
    return pressedCaps(preferences ? ShortcutDefinition::pressedKeys(*chord, *preferences) : *chord);
}

} // namespace

std::vector<std::string> current(const ShortcutDefinition& command, const Preferences& preferences) {
    auto text = command.currentShortcutText(preferences);
    return text ? caps(*text, preferences) : std::vector<std::string>{};
}

std::vector<std::string> caps(const std::string& shortcutText, const Preferences& preferences) {
    return capsOf(shortcutText, &preferences);
}

std::vector<std::string> caps(const std::string& shortcutText) {
    return capsOf(shortcutText, nullptr);
}

std::vector<std::string> spaceDigit(const std::string& digits) {
    return {"Alt", digits};
}

std::string joined(const std::vector<std::string>& caps) {
    std::string text;
    for (const auto& cap : caps)
        text += (text.empty() ? "" : "+") + cap;
    return text;
}

std::string shown(const std::string& shortcutText, const Preferences& preferences) {
    return KeyEquivalent::fromShortcutText(shortcutText) ? joined(caps(shortcutText, preferences))
                                                         : clipped(shortcutText);
}

std::optional<std::string> typedChord(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(UnicodeText::trimmingWhitespaceAndNewlines(
            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start)));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    if (parts.size() < 2 || parts.back().empty())
        return std::nullopt;
    // The keys as typed, in the shortcut text's names for them as pressed
    // (Command is the Ctrl key, Control the Super key).
    static const std::map<std::string, KeyEquivalent::Modifier> modifiers = {
        {"shift", KeyEquivalent::shift},
        {"ctrl", KeyEquivalent::command},
        {"control", KeyEquivalent::command},
        {"alt", KeyEquivalent::option},
        {"super", KeyEquivalent::control}};
    static const std::map<std::string, std::string> namedKeys = {{"tab", "Tab"},
                                                                 {"left", "Left"},
                                                                 {"right", "Right"},
                                                                 {"up", "Up"},
                                                                 {"down", "Down"},
                                                                 {"page up", "PageUp"},
                                                                 {"pageup", "PageUp"},
                                                                 {"pgup", "PageUp"},
                                                                 {"page down", "PageDown"},
                                                                 {"pagedown", "PageDown"},
                                                                 {"pgdn", "PageDown"}};
    KeyEquivalent typed;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        gchar* lower = g_utf8_strdown(parts[i].c_str(), -1);
        const auto found = modifiers.find(lower);
        g_free(lower);
        if (found == modifiers.end())
            return std::nullopt;
        typed.modifiers |= found->second;
    }
    gchar* key = g_utf8_strdown(parts.back().c_str(), -1);
    const auto named = namedKeys.find(key);
    const std::string keyName = named != namedKeys.end() ? named->second : std::string(key);
    g_free(key);
    typed.key = keyName;
    const auto parsed = KeyEquivalent::fromShortcutText(typed.shortcutText());
    if (!parsed)
        return std::nullopt;
    return joined(pressedCaps(*parsed));
}

} // namespace orvane::ShortcutKeyCaps
