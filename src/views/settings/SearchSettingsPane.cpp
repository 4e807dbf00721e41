/*
 * Binds the default engine and the suggestions switch to their preferences and lists the search
 * providers below them. The two rows hold no state of their own: refresh() has them read their
 * bindings again, on a preference change and each time the pane is shown. The provider list is
 * built once from the navigation service's table and does not change afterwards.
 */
#include "views/settings/SearchSettingsPane.h"

#include "platform/Localization.h"
#include "services/pages/DefaultSearchEngineSetting.h"
#include "services/pages/NavigationService.h"
#include "views/settings/SearchProviderSettingsRow.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsPickerRow.h"
#include "views/settings/kit/SettingsSectionTitle.h"
#include "views/settings/kit/SettingsToggleRow.h"

namespace orvane::views {

SearchSettingsPane::SearchSettingsPane(Preferences& preferences)
    : SettingsPane(18), preferences_(preferences) {
    set_name("settings-search-pane");
    content().append(*Gtk::make_managed<SettingsSectionTitle>("Search"));
    auto* card = Gtk::make_managed<SettingsCard>();
    std::vector<SettingsPickerOption> engines;
    for (auto& [id, title] : DefaultSearchEngineSetting::options())
        engines.push_back({id, title});
    // The binding falls back to the setting's default value, so the picker has an engine to show
    // before one was ever chosen.
    engine_ = Gtk::make_managed<SettingsPickerRow>(
        "magnifyingglass", tr("Default Search Engine"),
        tr("Choose the search provider shown first in the command surface."),
        SettingsBinding<std::string>::stringPreference(preferences, DefaultSearchEngineSetting::key,
                                                       DefaultSearchEngineSetting::defaultValue()),
        engines);
    engine_->picker().set_name("settings-search-engine");
    card->append(*engine_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    suggestions_ = Gtk::make_managed<SettingsToggleRow>(
        "lightbulb", tr("Show search suggestions"),
        tr("Allow the command surface to suggest search completions."),
        SettingsBinding<bool>::boolPreference(preferences, DefaultSearchEngineSetting::suggestionsKey, true));
    suggestions_->toggle().set_name("settings-search-suggestions");
    card->append(*suggestions_);
    content().append(*card);

    content().append(*Gtk::make_managed<SettingsSectionTitle>("Search Shortcuts"));
    auto* providers = Gtk::make_managed<SettingsCard>();
    providers->set_name("settings-search-providers");
    const auto& table = NavigationService::searchProviders();
    // A divider follows each provider but the last: three providers get two dividers. The test
    // adds to i and does not subtract from the size, which is unsigned and would wrap around for
    // an empty table.
    for (std::size_t i = 0; i < table.size(); ++i) {
        providers->append(*Gtk::make_managed<SearchProviderSettingsRow>(table[i]));
        if (i + 1 < table.size())
            providers->append(*Gtk::make_managed<SettingsDivider>());
    }
    content().append(*providers);

    // The stored engine is normalised before the rows read it; in the other order the picker could
    // show the value from before. Doing this at each showing covers changes made while the pane
    // was hidden.
    signal_map().connect([this] {
        DefaultSearchEngineSetting::normalize(preferences_);
        refresh();
    });
    followPreferences(preferences, [this] { refresh(); });
}

void SearchSettingsPane::refresh() {
    engine_->refresh();
    suggestions_->refresh();
}

} // namespace orvane::views
