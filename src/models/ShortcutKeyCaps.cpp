#include "models/ShortcutKeyCaps.h"

#include <glib.h>

#include <algorithm>
#include <map>

namespace orvane::ShortcutKeyCaps {

namespace {

std::string glyph(const std::string& part) {
    static const std::map<std::string, std::string> glyphs = {
        {"Control", "Super"}, {"Option", "Alt"},   {"Shift", "Shift"}, {"Command", "Ctrl"}, {"Tab", "\u21E5"},
        {"Left", "\u2190"},   {"Right", "\u2192"}, {"Up", "\u2191"},   {"Down", "\u2193"},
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

} // namespace orvane::ShortcutKeyCaps
