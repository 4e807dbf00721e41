#include "models/ShortcutKeyCaps.h"

#include "models/KeyEquivalent.h"
#include "platform/UnicodeText.h"

#include <glib.h>

#include <algorithm>
#include <map>

namespace orvane::ShortcutKeyCaps {

namespace {

std::string glyph(const std::string& part) {
    static const std::map<std::string, std::string> glyphs = {
        {"Control", "Super"}, {"Option", "Alt"},     {"Shift", "Shift"},        {"Command", "Ctrl"},
        {"Tab", "\u21E5"},    {"Left", "\u2190"},    {"Right", "\u2192"},       {"Up", "\u2191"},
        {"Down", "\u2193"},   {"PageUp", "Page Up"}, {"PageDown", "Page Down"},
    };
    if (auto it = glyphs.find(part); it != glyphs.end())
        return it->second;
    gchar* upper = g_utf8_strup(part.c_str(), -1);
    std::string result = upper;
    g_free(upper);
    return result;
}

} // namespace

std::vector<std::string> current(const ShortcutDefinition& command, const Preferences& preferences) {
    auto text = command.currentShortcutText(preferences);
    return text ? caps(*text) : std::vector<std::string>{};
}

std::vector<std::string> caps(const std::string& shortcutText) {
    if (shortcutText.empty() || shortcutText == "None")
        return {};
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dash = shortcutText.find('-', start);
        parts.push_back(
            shortcutText.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // A trailing "-" is the minus key: "Command--" is Command and "-".
    if (parts.back().empty()) {
        parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
        parts.push_back("-");
    }
    // The desktop names the modifiers in its own order (Shift+Ctrl+Alt+Super),
    // whatever order the text has; the key stays last.
    static const std::map<std::string, int> order = {
        {"Shift", 0}, {"Command", 1}, {"Option", 2}, {"Control", 3}};
    auto rank = [](const std::string& part) {
        auto it = order.find(part);
        return it == order.end() ? int(order.size()) : it->second;
    };
    std::stable_sort(parts.begin(), parts.end() - 1,
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::vector<std::string> result;
    result.reserve(parts.size());
    for (const auto& part : parts)
        result.push_back(glyph(part));
    return result;
}

std::vector<std::string> spaceDigit(const std::string& digits) {
    return {glyph("Option"), digits};
}

std::string joined(const std::vector<std::string>& caps) {
    std::string text;
    for (const auto& cap : caps)
        text += (text.empty() ? "" : "+") + cap;
    return text;
}

std::string shown(const std::string& shortcutText) {
    return KeyEquivalent::fromShortcutText(shortcutText) ? joined(caps(shortcutText)) : shortcutText;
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
    // The names these keys carry here, as typed, to the names of the shortcut text.
    static const std::map<std::string, std::string> modifiers = {{"shift", "Shift"},
                                                                 {"ctrl", "Command"},
                                                                 {"control", "Command"},
                                                                 {"alt", "Option"},
                                                                 {"super", "Control"}};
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
    std::string shortcut;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        gchar* lower = g_utf8_strdown(parts[i].c_str(), -1);
        const auto found = modifiers.find(lower);
        g_free(lower);
        if (found == modifiers.end())
            return std::nullopt;
        shortcut += found->second + "-";
    }
    gchar* key = g_utf8_strdown(parts.back().c_str(), -1);
    const auto named = namedKeys.find(key);
    shortcut += named != namedKeys.end() ? named->second : std::string(key);
    g_free(key);
    if (!KeyEquivalent::fromShortcutText(shortcut))
        return std::nullopt;
    return joined(caps(shortcut));
}

} // namespace orvane::ShortcutKeyCaps
