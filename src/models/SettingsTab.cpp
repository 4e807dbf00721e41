/*
 * Looks up a settings tab's title and symbol in a static table, with the enumeration's number as
 * the row index, and lists the tabs in order.
 */
#include "models/SettingsTab.h"

#include "platform/Localization.h"

#include <array>

namespace orvane::SettingsTabs {

namespace {

struct Row {
    const char* title;
    // A std::string because symbolName() returns a reference to it, which the static table keeps
    // valid.
    std::string symbol;
};

const std::array<Row, 9>& rows() {
    // Row order must follow SettingsTab: ask is number 5 and takes the sixth row. A new tab needs
    // a row at its place here and an entry in allCases().
    static const std::array<Row, 9> table{{
        {"General", "gearshape"},
        {"Spaces", "square.grid.2x2"},
        {"Search", "magnifyingglass"},
        {"Privacy", "hand.raised"},
        {"Sync", "icloud"},
        {"Kivo", "sparkles"},
        {"Shortcuts", "keyboard"},
        {"Icon", "app.dashed"},
        {"Advanced", "slider.horizontal.3"},
    }};
    return table;
}

} // namespace

const std::vector<SettingsTab>& allCases() {
    static const std::vector<SettingsTab> cases{
        SettingsTab::general,   SettingsTab::spaces, SettingsTab::search,
        SettingsTab::privacy,   SettingsTab::sync,   SettingsTab::ask,
        SettingsTab::shortcuts, SettingsTab::icon,   SettingsTab::advanced,
    };
    return cases;
}

std::string title(SettingsTab tab) {
    // The assistant is called by its name in every language.
    if (tab == SettingsTab::ask)
        return rows()[static_cast<std::size_t>(tab)].title;
    return tr(rows()[static_cast<std::size_t>(tab)].title);
}

const std::string& symbolName(SettingsTab tab) {
    return rows()[static_cast<std::size_t>(tab)].symbol;
}

} // namespace orvane::SettingsTabs
